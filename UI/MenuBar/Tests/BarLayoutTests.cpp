/*
 * Tests how the preferences view model turns the module list into bar items and how it edits that
 * list. It also tests how on-screen frames and drop positions are read back. Each case builds an
 * Arrangement (a bar mode plus module entries), runs one call, and compares either the result or
 * the list as printed by `listed`. Announcements counts observation callbacks, so tests can check
 * that an edit which changes nothing stays silent. The last block reads real frames from a
 * StatusBarModel, whose items are laid out right to left.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/MenuBar/BarDropResolver.h"
#include "UI/MenuBar/StatusBarModel.h"
#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {
namespace bar_layout_tests {

using K = ModuleKind;
using Kinds = std::vector<ModuleKind>;
using Item = BarOnScreen::Item;
using Slot = BarOnScreen::Slot;

// An entry of the module list: on or off, apart or not.
struct Entry {
    ModuleKind kind;
    // With these defaults, `{K::cpu}` is an entry that is on and not apart. The tables write
    // `{kind, true, true}` for an apart entry and `{kind, false}` for one that is off.
    bool on = true;
    bool apart = false;
};

std::vector<ModuleSettings> entries(const std::vector<Entry>& list) {
    std::vector<ModuleSettings> out;
    for (const Entry& e : list) {
        // Starts from the kind's defaults, so only the two flags under test differ from a stock
        // entry.
        ModuleSettings settings = ModuleSettings::defaults(e.kind);
        settings.isEnabled = e.on;
        settings.isApart = e.apart;
        out.push_back(settings);
    }
    return out;
}

// The module list as text: "cpu memory* disks-" marks apart with * and off with -.
std::string listed(const PreferencesViewModel& prefs) {
    std::string out;
    for (const ModuleSettings& entry : prefs.modules()) {
        // A space goes only between entries, so the text never has a leading or trailing space.
        if (!out.empty()) out += ' ';
        out += toString(entry.kind);
        if (entry.isApart) out += '*';
        // The apart mark comes before the off mark, so an entry that is both prints as memory*-.
        if (!entry.isEnabled) out += '-';
    }
    return out;
}

// Counts the announcements of `modules` and `notchModules`.
class Announcements {
public:
    // Each observation reads one property in its first closure and increments a counter in its
    // second. `prefs` is captured by reference, so the view model must outlive this object.
    explicit Announcements(const PreferencesViewModel& prefs)
        : modules_(Observation::rearming([&prefs] { (void)prefs.modules(); }, [this] { ++modules; })),
          notch_(Observation::rearming([&prefs] { (void)prefs.notchModules(); }, [this] { ++notch; })) {}
    // The counters are declared before the observations, so they are already zero when the
    // initialisers above register the callbacks that increment them.
    int modules = 0;
    int notch = 0;

private:
    Observation modules_;
    Observation notch_;
};

struct Arrangement {
    PreferencesViewModel prefs;
    Arrangement(BarMode mode, const std::vector<Entry>& list) {
        // The mode is set before the list, so the list is stored while the mode the case asks for
        // is already in place.
        prefs.setBarMode(mode);
        prefs.setModules(entries(list));
    }
};

// Short builders keep the expected item lists in the tables readable.
BarItemSpec module(K kind) { return BarItemSpec::module(kind); }
BarItemSpec combined(Kinds kinds) { return BarItemSpec::combined(std::move(kinds)); }

TEST(BarLayout, WantedItemsPerArrangement) {
    const Kinds four{K::cpu, K::memory, K::network, K::battery};
    struct Case {
        const char* name;
        BarMode mode;
        std::vector<Entry> list;
        Kinds visible;
        std::vector<BarItemSpec> items;
        Kinds combinedModules;
    };
    // In combined mode, the entries that are on and not apart gather into one combined item,
    // placed where the run's first member stands. A run of a single module (memory, in the
    // one-combined-module case) comes out as a plain module item, yet combinedModules still
    // reports it. Per-module mode and an all-apart list both give no combined modules.
    const std::vector<Case> cases{
        {"per module",
         BarMode::perModule,
         {{K::cpu}, {K::memory}, {K::network}},
         {K::cpu, K::memory, K::network},
         {module(K::cpu), module(K::memory), module(K::network)},
         {}},
        {"memory apart",
         BarMode::combined,
         {{K::cpu}, {K::memory, true, true}, {K::network}, {K::battery}},
         four,
         {combined({K::cpu, K::network, K::battery}), module(K::memory)},
         {K::cpu, K::network, K::battery}},
        {"cpu apart",
         BarMode::combined,
         {{K::cpu, true, true}, {K::memory}, {K::network}, {K::battery}},
         four,
         {module(K::cpu), combined({K::memory, K::network, K::battery})},
         {K::memory, K::network, K::battery}},
        {"one combined module",
         BarMode::combined,
         {{K::cpu, true, true}, {K::memory}, {K::network, true, true}},
         {K::cpu, K::memory, K::network},
         {module(K::cpu), module(K::memory), module(K::network)},
         {K::memory}},
        {"all apart",
         BarMode::combined,
         {{K::cpu, true, true}, {K::memory, true, true}},
         {K::cpu, K::memory},
         {module(K::cpu), module(K::memory)},
         {}},
    };
    for (const Case& c : cases) {
        Arrangement a(c.mode, c.list);
        EXPECT_EQ(a.prefs.barItems(c.visible), c.items) << c.name;
        // Passing false must give the same items as the one-argument call in each of these cases.
        EXPECT_EQ(a.prefs.barItems(c.visible, false), c.items) << c.name;
        EXPECT_EQ(a.prefs.combinedModules(c.visible), c.combinedModules) << c.name;
    }
    Arrangement perModule(BarMode::perModule, {{K::cpu}, {K::memory}});
    // Per-module mode gives no place description, even for a visible module.
    EXPECT_EQ(perModule.prefs.barPlaceDescription(K::cpu, {K::cpu, K::memory}), std::nullopt);
}

TEST(BarLayout, NotchSubsetAndSwitcherRow) {
    const Kinds visible{K::cpu, K::memory, K::network, K::battery};
    struct Case {
        const char* name;
        std::optional<Kinds> chosen;
        Kinds drawn;
        bool switcher;
    };
    // Only the true (notch) side draws a subset of the combined modules. Nothing chosen, an empty
    // choice, or a choice with no combined module all fall back to cpu and memory, the first two.
    // A valid choice is drawn in list order, so battery, cpu comes out as cpu, battery.
    const std::vector<Case> cases{
        {"nothing chosen", std::nullopt, {K::cpu, K::memory}, true},
        {"chosen empty", Kinds{}, {K::cpu, K::memory}, true},
        {"chosen not combined", Kinds{K::disks}, {K::cpu, K::memory}, true},
        {"network only", Kinds{K::network}, {K::network}, true},
        {"chosen out of order", Kinds{K::battery, K::cpu}, {K::cpu, K::battery}, true},
        {"all", visible, visible, false},
    };
    for (const Case& c : cases) {
        Arrangement a(BarMode::combined, {{K::cpu}, {K::memory}, {K::network}, {K::battery}});
        a.prefs.setNotchModules(c.chosen);
        EXPECT_EQ(a.prefs.barItems(visible, true), std::vector<BarItemSpec>{combined(c.drawn)}) << c.name;
        EXPECT_EQ(a.prefs.barItems(visible, false), std::vector<BarItemSpec>{combined(visible)}) << c.name;
        // In these cases, the switcher row shows on the notch side exactly when fewer than the
        // four visible modules are drawn, and it never shows on the other side.
        EXPECT_EQ(a.prefs.showsSwitcherRow(visible, true), c.switcher) << c.name;
        EXPECT_FALSE(a.prefs.showsSwitcherRow(visible, false)) << c.name;
    }
    // Fewer than 3 combined modules and nothing chosen: all of them.
    Arrangement two(BarMode::combined, {{K::cpu}, {K::memory}});
    EXPECT_EQ(two.prefs.notchModules(Kinds{K::cpu, K::memory}), (Kinds{K::cpu, K::memory}));
    // Both modules are drawn, and as in the all case above, no row shows.
    EXPECT_FALSE(two.prefs.showsSwitcherRow({K::cpu, K::memory}, true));
}

TEST(BarLayout, SetNotchModuleKeepsOneAndStoresAnExplicitList) {
    Arrangement a(BarMode::combined, {{K::cpu}, {K::memory}, {K::network}});
    const Kinds combinedKinds{K::cpu, K::memory, K::network};
    // Counting starts only after the arrangement is built, so just the calls below are counted.
    Announcements announced(a.prefs);

    // With nothing chosen, the modules in effect are cpu and memory. Checking network stores all
    // three as an explicit list and announces once.
    a.prefs.setNotchModule(K::network, true, combinedKinds);
    EXPECT_EQ(a.prefs.notchModules(), (Kinds{K::cpu, K::memory, K::network}));
    EXPECT_EQ(announced.notch, 1);

    a.prefs.setNotchModules(Kinds{K::cpu});
    // The counter is reset after setNotchModules, so the check below counts only the call that
    // follows.
    announced.notch = 0;
    // Unchecking the only chosen module is refused: the list stays {cpu} and nothing is announced.
    a.prefs.setNotchModule(K::cpu, false, combinedKinds);
    EXPECT_EQ(a.prefs.notchModules(), Kinds{K::cpu});
    EXPECT_EQ(announced.notch, 0);

    // Nothing chosen: adding a kind already in effect (the first two) still makes the list
    // explicit.
    a.prefs.setNotchModules(std::nullopt);
    a.prefs.setNotchModule(K::cpu, true, combinedKinds);
    EXPECT_EQ(a.prefs.notchModules(), (Kinds{K::cpu, K::memory}));

    // Unchecking, and a kind outside the combined modules never enters.
    a.prefs.setNotchModule(K::memory, false, combinedKinds);
    EXPECT_EQ(a.prefs.notchModules(), Kinds{K::cpu});
    a.prefs.setNotchModule(K::disks, true, combinedKinds);
    EXPECT_EQ(a.prefs.notchModules(), Kinds{K::cpu});
}

TEST(BarLayout, PlaceSwitchesOnAndKeepsTheCombinedRunTogether) {
    struct Case {
        const char* name;
        BarMode mode;
        std::vector<Entry> list;
        ModuleKind kind;
        BarDrop drop;
        std::string expected;
    };
    // Each case places one kind with a BarDrop that names the kind to stand before (none means the
    // end) and whether the placed kind goes apart. Placing switches an off entry on, so disks
    // loses its minus mark. Placing into the run clears the apart flag, as network shows. In
    // combined mode the run is gathered afterwards, so in the first case memory* ends up behind
    // cpu, network and disks. Naming the placed kind itself or an unknown kind as the before-kind
    // acts as the end. A kind with no entry changes nothing. In per-module mode, "the end" means
    // after the last enabled entry, before the off ones.
    const std::vector<Case> cases{
        {"disks after the run",
         BarMode::combined,
         {{K::cpu}, {K::memory, true, true}, {K::network}, {K::disks, false}},
         K::disks,
         {std::nullopt, false},
         "cpu network disks memory*"},
        {"before itself counts as no before",
         BarMode::combined,
         {{K::cpu}, {K::memory, true, true}, {K::network}, {K::disks, false}},
         K::disks,
         {K::disks, false},
         "cpu network disks memory*"},
        {"apart at the end",
         BarMode::combined,
         {{K::cpu}, {K::memory}, {K::network}},
         K::cpu,
         {std::nullopt, true},
         "memory network cpu*"},
        {"apart in front of the run",
         BarMode::combined,
         {{K::cpu}, {K::memory}, {K::network, true, true}},
         K::network,
         {K::cpu, true},
         "network* cpu memory"},
        {"into the run before its second",
         BarMode::combined,
         {{K::cpu}, {K::memory}, {K::network, true, true}},
         K::network,
         {K::memory, false},
         "cpu network memory"},
        {"per module keeps apart",
         BarMode::perModule,
         {{K::cpu}, {K::memory, true, true}, {K::network}},
         K::network,
         {K::cpu, false},
         "network cpu memory*"},
        {"per module to the end of the enabled",
         BarMode::perModule,
         {{K::cpu}, {K::memory}, {K::disks, false}},
         K::cpu,
         {std::nullopt, false},
         "memory cpu disks-"},
        {"unknown before goes to the end",
         BarMode::perModule,
         {{K::cpu}, {K::memory}},
         K::cpu,
         {K::battery, false},
         "memory cpu"},
        {"no entry",
         BarMode::perModule,
         {{K::cpu}, {K::memory}},
         K::battery,
         {std::nullopt, false},
         "cpu memory"},
    };
    for (const Case& c : cases) {
        Arrangement a(c.mode, c.list);
        // Each case builds a fresh arrangement, so no placement sees another case's result.
        a.prefs.place(c.kind, c.drop);
        EXPECT_EQ(listed(a.prefs), c.expected) << c.name;
    }
}

TEST(BarLayout, AnEditThatChangesNothingAnnouncesNothing) {
    Arrangement a(BarMode::combined, {{K::cpu}, {K::memory}, {K::network, true, true}});
    Announcements announced(a.prefs);
    a.prefs.place(K::memory, BarDrop{K::memory, false});  // already last of the run
    a.prefs.moveModules(false, {0}, 1);                   // cpu before itself
    a.prefs.moveModules(true, {5}, 0);                    // no such offset
    // None of the three edits above alters the list, so none of them announces.
    EXPECT_EQ(announced.modules, 0);
    // Moving memory before cpu does change the order, and it is the single announcement counted
    // below.
    a.prefs.place(K::memory, BarDrop{K::cpu, false});
    EXPECT_EQ(listed(a.prefs), "memory cpu network*");
    EXPECT_EQ(announced.modules, 1);
}

TEST(BarLayout, MoveModulesReordersOneSubList) {
    struct Case {
        std::set<std::size_t> from;
        std::size_t to;
        std::string expected;
    };
    // A, B, C, D are cpu, memory, network, disks; every entry off, so the grouping step leaves
    // the order as moved.
    const std::vector<Case> cases{
        {{0}, 2, "memory- cpu- network- disks-"},
        {{3}, 0, "disks- cpu- memory- network-"},
        {{0, 2}, 4, "memory- disks- cpu- network-"},
        {{1}, 9, "cpu- network- disks- memory-"},
    };
    // `to` is an insertion offset counted before the move. With {0} to 2, cpu leaves index 0 and
    // lands in front of network, giving memory cpu network disks. Several offsets move together,
    // keeping their order, and a `to` past the end (9) appends.
    for (const Case& c : cases) {
        Arrangement a(BarMode::combined,
                      {{K::cpu, false}, {K::memory, false}, {K::network, false}, {K::disks, false}});
        // Passing false selects the sub-list of entries that are not apart, which holds all four
        // entries here.
        a.prefs.moveModules(false, c.from, c.to);
        EXPECT_EQ(listed(a.prefs), c.expected);
    }
    // Entries of the other sub-list keep their positions; the grouping step then gathers the run.
    Arrangement mixed(BarMode::combined,
                      {{K::cpu}, {K::memory, true, true}, {K::network}, {K::disks, true, true}});
    // In the apart sub-list (memory*, disks*), offset 1 moves disks* to the front, giving cpu
    // disks* network memory*. Gathering the run cpu network then yields the expected order.
    mixed.prefs.moveModules(true, {1}, 0);
    EXPECT_EQ(listed(mixed.prefs), "cpu network disks* memory*");
    Arrangement perModule(BarMode::perModule,
                          {{K::cpu}, {K::memory, true, true}, {K::network}, {K::disks, true, true}});
    // Per-module mode skips the gathering, so the order stays exactly as moved.
    perModule.prefs.moveModules(true, {1}, 0);
    EXPECT_EQ(listed(perModule.prefs), "cpu disks* network memory*");
    // In the not-apart sub-list (cpu, network), network moves in front of cpu, while the apart
    // entries keep their places.
    mixed.prefs.moveModules(false, {1}, 0);
    EXPECT_EQ(listed(mixed.prefs), "network cpu disks* memory*");
}

TEST(BarLayout, RemoveFromBarRefusesTheLastShownModule) {
    Arrangement a(BarMode::perModule, {{K::cpu}, {K::memory}});
    // The second argument lists the visible kinds. cpu, the only visible one, cannot be removed,
    // and memory, which is not visible, is refused as well.
    EXPECT_FALSE(a.prefs.removeFromBar(K::cpu, {K::cpu}));
    EXPECT_FALSE(a.prefs.removeFromBar(K::memory, {K::cpu}));
    EXPECT_EQ(listed(a.prefs), "cpu memory");
    // With two kinds visible, memory can go. Removal switches its entry off (memory-) rather than
    // dropping it from the list.
    EXPECT_TRUE(a.prefs.removeFromBar(K::memory, {K::cpu, K::memory}));
    EXPECT_EQ(listed(a.prefs), "cpu memory-");
}

TEST(BarLayout, MoveDestinations) {
    struct Case {
        const char* name;
        BarMode mode;
        ModuleKind kind;
        int offset;
        std::optional<BarDrop> destination;
    };
    // Combined: disks* [cpu network] memory*  ; per module the same order of visible kinds.
    const std::vector<Entry> list{{K::disks, true, true}, {K::cpu}, {K::network}, {K::memory, true, true}};
    const Kinds visible{K::disks, K::cpu, K::network, K::memory};
    // An offset of -1 or +1 asks to move one item left or right. Per module, moving cpu right
    // lands it before memory, past network, and moving network right goes to the end. In combined
    // mode, a separate module next to the combined item crosses the whole item: memory going left
    // becomes apart in front of cpu, and disks going right lands before memory. Inside the run,
    // network moves left before cpu but cannot leave the run to the right.
    const std::vector<Case> cases{
        {"leftmost left", BarMode::perModule, K::disks, -1, std::nullopt},
        {"rightmost right", BarMode::perModule, K::memory, +1, std::nullopt},
        {"per module left", BarMode::perModule, K::network, -1, BarDrop{K::cpu, false}},
        {"per module right", BarMode::perModule, K::cpu, +1, BarDrop{K::memory, false}},
        {"per module right to the end", BarMode::perModule, K::network, +1, BarDrop{std::nullopt, false}},
        {"separate leftmost left", BarMode::combined, K::disks, -1, std::nullopt},
        {"separate rightmost right", BarMode::combined, K::memory, +1, std::nullopt},
        {"right neighbour of the combined item left", BarMode::combined, K::memory, -1,
         BarDrop{K::cpu, true}},
        {"left neighbour right, past the combined item", BarMode::combined, K::disks, +1,
         BarDrop{K::memory, true}},
        {"inside the run left", BarMode::combined, K::network, -1, BarDrop{K::cpu, false}},
        {"inside the run, last right", BarMode::combined, K::network, +1, std::nullopt},
        {"not visible", BarMode::combined, K::battery, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        Arrangement a(c.mode, list);
        EXPECT_EQ(a.prefs.moveDestination(c.kind, c.offset, visible), c.destination) << c.name;
        // Each case checks canMove against whether moveDestination found a destination.
        EXPECT_EQ(a.prefs.canMove(c.kind, c.offset, visible), c.destination.has_value()) << c.name;
    }
    Arrangement a(BarMode::combined, list);
    // memory crosses the combined item and ends up apart, directly after disks*.
    a.prefs.move(K::memory, -1, visible);
    EXPECT_EQ(listed(a.prefs), "disks* memory* cpu network");
    // disks is leftmost in the given order, so the move has no destination and the list stays as
    // it was.
    a.prefs.move(K::disks, -1, {K::disks, K::memory, K::cpu, K::network});
    EXPECT_EQ(listed(a.prefs), "disks* memory* cpu network");
}

TEST(BarLayout, PlaceDescriptions) {
    Arrangement a(BarMode::combined,
                  {{K::disks, true, true}, {K::cpu}, {K::network}, {K::memory, true, true}});
    const Kinds visible{K::disks, K::cpu, K::network, K::memory};
    EXPECT_EQ(a.prefs.barPlaceDescription(K::cpu, visible), "In the combined item");
    EXPECT_EQ(a.prefs.barPlaceDescription(K::disks, visible), "Separate, left of the combined item");
    EXPECT_EQ(a.prefs.barPlaceDescription(K::memory, visible), "Separate, right of the combined item");
    EXPECT_EQ(a.prefs.barPlaceDescription(K::battery, visible), "Separate");
    // With cpu and network not visible, disks gets the plain "Separate" text, the same as battery,
    // which is not visible at all.
    EXPECT_EQ(a.prefs.barPlaceDescription(K::disks, {K::disks, K::memory}), "Separate");
}

TEST(BarOnScreenFrames, GapsOverlapsAndUnlaidItems) {
    const Item cpu = Item::module(K::cpu);
    const Item memory = Item::module(K::memory);
    const Item box = Item::combined();
    struct Case {
        const char* name;
        std::vector<std::pair<Item, Rect>> frames;
        std::optional<BarOnScreen> expected;
    };
    // Frames are sorted left to right whatever their input order; memory is listed first in the
    // first case. A 5 pt space between neighbours records a gap at the left item's index, while a
    // 4 pt space does not. An overlap of 1 pt is accepted, but a 2 pt overlap or an item 0 pt wide
    // makes the whole result none. In the three-item case, box starts 10 pt after cpu ends, so the
    // gap is at index 0.
    const std::vector<Case> cases{
        {"5 pt gap", {{memory, {45, 0, 30, 22}}, {cpu, {0, 0, 40, 22}}}, BarOnScreen({cpu, memory}, {0})},
        {"4 pt gap", {{cpu, {0, 0, 40, 22}}, {memory, {44, 0, 30, 22}}}, BarOnScreen({cpu, memory}, {})},
        {"1 pt overlap", {{cpu, {0, 0, 40, 22}}, {memory, {39, 0, 30, 22}}}, BarOnScreen({cpu, memory}, {})},
        {"2 pt overlap", {{cpu, {0, 0, 40, 22}}, {memory, {38, 0, 30, 22}}}, std::nullopt},
        {"not laid out", {{cpu, {0, 0, 40, 22}}, {memory, {100, 0, 0, 22}}}, std::nullopt},
        {"three",
         {{box, {50, 0, 60, 22}}, {cpu, {0, 0, 40, 22}}, {memory, {110, 0, 30, 22}}},
         BarOnScreen({cpu, box, memory}, {0})},
        {"none", {}, BarOnScreen({}, {})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarOnScreen::fromFrames(c.frames), c.expected) << c.name;
}

TEST(BarOnScreenFrames, AnnotatedAndPreviewSlots) {
    const Item cpu = Item::module(K::cpu);
    const Item memory = Item::module(K::memory);
    const Item disks = Item::module(K::disks);
    const BarOnScreen onScreen({cpu, Item::combined(), memory}, {1});
    // Others between the combined item and memory; cpu and memory are apart by a run that holds
    // the gap; disks is not on screen; the reversed pair gets nothing.
    EXPECT_EQ(onScreen.annotated({cpu, Item::combined(), memory, disks}),
              (std::vector<Slot>{Slot::of(cpu), Slot::of(Item::combined()), Slot::others(), Slot::of(memory),
                                 Slot::of(disks)}));
    EXPECT_EQ(onScreen.annotated({cpu, memory}),
              (std::vector<Slot>{Slot::of(cpu), Slot::others(), Slot::of(memory)}));
    EXPECT_EQ(onScreen.annotated({memory, cpu}), (std::vector<Slot>{Slot::of(memory), Slot::of(cpu)}));

    Arrangement a(BarMode::combined,
                  {{K::cpu, true, true}, {K::network}, {K::battery}, {K::memory, true, true}});
    const Kinds visible{K::cpu, K::network, K::battery, K::memory};
    // cpu* and memory* stand apart around the run of network and battery. The gap recorded at
    // index 1 on screen adds an others slot, with no spec, between the combined item and memory.
    const auto preview = a.prefs.previewItems(visible, false, onScreen);
    ASSERT_EQ(preview.size(), 4u);
    EXPECT_EQ(preview[0], (std::pair{Slot::of(cpu), std::optional(module(K::cpu))}));
    EXPECT_EQ(preview[1],
              (std::pair{Slot::of(Item::combined()), std::optional(combined({K::network, K::battery}))}));
    EXPECT_EQ(preview[2], (std::pair{Slot::others(), std::optional<BarItemSpec>()}));
    EXPECT_EQ(preview[3], (std::pair{Slot::of(memory), std::optional(module(K::memory))}));
    // Without on-screen information there is no others slot, leaving only the three items.
    EXPECT_EQ(a.prefs.previewItems(visible, false, std::nullopt).size(), 3u);
}

TEST(BarDropResolver, ResolvesDropsInsideAndBesideTheBox) {
    // Per-module strip: cells 40 wide, 16 apart.
    const BarDropResolver strip{{{K::cpu, {0, 0, 40, 22}, false},
                                 {K::memory, {56, 0, 40, 22}, false},
                                 {K::network, {112, 0, 40, 22}, false}},
                                std::nullopt,
                                16,
                                8,
                                24};
    using R = BarDropResolver::Resolution;
    // x 30 falls on cpu's cell (0 to 40). Dragging network there gives a drop before memory, with
    // the marker at 48, which is 8 pt past cpu's right edge.
    EXPECT_EQ(strip.resolve(K::network, 30), (R{{K::memory, false}, 48}));
    // Past the last cell the drop goes to the end, with the marker 8 pt past network's right edge:
    // 152 + 8 = 160.
    EXPECT_EQ(strip.resolve(K::cpu, 200), (R{{std::nullopt, false}, 160}));
    // Left of the first cell the drop is before cpu, with the marker 8 pt left of cpu's edge at 0.
    EXPECT_EQ(strip.resolve(std::nullopt, -5), (R{{K::cpu, false}, -8}));

    // Combined strip: disks* | box [cpu network] | memory* battery*.
    const BarDropResolver combinedStrip{{{K::disks, {0, 0, 40, 22}, true},
                                         {K::cpu, {64, 0, 40, 22}, false},
                                         {K::network, {112, 0, 40, 22}, false},
                                         {K::memory, {184, 0, 40, 22}, true},
                                         {K::battery, {240, 0, 40, 22}, true}},
                                        Rect{60, 0, 100, 22},
                                        16,
                                        8,
                                        24};
    // Inside the box.
    EXPECT_EQ(combinedStrip.resolve(std::nullopt, 100), (R{{K::network, false}, 108}));
    // x 150, over network near the box's right end, goes to the end of the run. The marker is at
    // 156, halfway between network's right edge (152) and the box's right edge (160).
    EXPECT_EQ(combinedStrip.resolve(std::nullopt, 150), (R{{std::nullopt, false}, 156}));
    // x 62 is just inside the box's left edge at 60. The drop is before cpu, with the marker on
    // cpu's left edge at 64.
    EXPECT_EQ(combinedStrip.resolve(std::nullopt, 62), (R{{K::cpu, false}, 64}));  // clamped to the box
    // Left of the box: before the first combined module when right of every side cell.
    EXPECT_EQ(combinedStrip.resolve(std::nullopt, 50), (R{{K::cpu, true}, 48}));
    // x 10 falls on disks itself, so the drop goes apart before disks, with the marker at 0 − 8.
    EXPECT_EQ(combinedStrip.resolve(std::nullopt, 10), (R{{K::disks, true}, -8}));
    // Right of the box: the first cell right of it puts the marker in the zone.
    EXPECT_EQ(combinedStrip.resolve(std::nullopt, 170), (R{{K::memory, true}, 172}));
    // Between memory (ending at 224) and battery (starting at 240), the marker is at 232, halfway.
    // The 172 above is likewise halfway between the box edge (160) and memory (184).
    EXPECT_EQ(combinedStrip.resolve(std::nullopt, 230), (R{{K::battery, true}, 232}));
    // Past every cell the drop is an apart end, with the marker 8 pt past battery's right edge at
    // 280.
    EXPECT_EQ(combinedStrip.resolve(std::nullopt, 300), (R{{std::nullopt, true}, 288}));
    // When memory itself is dragged, x 170 skips it and lands before battery, yet the marker stays
    // at 172.
    EXPECT_EQ(combinedStrip.resolve(K::memory, 170), (R{{K::battery, true}, 172}));

    // Inside an empty box: at its centre.
    const BarDropResolver emptyBox{{{K::cpu, {64, 0, 40, 22}, false}, {K::memory, {184, 0, 40, 22}, true}},
                                   Rect{60, 0, 100, 22},
                                   16,
                                   8,
                                   24};
    // cpu, the box's only module, is the one dragged, so no module is left to stand before. Any
    // drop inside the box goes to the end of the run, marked at 60 + 100 / 2 = 110.
    EXPECT_EQ(emptyBox.resolve(K::cpu, 90), (R{{std::nullopt, false}, 110}));
    // Left of a box whose only module is dragged: no head, so the end of the left side.
    EXPECT_EQ(emptyBox.resolve(K::cpu, 10), (R{{std::nullopt, true}, 48}));
}

}  // namespace bar_layout_tests
}  // namespace varnel

namespace varnel {
namespace bar_layout_tests {

// Items of 40 pt with another application's item of `otherWidth` between the two rightmost.
std::optional<BarOnScreen> onSimulatedHost(double otherWidth) {
    // Items are created in the order cpu, combined, memory, hidden, with the widths that the
    // layout below reads back.
    StatusBarModel host;
    const StatusItemID cpu = host.createItem(40);
    const StatusItemID combined = host.createItem(60);
    const StatusItemID memory = host.createItem(40);
    const StatusItemID hidden = host.createItem(2000);  // does not fit: not shown
    host.addOtherItem(otherWidth, 1);
    // disks maps to the item too wide to be shown. It is left out of the result rather than making
    // the result none.
    return BarOnScreen::fromHost(host, {{Item::module(K::cpu), cpu},
                                        {Item::combined(), combined},
                                        {Item::module(K::memory), memory},
                                        {Item::module(K::disks), hidden}});
}

TEST(BarOnScreenFrames, FromTheSimulatedHost) {
    // The host lays its items out right to left, newest leftmost: memory, combined, cpu.
    const std::vector<Item> order{Item::module(K::memory), Item::combined(), Item::module(K::cpu)};
    // A 5 pt item between combined and cpu records a gap at index 1. A 4 pt item stays within the
    // same 4 pt allowance seen with plain frames, so no gap is recorded.
    EXPECT_EQ(onSimulatedHost(5), BarOnScreen(order, {1}));
    EXPECT_EQ(onSimulatedHost(4), BarOnScreen(order, {}));
}

}  // namespace bar_layout_tests
}  // namespace varnel
