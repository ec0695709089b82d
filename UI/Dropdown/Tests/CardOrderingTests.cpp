/*
 * Tests the pure functions that order dropdown cards, and the store that writes an order into
 * preferences. The functions merge a saved order with the cards present, map an order onto child
 * slots, move or place a single card, find a drop position from card frames, and reduce an order
 * to what must be saved. They take and return plain id lists, so most tests are tables of inputs
 * and expected lists. The store test checks that a save reaches the settings, their JSON form and
 * a later load.
 */
#include "UI/Dropdown/CardOrdering.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include "UI/Dropdown/CardOrderStore.h"
#include "UI/ViewModels/PreferencesViewModel.h"
#include "UI/ViewModels/Tests/Support/ChangeCounter.h"

namespace varnel {
namespace card_ordering_tests {

using CardOrdering::IDs;

TEST(CardOrdering, Arrange) {
    struct Case {
        const char* name;
        IDs present;
        IDs saved;
        IDs expected;
    };
    // Saved ids come first, in saved order, and each new card follows its predecessor in the
    // declared order. With A B C D declared and C A saved, D follows C and B follows A, giving C D
    // A B. A card with no predecessor, like A in the third case, goes to the front.
    const Case cases[] = {
        {"empty saved: declared order", {"A", "B", "C"}, {}, {"A", "B", "C"}},
        {"new cards follow their default predecessor",
         {"A", "B", "C", "D"},
         {"C", "A"},
         {"C", "D", "A", "B"}},
        {"a new first card goes to the front", {"A", "B", "C"}, {"C", "B"}, {"A", "C", "B"}},
        {"missing saved ids are dropped", {"A", "B"}, {"X", "B", "Y", "A"}, {"B", "A"}},
        {"only missing ids: default order", {"A", "B"}, {"X", "Y"}, {"A", "B"}},
        {"nothing present", {}, {"A"}, {}},
        {"a repeated saved id is taken per occurrence", {"A", "B"}, {"B", "A", "B"}, {"B", "A", "B"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardOrdering::arrange(c.present, c.saved), c.expected) << c.name;
}

TEST(CardOrdering, SlotsKeepUntaggedChildrenInPlace) {
    using Slots = std::vector<std::optional<std::string>>;
    // Positions holding no id stay empty in place. Tagged positions are filled in turn from the
    // order, and once the order runs out the remaining tagged positions become empty too.
    EXPECT_EQ(CardOrdering::slots({"A", std::nullopt, "B", "C"}, {"C", "A", "B"}),
              (Slots{"C", std::nullopt, "A", "B"}));
    EXPECT_EQ(CardOrdering::slots({"A", "B", "C"}, {"B"}), (Slots{"B", std::nullopt, std::nullopt}));
    EXPECT_EQ(CardOrdering::slots({}, {"A"}), Slots{});
}

TEST(CardOrdering, MovedAndPlaced) {
    const IDs order{"A", "B", "C"};
    // moved swaps a card with its neighbour. At either edge, or for an unknown id, the order comes
    // back unchanged.
    EXPECT_EQ(CardOrdering::moved(order, "B", -1), (IDs{"B", "A", "C"}));
    EXPECT_EQ(CardOrdering::moved(order, "B", 1), (IDs{"A", "C", "B"}));
    EXPECT_EQ(CardOrdering::moved(order, "A", -1), order);
    EXPECT_EQ(CardOrdering::moved(order, "C", 1), order);
    EXPECT_EQ(CardOrdering::moved(order, "X", 1), order);

    // placed clamps the index, so 99 puts the card at the end and -4 at the front. An unknown id
    // is inserted, and other copies of the placed id are removed, so placing A at 1 in A B A gives
    // B A.
    EXPECT_EQ(CardOrdering::placed(order, "C", 0), (IDs{"C", "A", "B"}));
    EXPECT_EQ(CardOrdering::placed(order, "A", 2), (IDs{"B", "C", "A"}));
    EXPECT_EQ(CardOrdering::placed(order, "A", 99), (IDs{"B", "C", "A"}));
    EXPECT_EQ(CardOrdering::placed(order, "B", -4), (IDs{"B", "A", "C"}));
    EXPECT_EQ(CardOrdering::placed(order, "X", 1), (IDs{"A", "X", "B", "C"}));
    EXPECT_EQ(CardOrdering::placed({"A", "B", "A"}, "A", 1), (IDs{"B", "A"}));
}

TEST(CardOrdering, TargetCountsOtherCardsWhoseMidpointIsAbove) {
    // A 0–100 (mid 50), B 108–158 (mid 133), C 166–266 (mid 216); D never reported a frame.
    const std::map<std::string, CardOrdering::Frame> frames{
        {"A", {0, 100}}, {"B", {108, 50}}, {"C", {166, 100}}};
    const IDs order{"A", "B", "C", "D"};
    struct Case {
        const char* name;
        std::string dragged;
        double center;
        long expected;
    };
    // Only framed cards other than the dragged one count, and only when their midpoint lies
    // strictly above the center. A at 180 counts B (133) but not C (216), giving 1. D at 1000
    // counts all three framed cards, giving 3.
    const Case cases[] = {
        {"above every midpoint: first", "C", -20, 0},
        {"exactly on a midpoint: before that card", "C", 50, 0},
        {"just past it", "C", 50.001, 1},
        {"between B and C", "A", 180, 1},
        {"below all: last among the framed", "A", 1000, 2},
        {"the dragged card itself never counts", "B", 133.5, 1},
        {"a card without a frame never counts", "D", 1000, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardOrdering::target(c.dragged, c.center, frames, order), c.expected) << c.name;
    }
}

TEST(CardOrdering, ToSaveStoresTheEmptyListForTheDefaultOrder) {
    // An order equal to the default is saved as the empty list. Any other order, even a shorter
    // one, is saved as it stands.
    EXPECT_EQ(CardOrdering::toSave({"A", "B"}, {"A", "B"}), IDs{});
    EXPECT_EQ(CardOrdering::toSave({"B", "A"}, {"A", "B"}), (IDs{"B", "A"}));
    EXPECT_EQ(CardOrdering::toSave({"A"}, {"A", "B"}), IDs{"A"});
    EXPECT_EQ(CardOrdering::toSave({}, {}), IDs{});
}

TEST(CardOrderStore, PreferencesStoreWritesOnlyAChangedList) {
    auto preferences = std::make_shared<PreferencesViewModel>();
    const CardOrderStore store = CardOrderStore::preferences(preferences);
    testing::ChangeCounter changes([&] { preferences->settings(ModuleKind::cpu); });
    EXPECT_EQ(store.load(ModuleKind::cpu), IDs{});

    store.save(ModuleKind::cpu, {"cpu.history", "cpu.summary"});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(preferences->settings(ModuleKind::cpu).cardOrder, (IDs{"cpu.history", "cpu.summary"}));
    EXPECT_EQ(store.load(ModuleKind::cpu), (IDs{"cpu.history", "cpu.summary"}));
    EXPECT_EQ(toJSON(preferences->settings(ModuleKind::cpu))["cardOrder"],
              nlohmann::ordered_json::array({"cpu.history", "cpu.summary"}));

    // Saving the same list again leaves the change count at 1. Saving the empty list counts as a
    // change, and loading then reads back empty.
    store.save(ModuleKind::cpu, {"cpu.history", "cpu.summary"});
    EXPECT_EQ(changes.count(), 1);
    store.save(ModuleKind::cpu, {});
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(store.load(ModuleKind::cpu), IDs{});
}

}  // namespace card_ordering_tests
}  // namespace varnel
