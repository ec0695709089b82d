/*
 * Tests the menu that StatusItemMenu::make builds for the status item. The tests check each
 * entry's title, key, enabled flag and tooltip, and which action it runs. shown flattens a
 * MenuModel so a whole menu compares as one vector. item fetches an entry to run, throwing if the
 * index is out of range or lands on a separator. Recorder logs each action as a string.
 * UpdatesViewModel supplies the update entries, which reflect the model when make is called, so
 * the menu is rebuilt after the model changes.
 */
#include "UI/MenuBar/StatusItemMenu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include "UI/MenuBar/UpdateMenuItems.h"

namespace varnel {
namespace status_item_menu_tests {

// The menu in a form a test can compare: each entry's title (or "---" for a separator), its key,
// its enabled flag and its tooltip.
struct Shown {
    std::string title;
    std::string key;
    bool enabled = true;
    std::string toolTip;
    friend bool operator==(const Shown&, const Shown&) = default;
};

// Any entry that isn't a ClosureMenuItem becomes a separator row with empty key and tooltip and
// enabled true, which is why the expected vectors write separators as {"---", "", true, ""}.
std::vector<Shown> shown(const MenuModel& menu) {
    std::vector<Shown> out;
    for (const MenuEntry& entry : menu.entries) {
        if (const auto* item = std::get_if<ClosureMenuItem>(&entry))
            out.push_back({item->title, item->keyEquivalent, item->isEnabled, item->toolTip});
        else
            out.push_back({"---", "", true, ""});
    }
    return out;
}

// menu.entries.at throws out_of_range past the end, and std::get throws bad_variant_access on a
// separator.
const ClosureMenuItem& item(const MenuModel& menu, std::size_t index) {
    return std::get<ClosureMenuItem>(menu.entries.at(index));
}

struct Recorder {
    std::vector<std::string> calls;
    // Each call returns a fresh VNActions whose closures capture this, so the Recorder must
    // outlive every menu made from them; a kind of nullopt logs "general".
    VNActions actions() {
        VNActions a;
        a.openPreferences = [this](std::optional<ModuleKind> kind) {
            calls.push_back("open " + (kind ? std::string(toString(*kind)) : std::string("general")));
        };
        a.quit = [this] { calls.push_back("quit"); };
        return a;
    }
};

// With a null updates model no update entries appear: four entries, with ',' on the app settings
// and 'q' on quit.
TEST(StatusItemMenu, WithoutUpdatesFourEntriesRunningTheActions) {
    Recorder recorder;
    const MenuModel menu = StatusItemMenu::make(ModuleKind::memory, recorder.actions(), nullptr);
    EXPECT_EQ(shown(menu), (std::vector<Shown>{
                               {"Memory Settings\u2026", "", true, ""},
                               {"Varnel Settings\u2026", ",", true, ""},
                               {"---", "", true, ""},
                               {"Quit Varnel", "q", true, ""},
                           }));
    // Index 2 is the separator, so the runs skip it.
    item(menu, 0).run();
    item(menu, 1).run();
    item(menu, 3).run();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"open memory", "open general", "quit"}));
}

TEST(StatusItemMenu, TheModuleUnderThePointerTitlesTheFirstEntry) {
    const MenuModel menu = StatusItemMenu::make(ModuleKind::network, VNActions{}, nullptr);
    EXPECT_EQ(item(menu, 0).title, "Network Settings\u2026");
    // The default actions do nothing, and running them is harmless.
    for (const MenuEntry& entry : menu.entries)
        if (const auto* closure = std::get_if<ClosureMenuItem>(&entry)) closure->run();
}

TEST(StatusItemMenu, UpdateEntriesFollowTheModelAsItStandsWhenMade) {
    Recorder recorder;
    UpdatesViewModel updates;
    int checks = 0;
    int installs = 0;
    updates.setActions({.checkNow = [&] { ++checks; }, .installAndRelaunch = [&] { ++installs; }});

    // No update ready, no manual check possible: the check entry is disabled and says why.
    MenuModel menu = StatusItemMenu::make(ModuleKind::cpu, recorder.actions(), &updates);
    // A model with no ready notice and no possible check adds a disabled check entry between two
    // separators, its tooltip taken from explanation.
    EXPECT_EQ(shown(menu),
              (std::vector<Shown>{
                  {"CPU & GPU Settings\u2026", "", true, ""},
                  {"Varnel Settings\u2026", ",", true, ""},
                  {"---", "", true, ""},
                  {"Check for Updates\u2026", "", false, "Updates aren\u2019t available in this build."},
                  {"---", "", true, ""},
                  {"Quit Varnel", "q", true, ""},
              }));

    // An update ready and a check possible.
    updates.setNotice(UpdatesViewModel::Notice::ready("2.4.1", std::nullopt, std::nullopt, false));
    updates.setManualCheck(UpdatesViewModel::ManualCheck::available);
    // The menu is made again so that it reflects the ready notice and the available check.
    menu = StatusItemMenu::make(ModuleKind::cpu, recorder.actions(), &updates);
    // The ready notice adds a restart entry before the check entry, seven in all; its title
    // carries the notice's version, 2.4.1.
    ASSERT_EQ(menu.entries.size(), 7u);
    EXPECT_EQ(shown(menu)[3], (Shown{"Restart to Update to 2.4.1", "", true, ""}));
    EXPECT_EQ(shown(menu)[4], (Shown{"Check for Updates\u2026", "", true, ""}));
    // Running entries 3 and 4 reaches the closures given to setActions, one call each.
    item(menu, 3).run();
    item(menu, 4).run();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(checks, 1);
}

// explanation gives the tooltip for each ManualCheck, and nullopt for available; a busy check with
// no notice yields only the disabled check entry.
TEST(UpdateMenuItems, ExplanationPerManualCheck) {
    using Check = UpdatesViewModel::ManualCheck;
    EXPECT_EQ(explanation(Check::available), std::nullopt);
    EXPECT_EQ(explanation(Check::notInstallable),
              "Move Varnel Zuvuz to the Applications folder to update it.");
    EXPECT_EQ(explanation(Check::busy), "Varnel is already checking for or downloading an update.");
    UpdatesViewModel updates;
    updates.setManualCheck(Check::busy);
    const std::vector<ClosureMenuItem> items = UpdateMenuItems::make(updates);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].isEnabled);
    EXPECT_EQ(items[0].toolTip, "Varnel is already checking for or downloading an update.");
}

}  // namespace status_item_menu_tests
}  // namespace varnel
