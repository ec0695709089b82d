// Planning of status item positions: which items are retired and created, which positions new or
// moved items get, and in which order the entries stand afterwards.
#include "App/StatusItems/StatusItemOrder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace varnel {
namespace status_item_order_tests {

namespace Order = StatusItemOrder;
using ID = BarItemID;
using Step = Order::RebuildStep<ID>;

// Tests the planning functions of StatusItemOrder on BarItemID values, where a larger saved
// position means further left. positions compares the current and wanted orders with saved
// positions and widths, and returns a plan of new or cleared positions, the moved items and
// whether everything must be rebuilt. rebuildSteps turns such a plan into retire, save and create
// steps, while entryOrder and fillPositions derive the final order and any missing positions. The
// last two tests replay random orders and drags, carrying saved positions forward, and check that
// positions stay strictly decreasing.
constexpr ID cpu = ID::module(ModuleKind::cpu);
constexpr ID memory = ID::module(ModuleKind::memory);
constexpr ID network = ID::module(ModuleKind::network);
constexpr ID disks = ID::module(ModuleKind::disks);
constexpr ID combined = ID::combined();

// Keeps nullopt entries as an explicit none in the plan rather than skipping them.
Order::Plan<ID> planOf(std::initializer_list<std::pair<ID, std::optional<double>>> entries) {
    Order::Plan<ID> plan;
    for (const auto& [id, position] : entries)
        plan.set(id, position);
    return plan;
}

// Renders the plan as id=position pairs for failure messages.
std::string describe(const Order::Plan<ID>& plan) {
    std::string text;
    for (const auto& [id, position] : plan)
        text += toString(id) + "=" + (position ? std::to_string(*position) : std::string("none")) + " ";
    return text;
}

TEST(StatusItemOrderTests, worked_example_moves_cpu_between_memory_and_network) {
    const Order::Saved<ID> saved{{cpu, 300}, {memory, 200}, {network, 100}};
    // cpu moves between memory and network, so it gets 150, the midpoint of 200 and 100; memory
    // and network keep their positions, and no rebuild is needed.
    const auto result = Order::positions<ID>({cpu, memory, network}, {memory, cpu, network}, saved, {});
    EXPECT_EQ(result.plan, planOf({{cpu, 150.0}})) << describe(result.plan);
    EXPECT_FALSE(result.rebuildAll);
    EXPECT_EQ(result.moved, std::vector<ID>{cpu});

    // entryOrder uses the saved positions as its base with the plan on top, so it sorts by 200,
    // 150 and 100 and gives back the wanted order.
    Order::Saved<ID> base;
    for (const auto& [id, position] : saved)
        base[id] = position;
    EXPECT_EQ(Order::entryOrder<ID>({memory, cpu, network}, base, result.plan),
              (std::vector<ID>{memory, cpu, network}));
}

// One row of the positions table: the inputs to positions, plus the plan and rebuild flag it
// should return.
struct PositionsCase {
    const char* name;
    std::vector<ID> current;
    std::vector<ID> wanted;
    Order::Saved<ID> saved;
    std::unordered_map<ID, int> widths;
    Order::Plan<ID> plan;
    bool rebuildAll;
};

TEST(StatusItemOrderTests, positions_table) {
    // Read across the rows: fresh items are spaced 64 apart, so two fresh items get 100128 and
    // 100064. An item added at an end sits 64 beyond its neighbour, so 100 gives 36 on the right
    // and 300 gives 364 on the left. An item added between two takes their midpoint, unless its
    // saved position already lies between them. Combined replacing three items takes the largest
    // of their positions, 300, over its own 5.
    const std::vector<PositionsCase> cases{
        {"first placement of two",
         {},
         {cpu, memory},
         {},
         {},
         planOf({{cpu, 100128.0}, {memory, 100064.0}}),
         false},
        {"new item between neighbours",
         {cpu, network},
         {cpu, memory, network},
         {{cpu, 300}, {network, 100}},
         {},
         planOf({{memory, 200.0}}),
         false},
        {"new item whose saved position fits keeps it",
         {cpu, network},
         {cpu, memory, network},
         {{cpu, 300}, {network, 100}, {memory, 250}},
         {},
         {},
         false},
        {"new item whose saved position does not fit is placed",
         {cpu, network},
         {cpu, memory, network},
         {{cpu, 300}, {network, 100}, {memory, 400}},
         {},
         planOf({{memory, 200.0}}),
         false},
        {"new item at the right end",
         {cpu},
         {cpu, memory},
         {{cpu, 100}},
         {},
         planOf({{memory, 36.0}}),
         false},
        {"new item at the left end",
         {cpu},
         {memory, cpu},
         {{cpu, 300}},
         {},
         planOf({{memory, 364.0}}),
         false},
        {"removal plans nothing",
         {cpu, network, memory},
         {cpu, memory},
         {{cpu, 300}, {network, 200}, {memory, 100}},
         {},
         {},
         false},
        {"three items become the combined item at the largest",
         {cpu, memory, network},
         {combined},
         {{cpu, 300}, {memory, 200}, {network, 100}, {combined, 5}},
         {{combined, 3}},
         planOf({{combined, 300.0}}),
         false},
        {"order change with an unsaved item rebuilds all with fresh positions",
         {cpu, memory, network},
         {network, cpu, memory},
         {{cpu, 300}, {memory, 200}},
         {},
         planOf({{network, 100192.0}, {cpu, 100128.0}, {memory, 100064.0}}),
         true},
        {"the wide combined item stays while a narrow item moves around it",
         {cpu, combined},
         {combined, cpu},
         {{cpu, 300}, {combined, 200}},
         {{combined, 3}},
         planOf({{cpu, 136.0}}),
         false},
        {"fresh items go above the largest known position",
         {},
         {cpu, memory},
         {{memory, 100500}},
         {},
         planOf({{cpu, 100628.0}}),
         false},
        {"an added item whose saved position lies beyond its neighbour is placed again",
         {cpu},
         {cpu, memory},
         {{cpu, 100128}, {memory, 200000}},
         {},
         planOf({{memory, 100064.0}}),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Widths weight the items: combined at 3 outweighs cpu, so combined stays at 200 and cpu
        // moves to its right at 136, which is 64 below.
        const auto result = Order::positions(c.current, c.wanted, c.saved, c.widths);
        EXPECT_EQ(result.plan, c.plan) << describe(result.plan);
        // rebuildAll is expected only in the row where unsaved network must move ahead of saved
        // items; then every item gets fresh positions.
        EXPECT_EQ(result.rebuildAll, c.rebuildAll);
    }
}

TEST(StatusItemOrderTests, heaviest_common_subsequence) {
    // With equal weights, either single item is a longest common subsequence; the expected result
    // is memory.
    auto unit = [](const ID&) { return 1; };
    EXPECT_EQ(Order::heaviestCommonSubsequence<ID>({cpu, memory}, {memory, cpu}, unit),
              std::vector<ID>{memory});
    EXPECT_EQ(Order::heaviestCommonSubsequence<ID>({}, {memory, cpu}, unit), std::vector<ID>{});
    // combined weighs 3, so combined followed by memory, weighing 4 together, beats cpu alone.
    auto heavyCombined = [](const ID& id) { return id.isCombined() ? 3 : 1; };
    EXPECT_EQ(
        Order::heaviestCommonSubsequence<ID>({cpu, combined, memory}, {combined, memory, cpu}, heavyCombined),
        (std::vector<ID>{combined, memory}));
}

TEST(StatusItemOrderTests, reposition_fails_without_saved_positions_or_anchors) {
    auto unit = [](const ID&) { return 1; };
    // memory has no saved position, so there is nothing to anchor on and reposition returns empty.
    EXPECT_FALSE(Order::reposition<ID>({cpu, memory}, {memory, cpu}, {{cpu, 1}}, unit));
    // Two items swapped with no third: memory anchors and cpu goes to its right.
    const auto swapped =
        Order::reposition<ID>({cpu, memory}, {memory, cpu}, {{cpu, 300}, {memory, 200}}, unit);
    ASSERT_TRUE(swapped);
    // memory keeps 200, and cpu is placed 64 below it.
    EXPECT_EQ(*swapped->positions.find(cpu), 136);
}

TEST(StatusItemOrderTests, rebuild_steps_retire_save_then_create_right_to_left) {
    // Expected order: cpu is retired first, then every plan entry is saved, including the none for
    // combined, and only then are items created. disks is created before cpu, the rightmost first
    // in the wanted order, while memory and network are left as they are.
    const auto steps =
        Order::rebuildSteps<ID>({cpu, memory, network}, {memory, cpu, disks, network}, {cpu},
                                planOf({{disks, 120.0}, {cpu, 150.0}, {combined, std::nullopt}}));
    const std::vector<Step> expected{Step::retire(cpu),        Step::save(cpu, 150.0),
                                     Step::save(disks, 120.0), Step::save(combined, std::nullopt),
                                     Step::create(disks),      Step::create(cpu)};
    EXPECT_EQ(steps, expected);
}

TEST(StatusItemOrderTests, entry_order_sorts_by_position_only_when_all_are_known) {
    // memory has no position in either map, so the wanted order is kept.
    EXPECT_EQ(Order::entryOrder<ID>({cpu, memory}, {{cpu, 1}}, {}), (std::vector<ID>{cpu, memory}));
    // With both positions known the order is by descending position, so memory at 2 comes before
    // cpu at 1.
    EXPECT_EQ(Order::entryOrder<ID>({cpu, memory}, {{cpu, 1}}, planOf({{memory, 2.0}})),
              (std::vector<ID>{memory, cpu}));
    // An explicit none in the plan removes the base position.
    EXPECT_EQ(Order::entryOrder<ID>({cpu, memory}, {{cpu, 1}, {memory, 2}}, planOf({{memory, std::nullopt}})),
              (std::vector<ID>{cpu, memory}));
    // Equal positions keep the wanted order.
    EXPECT_EQ(Order::entryOrder<ID>({cpu, memory}, {{cpu, 5}, {memory, 5}}, {}),
              (std::vector<ID>{cpu, memory}));
}

TEST(StatusItemOrderTests, fill_positions_counts_down_from_the_start) {
    const auto filled = Order::fillPositions<ID>(
        planOf({{cpu, std::nullopt}, {memory, 7.0}, {network, std::nullopt}}), {network, memory, cpu}, 300.0);
    // Only unset entries are filled, in the given order: network takes the start, 300, cpu takes
    // the next slot 64 lower, 236, and memory keeps 7. Without a start, nothing is filled.
    EXPECT_EQ(filled, planOf({{cpu, 236.0}, {memory, 7.0}, {network, 300.0}}));
    EXPECT_EQ(Order::fillPositions<ID>(planOf({{cpu, std::nullopt}}), {cpu}, std::nullopt),
              planOf({{cpu, std::nullopt}}));
}

TEST(StatusItemOrderTests, modules_and_apply_order) {
    // combined is replaced in place by the given modules.
    EXPECT_EQ(Order::modules({network, combined, cpu}, {ModuleKind::memory, ModuleKind::disks}),
              (std::vector<ModuleKind>{ModuleKind::network, ModuleKind::memory, ModuleKind::disks,
                                       ModuleKind::cpu}));

    const std::vector<ModuleSettings> settings{ModuleSettings::defaults(ModuleKind::cpu),
                                               ModuleSettings::defaults(ModuleKind::memory),
                                               ModuleSettings::defaults(ModuleKind::weather)};
    // Listed kinds are reordered among their own slots: cpu's and weather's slots take weather
    // then cpu, while unlisted memory stays in the middle.
    const auto reordered = Order::applyOrder({ModuleKind::weather, ModuleKind::cpu}, settings);
    std::vector<ModuleKind> kinds;
    for (const auto& entry : reordered)
        kinds.push_back(entry.kind);
    EXPECT_EQ(kinds, (std::vector<ModuleKind>{ModuleKind::weather, ModuleKind::memory, ModuleKind::cpu}));
    // The autosave name is the given prefix, a dot, then the kind's name.
    EXPECT_EQ(Order::autosaveName(ModuleKind::disks, "Varnel"), "Varnel.disks");
}

// Random current and wanted orders, saved positions kept from one step to the next as the
// controller keeps them: the positions stay unique and strictly decreasing along the entry order.
TEST(StatusItemOrderTests, random_orders_and_drags_keep_positions_strictly_decreasing) {
    // A fixed seed keeps these runs repeatable.
    std::mt19937 random(20261212);
    const std::vector<ID> all{cpu, memory, network, disks, ID::module(ModuleKind::battery), combined};
    std::vector<ID> current;
    Order::Saved<ID> saved;
    for (int round = 0; round < 400; ++round) {
        std::vector<ID> wanted = all;
        std::shuffle(wanted.begin(), wanted.end(), random);
        // Each round wants between one and all six items.
        wanted.resize(1 + random() % all.size());
        std::unordered_map<ID, int> widths{{combined, 3}};
        const auto result = Order::positions(current, wanted, saved, widths);
        // Applies the plan as the controller keeps positions: a value is stored and a none erases.
        for (const auto& [id, position] : result.plan) {
            if (position)
                saved[id] = *position;
            else
                saved.erase(id);
        }
        Order::Saved<ID> base;
        // After a rebuild the old positions no longer count, so only the plan feeds entryOrder.
        if (!result.rebuildAll) base = saved;
        const auto entries = Order::entryOrder(wanted, base, result.plan);
        ASSERT_EQ(entries.size(), wanted.size());
        // Every entry after the first must have a saved position strictly below the one to its
        // left.
        for (std::size_t i = 1; i < entries.size(); ++i) {
            ASSERT_TRUE(saved.contains(entries[i]));
            ASSERT_GT(saved.at(entries[i - 1]), saved.at(entries[i])) << "round " << round;
        }
        // The entries follow the wanted order: the plan placed every item where it was wanted.
        ASSERT_EQ(entries, wanted) << "round " << round;
        // The result becomes the current order for the next round.
        current = entries;
    }
}

// Random drags of one item to another place, adopted as the controller adopts them (every item
// weighing 1, fresh positions when repositioning fails): the positions stay strictly decreasing
// along the dragged order.
TEST(StatusItemOrderTests, random_drags_keep_positions_strictly_decreasing) {
    std::mt19937 random(7);
    std::vector<ID> order{cpu, memory, network, disks, combined};
    Order::Saved<ID> saved;
    // Starts from fresh positions for all five items.
    for (const auto& [id, position] : Order::newPositions(order, std::nullopt))
        saved[id] = position;
    auto unit = [](const ID&) { return 1; };
    for (int round = 0; round < 300; ++round) {
        std::vector<ID> dragged = order;
        const auto from = random() % dragged.size();
        const ID item = dragged[from];
        dragged.erase(dragged.begin() + static_cast<std::ptrdiff_t>(from));
        // Removes one item and reinserts it at a random index, which may be the same one.
        dragged.insert(dragged.begin() + static_cast<std::ptrdiff_t>(random() % (dragged.size() + 1)), item);
        const auto repositioned = Order::reposition(order, dragged, saved, unit);
        // A failed reposition falls back to fresh positions for the whole dragged order.
        const auto fresh =
            repositioned ? repositioned->positions : Order::newPositions(dragged, std::nullopt);
        for (const auto& [id, position] : fresh)
            saved[id] = position;
        for (std::size_t i = 1; i < dragged.size(); ++i)
            ASSERT_GT(saved.at(dragged[i - 1]), saved.at(dragged[i])) << "round " << round;
        order = dragged;
    }
}

}  // namespace status_item_order_tests
}  // namespace varnel
