/*
 * Tests the desktop-entry parser and Exec reading. Only keys of the [Desktop Entry] group count:
 * the first of a repeated key is kept, spaces around "=" and the value are trimmed, localized keys
 * such as Icon[de] are passed over, and text with no such group gives no entry. execProgram takes
 * the program out of an Exec value, past an "env NAME=value" prefix, quotes and backslash escapes.
 */
#include "Platform/Linux/Desktop/DesktopEntry.h"

#include <gtest/gtest.h>

namespace varnel {
namespace desktop_entry_tests {

TEST(DesktopEntry, ParsesTheKeysOfItsOwnGroup) {
    const auto entry = parseDesktopEntry(
        "# comment\n[Desktop Action New]\nExec=other\nIcon=other\n\n[Desktop Entry]\nName=Editor\n"
        "Icon[de]=editor-de\nIcon = editor \nExec=env LANG=C \"/opt/my editor/bin/edit\" %F\nTryExec=edit\n"
        "Exec=second\nHidden=false\n[Desktop Action Open]\nIcon=action");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->icon, "editor");
    EXPECT_EQ(entry->exec, "env LANG=C \"/opt/my editor/bin/edit\" %F");
    EXPECT_EQ(entry->tryExec, "edit");
    EXPECT_FALSE(entry->hidden);
    EXPECT_EQ(execProgram(entry->exec), "/opt/my editor/bin/edit");
    EXPECT_FALSE(parseDesktopEntry("[Desktop Action X]\nIcon=x\n"));
    EXPECT_TRUE(parseDesktopEntry("[Desktop Entry]\nHidden=true")->hidden);
    EXPECT_EQ(execProgram(""), "");
    EXPECT_EQ(execProgram("my\\ program --flag"), "my program");
}

}  // namespace desktop_entry_tests
}  // namespace varnel
