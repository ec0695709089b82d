/*
 * Checks that QtStatusItemMenu turns a StatusItemMenu model into a QMenu with the entries in
 * order, their labels, Ctrl shortcuts, separators, and disabled entries with tooltips. It also
 * checks that triggering entries calls the VNActions closures, and that titles from data keep a
 * literal ampersand instead of a mnemonic.
 */
#include "UI/Qt/QtStatusItemMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <string>
#include <vector>
#include "UI/MenuBar/StatusItemMenu.h"

namespace varnel {
namespace qt_status_item_menu_tests {

TEST(QtStatusItemMenu, BuildsTheMenuWithCtrlShortcutsAndRunsTheActions) {
    std::vector<std::string> calls;
    VNActions actions;
    actions.openPreferences = [&](std::optional<ModuleKind> kind) {
        calls.push_back(kind ? std::string(toString(*kind)) : std::string("general"));
    };
    actions.quit = [&] { calls.push_back("quit"); };
    UpdatesViewModel updates;
    // A busy manual check is expected to make the update entry at index 3 disabled, with a tooltip
    // explaining why.
    updates.setManualCheck(UpdatesViewModel::ManualCheck::busy);

    std::unique_ptr<QMenu> menu =
        QtStatusItemMenu::make(StatusItemMenu::make(ModuleKind::disks, actions, &updates));
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[0]->text(), QString::fromUtf8("Disks Settings\u2026"));
    EXPECT_TRUE(entries[0]->shortcut().isEmpty());
    // The second entry opens the general settings, so it carries Ctrl+Comma while the module's
    // entry carries no shortcut.
    EXPECT_EQ(entries[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_TRUE(entries[2]->isSeparator());
    EXPECT_FALSE(entries[3]->isEnabled());
    EXPECT_EQ(entries[3]->toolTip(),
              QString::fromUtf8("Varnel is already checking for or downloading an update."));
    EXPECT_TRUE(entries[4]->isSeparator());
    EXPECT_EQ(entries[5]->text(), QStringLiteral("Quit Varnel"));
    EXPECT_EQ(entries[5]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    entries[0]->trigger();
    entries[1]->trigger();
    entries[5]->trigger();
    // No event loop runs here, so each trigger must call its closure at once: the module entry
    // passes its kind, the general entry passes nullopt.
    EXPECT_EQ(calls, (std::vector<std::string>{"disks", "general", "quit"}));
}

TEST(QtStatusItemMenu, TitlesFromDataShowTheirAmpersand) {
    std::unique_ptr<QMenu> menu =
        QtStatusItemMenu::make(StatusItemMenu::make(ModuleKind::cpu, VNActions{}, nullptr));
    const QList<QAction*> entries = menu->actions();
    ASSERT_FALSE(entries.isEmpty());
    // "&&" is the toolkit's escaped "&": the entry shows "CPU & GPU Settings…", no mnemonic.
    EXPECT_EQ(entries[0]->text(), QString::fromUtf8("CPU && GPU Settings\u2026"));
    EXPECT_EQ(entries[0]->iconText(), QString::fromUtf8("CPU & GPU Settings\u2026"));
}

}  // namespace qt_status_item_menu_tests
}  // namespace varnel
