// The menu bar controller on the status bar model with a file-backed defaults store: autosave names
// and their twins, the saved positions it writes, which items a change recreates, the order it
// adopts after a reordering drag, the highlight, and its diagnostic lines.
#include "App/StatusItems/MenuBarController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/StatusItems/Tests/Support/MenuBarFixture.h"
#include "UI/MenuBar/CombinedItemPresenter.h"
#include "UI/MenuBar/StatusItemGroup.h"

namespace varnel {
namespace menu_bar_controller_tests {

using testing::combinedLayout;
using testing::MenuBarFixture;
using testing::modulesLayout;
using Kinds = std::vector<ModuleKind>;
using IDs = std::vector<BarItemID>;

// Shorthands for the module kinds the tests place.
constexpr auto cpu = ModuleKind::cpu;
constexpr auto memory = ModuleKind::memory;
constexpr auto network = ModuleKind::network;
constexpr auto disks = ModuleKind::disks;

// Keeps only the host's calls that create, remove or name items, in call order, so the
// expectations ignore drawing and other calls.
std::vector<std::string> createdAndRemoved(const StatusBarModel& host) {
    std::vector<std::string> calls;
    for (const auto& call : host.calls())
        if (call.starts_with("createItem") || call.starts_with("removeItem") ||
            call.starts_with("setAutosaveName"))
            calls.push_back(call);
    return calls;
}

// On a store with no saved keys, apply writes a position for each item. Items are created right to
// left, so memory gets item 1 and cpu item 2. The leftmost item gets the largest value, and
// neighbours are 64 apart: memory 100064, cpu 100128.
TEST(MenuBarControllerTests, first_launch_writes_fresh_positions_and_creates_right_to_left) {
    MenuBarFixture f;
    EXPECT_TRUE(f.controller->apply(modulesLayout({cpu, memory})));
    EXPECT_EQ(f.position("Varnel.cpu"), 100128);
    EXPECT_EQ(f.position("Varnel.memory"), 100064);
    EXPECT_EQ(createdAndRemoved(f.host),
              (std::vector<std::string>{"createItem 1 -1", "setAutosaveName 1 Varnel.memory",
                                        "createItem 2 -1", "setAutosaveName 2 Varnel.cpu"}));
    EXPECT_EQ(f.controller->itemIDs(), (IDs{BarItemID::module(cpu), BarItemID::module(memory)}));
    EXPECT_EQ(f.onScreen(), (std::vector<std::string>{"Varnel.cpu", "Varnel.memory"}));
    EXPECT_EQ(f.lines, (std::vector<std::string>{"menu bar: key Varnel.cpu = 100128.0 (placing)",
                                                 "menu bar: key Varnel.memory = 100064.0 (placing)"}));

    // Relaunch: the keys are there, so nothing is written and the plain names are used.
    f.relaunch();
    // Snapshot of the whole store, to prove that the relaunch writes nothing.
    const auto before = f.defaults->persistentDomain();
    f.host.clearCalls();
    EXPECT_TRUE(f.controller->apply(modulesLayout({cpu, memory})));
    EXPECT_EQ(f.defaults->persistentDomain(), before);
    EXPECT_TRUE(f.lines.empty());
    EXPECT_EQ(f.onScreen(), (std::vector<std::string>{"Varnel.cpu", "Varnel.memory"}));
}

// An equal layout makes apply return false. It makes no host call and writes nothing.
TEST(MenuBarControllerTests, an_equal_layout_touches_nothing) {
    MenuBarFixture f;
    f.controller->apply(modulesLayout({cpu, memory}));
    f.host.clearCalls();
    const auto before = f.defaults->persistentDomain();
    EXPECT_FALSE(f.controller->apply(modulesLayout({cpu, memory})));
    EXPECT_TRUE(f.host.calls().empty());
    EXPECT_EQ(f.defaults->persistentDomain(), before);
}

// Worked example: on first launch network is created first at 100064 and memory at 100128. Moving
// cpu between them puts its twin key at their midpoint, (100128 + 100064) / 2 = 100096.
TEST(MenuBarControllerTests, moving_cpu_right_of_memory_recreates_only_cpu_under_its_twin) {
    MenuBarFixture f;
    f.controller->apply(modulesLayout({cpu, memory, network}));
    const double memoryAt = *f.position("Varnel.memory");
    const double networkAt = *f.position("Varnel.network");
    f.host.clearCalls();
    f.lines.clear();

    EXPECT_TRUE(f.controller->apply(modulesLayout({memory, cpu, network})));
    EXPECT_EQ(f.position("Varnel.cpu~"), (memoryAt + networkAt) / 2);
    // The plain key is dropped once the twin holds cpu's position, so only one key per item
    // remains in the store.
    EXPECT_EQ(f.position("Varnel.cpu"), std::nullopt);
    // Only cpu, item 3, is replaced. It is renamed to Varnel.retired before its removal, and the
    // new item 4 is named under the twin.
    EXPECT_EQ(createdAndRemoved(f.host),
              (std::vector<std::string>{"setAutosaveName 3 Varnel.retired", "removeItem 3", "createItem 4 -1",
                                        "setAutosaveName 4 Varnel.cpu~"}));
    EXPECT_EQ(f.controller->itemIDs(),
              (IDs{BarItemID::module(memory), BarItemID::module(cpu), BarItemID::module(network)}));
    EXPECT_EQ(f.onScreen(), (std::vector<std::string>{"Varnel.memory", "Varnel.cpu~", "Varnel.network"}));
    EXPECT_EQ(f.lines, (std::vector<std::string>{"menu bar: key Varnel.cpu~ = 100096.0 (placing)"}));

    // Moving cpu back: on a tie the walk keeps the later item, so memory moves, under its twin.
    f.controller->apply(modulesLayout({cpu, memory, network}));
    EXPECT_EQ(f.onScreen(), (std::vector<std::string>{"Varnel.cpu~", "Varnel.memory~", "Varnel.network"}));
    EXPECT_EQ(f.position("Varnel.memory"), std::nullopt);

    // A relaunch finds every item under the name it was last saved with, in its place.
    f.relaunch();
    f.controller->apply(modulesLayout({cpu, memory, network}));
    // No lines means no key was written: each saved position already matches the wanted order.
    EXPECT_TRUE(f.lines.empty());
    EXPECT_EQ(f.onScreen(), (std::vector<std::string>{"Varnel.cpu~", "Varnel.memory~", "Varnel.network"}));

    // Recreating an item alternates back to its plain name.
    f.controller->apply(modulesLayout({memory, cpu, network}));
    EXPECT_EQ(f.onScreen(), (std::vector<std::string>{"Varnel.memory~", "Varnel.cpu", "Varnel.network"}));
    // The twin's key goes away when the item moves back to its plain name.
    EXPECT_EQ(f.position("Varnel.cpu~"), std::nullopt);
}

// Merging the items gives the combined item the largest of their positions, cpu's, which was
// leftmost. The group then holds it as combined() and has no module entries.
TEST(MenuBarControllerTests, three_items_become_the_combined_item_at_the_largest_position) {
    MenuBarFixture f;
    f.controller->apply(modulesLayout({cpu, memory, network}));
    const double largest = *f.position("Varnel.cpu");
    EXPECT_TRUE(f.controller->apply(combinedLayout({cpu, memory, network})));
    EXPECT_EQ(f.position("Varnel.combined"), largest);
    EXPECT_EQ(f.controller->itemIDs(), IDs{BarItemID::combined()});
    EXPECT_EQ(f.onScreen(), std::vector<std::string>{"Varnel.combined"});
    EXPECT_EQ(f.controller->shownModules(), (std::set<ModuleKind>{cpu, memory, network}));
    ASSERT_TRUE(f.controller->group().combined());
    EXPECT_EQ(f.controller->group().combined()->parts.size(), 3u);
    EXPECT_TRUE(f.controller->group().entries().empty());
}

// The repeated cpu is dropped, and the deduplicated result compares equal to the next apply of the
// same layout.
TEST(MenuBarControllerTests, a_module_listed_twice_gives_one_item) {
    MenuBarFixture f;
    auto layout = modulesLayout({cpu, cpu, memory});
    EXPECT_TRUE(f.controller->apply(layout));
    EXPECT_EQ(f.controller->itemIDs(), (IDs{BarItemID::module(cpu), BarItemID::module(memory)}));
    EXPECT_EQ(f.onScreen(), (std::vector<std::string>{"Varnel.cpu", "Varnel.memory"}));
    // The same layout again is equal: nothing is rebuilt.
    EXPECT_FALSE(f.controller->apply(layout));
}

// The fixture is built without a store. A reorder then removes every item, newest first, and
// creates new ones in the wanted order. No autosave names are set, and readBar gives nothing.
TEST(MenuBarControllerTests, without_a_store_every_change_recreates_all_and_follows_the_wanted_order) {
    MenuBarFixture f(false);
    f.controller->apply(modulesLayout({cpu, memory}));
    f.host.clearCalls();
    f.controller->apply(modulesLayout({memory, cpu}));
    EXPECT_EQ(createdAndRemoved(f.host), (std::vector<std::string>{"removeItem 2", "removeItem 1",
                                                                   "createItem 3 -1", "createItem 4 -1"}));
    EXPECT_EQ(f.controller->itemIDs(), (IDs{BarItemID::module(memory), BarItemID::module(cpu)}));
    EXPECT_FALSE(f.controller->readBar());
}

// apply returns true when the module list changes, even though the combined item is kept and
// nothing is created or removed.
TEST(MenuBarControllerTests, a_module_list_change_reports_true_without_a_rebuild) {
    MenuBarFixture f;
    f.controller->apply(combinedLayout({cpu, memory}));
    f.host.clearCalls();
    EXPECT_TRUE(f.controller->apply(combinedLayout({cpu, memory, disks})));
    EXPECT_TRUE(createdAndRemoved(f.host).empty());
    // Only the settings change: no rebuild, no module list change.
    auto layout = combinedLayout({cpu, memory, disks});
    // Only the first module's menu-bar settings change, to network's defaults; the module list
    // stays the same, so apply returns false.
    layout.settings.front().menuBar = ModuleSettings::defaults(network).menuBar;
    EXPECT_FALSE(f.controller->apply(layout));
}

// The combined item holds cpu and memory; the full list of four is passed separately.
TEST(MenuBarControllerTests, active_module_highlight_and_dropdown_modules) {
    MenuBarFixture f;
    f.controller->apply(combinedLayout({cpu, memory}, {cpu, memory, network, disks}));
    f.controller->setActive(memory);
    EXPECT_EQ(f.controller->activeKind(), memory);
    // lastCombinedKind remembers the most recent active module inside the combined item. The click
    // tests use it when an accessibility press names a module the item lacks.
    EXPECT_EQ(f.controller->lastCombinedKind(), memory);
    EXPECT_EQ(f.controller->entries().front().combined->active(), memory);

    // A module outside the combined item clears the highlight and keeps the last one.
    f.controller->setActive(network);
    EXPECT_EQ(f.controller->activeKind(), std::nullopt);
    EXPECT_EQ(f.controller->lastCombinedKind(), memory);

    // disks is not in the combined item, but it is in the full list, so its dropdown gives that
    // whole list in order. weather is in neither and gives nothing.
    EXPECT_EQ(f.controller->dropdownModules(disks), (Kinds{cpu, memory, network, disks}));
    EXPECT_EQ(f.controller->dropdownModules(ModuleKind::weather), std::nullopt);

    // A layout that no longer shows the active module clears it.
    f.controller->setActive(cpu);
    // memory stays shown but cpu does not, so the highlight on cpu is cleared.
    f.controller->apply(modulesLayout({memory}));
    EXPECT_EQ(f.controller->activeKind(), std::nullopt);
}

// Before any apply there is nothing to read. After it, the placements follow the bar left to
// right: cpu first, then memory 16 points further on, both on screen 0. order() matches the
// current IDs.
TEST(MenuBarControllerTests, read_bar_gives_the_placements_on_screen) {
    MenuBarFixture f;
    EXPECT_FALSE(f.controller->readBar());
    f.controller->apply(modulesLayout({cpu, memory}));
    const auto bar = f.controller->readBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->current, (IDs{BarItemID::module(cpu), BarItemID::module(memory)}));
    ASSERT_EQ(bar->placements.size(), 2u);
    EXPECT_EQ(bar->placements[0].screen, 0);
    EXPECT_TRUE(bar->placements[0].isInsideScreen);
    EXPECT_EQ(bar->placements[0].width, 16);
    EXPECT_EQ(bar->placements[1].minX, bar->placements[0].minX + 16);
    EXPECT_EQ(bar->order(), bar->current);
}

// show is called only while isOn is set, once for this apply. Its items list runs left to right.
TEST(MenuBarControllerTests, bar_report_is_shown_only_while_on) {
    MenuBarFixture f;
    std::vector<std::optional<BarOnScreen>> shown;
    f.controller->barReport().show = [&](const std::optional<BarOnScreen>& value) { shown.push_back(value); };
    f.controller->apply(modulesLayout({cpu}));
    EXPECT_TRUE(shown.empty());
    f.controller->barReport().isOn = true;
    f.controller->apply(modulesLayout({cpu, memory}));
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(shown[0]);
    EXPECT_EQ(shown[0]->items, (std::vector<BarOnScreen::Item>{BarOnScreen::Item::module(cpu),
                                                               BarOnScreen::Item::module(memory)}));
}

// A reordering drag on the host: the watcher sees the moves with the button down and the modifier
// held, adopts the order once the items settle after the release, rewrites the keys and reports the
// module order; the order survives a relaunch.
TEST(MenuBarControllerTests, a_reordering_drag_is_adopted_and_survives_a_relaunch) {
    MenuBarFixture f;
    std::vector<Kinds> reported;
    f.controller->onUserReorder = [&](const Kinds& order) { reported.push_back(order); };
    f.controller->apply(modulesLayout({cpu, memory, network}));
    f.main.runUntilIdle();
    ASSERT_TRUE(reported.empty());
    f.lines.clear();

    // entries()[0] is cpu, the leftmost item, as itemIDs lists it.
    const StatusItemID cpuItem = f.controller->entries()[0].item;
    // reorderHeld stands for the modifier. Without it, the moves are ignored, as the next test
    // shows.
    f.input.reorderHeld = true;
    f.input.press();
    f.host.dragItem(cpuItem, 1);  // right to left: network, cpu, memory
    f.main.runUntilIdle();
    EXPECT_TRUE(f.controller->orderWatcher().dragSeen());
    EXPECT_TRUE(reported.empty());  // the button is still down
    f.host.endDrag(cpuItem);
    f.input.release();
    f.main.runUntilIdle();

    // The reported order runs left to right. Only cpu's key is rewritten, to 100096, the midpoint
    // of memory's 100128 and network's 100064; the other keys keep their values.
    ASSERT_EQ(reported, (std::vector<Kinds>{{memory, cpu, network}}));
    EXPECT_EQ(f.controller->itemIDs(),
              (IDs{BarItemID::module(memory), BarItemID::module(cpu), BarItemID::module(network)}));
    EXPECT_EQ(f.lines, (std::vector<std::string>{"menu bar: ⌘-drag adopted: [memory, cpu, network]",
                                                 "menu bar: key Varnel.cpu = 100096.0 (⌘-drag)"}));
    // After adoption the watcher leaves no input monitor installed.
    EXPECT_EQ(f.input.monitorCount(), 0u);

    f.relaunch();
    f.controller->apply(modulesLayout({memory, cpu, network}));
    EXPECT_TRUE(f.lines.empty());  // nothing to write: the positions hold the dragged order
    EXPECT_EQ(f.onScreen(), (std::vector<std::string>{"Varnel.memory", "Varnel.cpu", "Varnel.network"}));
}

// Two cases: a drag with the button pressed but the modifier not held, and a reorder made by apply
// itself. Neither reaches onUserReorder.
TEST(MenuBarControllerTests, moves_without_the_modifier_and_during_rebuilds_never_adopt) {
    MenuBarFixture f;
    int reports = 0;
    f.controller->onUserReorder = [&](const Kinds&) { ++reports; };
    f.controller->apply(modulesLayout({cpu, memory, network}));
    f.input.press();
    f.host.dragItem(f.controller->entries()[0].item, 1);
    f.input.release();
    f.main.runUntilIdle();
    EXPECT_EQ(reports, 0);
    f.controller->apply(modulesLayout({network, memory, cpu}));
    f.main.runUntilIdle();
    EXPECT_EQ(reports, 0);
}

}  // namespace menu_bar_controller_tests
}  // namespace varnel
