// Whether the menu bar sits on notched screens only, its changes, and the wanted items it leads to.
#include "App/StatusItems/NotchWatcher.h"

#include <gtest/gtest.h>

#include "UI/MenuBar/StatusBarModel.h"
#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {
namespace notch_watcher_tests {

// Checks how NotchWatcher decides whether every screen carrying the menu bar is notched, and what
// bar layout follows from that answer. A watcher built with no assumed value reads the host's
// screens, listens for screen parameter notifications and calls onChange only when its answer
// flips. A watcher built with an assumed value skips the screens and registers nothing.
const StatusBarScreen builtIn{{0, 0, 1512, 982}, 660.0, 852.0};
// Unlike builtIn, both optional values are empty, so while this screen is attached the answer is
// false.
const StatusBarScreen external{{1512, 0, 1920, 1080}, std::nullopt, std::nullopt};

TEST(NotchWatcherTests, all_screens_have_notch_table) {
    using Reading = NotchWatcher::ScreenReading;
    // Per this table, a reading counts as notched when its first value is nonzero or its rect is
    // present; an empty list is false, and one default reading makes the whole list false.
    EXPECT_FALSE(NotchWatcher::allScreensHaveNotch({}));
    EXPECT_TRUE(NotchWatcher::allScreensHaveNotch({Reading{32, std::nullopt}}));
    EXPECT_TRUE(NotchWatcher::allScreensHaveNotch({Reading{0, Rect{852, 0, 660, 24}}}));
    EXPECT_FALSE(NotchWatcher::allScreensHaveNotch({Reading{32, std::nullopt}, Reading{}}));
}

TEST(NotchWatcherTests, unplugging_the_external_screen_reports_once) {
    StatusBarModel host(builtIn);
    host.setOtherScreens({external});
    NotificationCenter center;
    NotchWatcher watcher(host, center, std::nullopt);
    std::vector<bool> changes;
    watcher.onChange = [&](bool value) { changes.push_back(value); };
    EXPECT_FALSE(watcher.hasNotch());

    host.setOtherScreens({});
    center.post(NotchWatcher::screenParametersDidChange);
    center.post(NotchWatcher::screenParametersDidChange);  // nothing changed since
    EXPECT_TRUE(watcher.hasNotch());
    // The second post finds the same answer, so onChange fired only once, with true.
    EXPECT_EQ(changes, std::vector<bool>{true});

    watcher.removeObserver();
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotchWatcherTests, an_assumed_notch_ignores_the_screens) {
    StatusBarModel host;
    NotificationCenter center;
    NotchWatcher watcher(host, center, true);
    EXPECT_TRUE(watcher.hasNotch());
    EXPECT_FALSE(watcher.isObserving());
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotchWatcherTests, bar_layout_on_a_notched_screen_and_with_a_module_listed_twice) {
    PreferencesViewModel preferences;
    preferences.setBarMode(BarMode::combined);
    const std::vector<ModuleKind> four{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network,
                                       ModuleKind::disks};
    // With a notch, combined mode keeps only cpu and memory in the combined item, while
    // combinedAll still lists all four.
    const auto notched = barLayout(preferences, four, true);
    EXPECT_EQ(notched.items, std::vector{BarItemSpec::combined({ModuleKind::cpu, ModuleKind::memory})});
    EXPECT_EQ(notched.combinedAll, four);

    preferences.setBarMode(BarMode::perModule);
    // cpu listed twice yields a single item, and per-module mode leaves combinedAll empty.
    const auto twice = barLayout(preferences, {ModuleKind::cpu, ModuleKind::cpu, ModuleKind::memory}, false);
    EXPECT_EQ(twice.items,
              (std::vector{BarItemSpec::module(ModuleKind::cpu), BarItemSpec::module(ModuleKind::memory)}));
    EXPECT_TRUE(twice.combinedAll.empty());
}

}  // namespace notch_watcher_tests
}  // namespace varnel
