/*
 * Tests how ProcessMonitorLauncher splits a desktop entry Exec value into arguments without a
 * shell. It also tests how findCommand searches applications folders, in the order given, for the
 * first visible System and Monitor entry.
 */
#include "App/System/ProcessMonitorLauncher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

TEST(ProcessMonitorLauncherTests, SplitsExecWithoutAShell) {
    struct Case {
        std::string_view exec;
        std::optional<Arguments> expected;
    };
    // Field codes such as %U are dropped and %% becomes %. Quotes keep spaces, and backslash
    // escapes work inside them. Shell characters stay literal text. An unterminated quote, a blank
    // value, or a value holding only a field code gives nullopt.
    const std::vector<Case> cases{
        {"gnome-system-monitor", Arguments{"gnome-system-monitor"}},
        {"monitor --tab=processes %U", Arguments{"monitor", "--tab=processes"}},
        {"\"/opt/My Monitor/run\" -x", Arguments{"/opt/My Monitor/run", "-x"}},
        {"run \"a \\\"b\\\"\" 100%%", Arguments{"run", "a \"b\"", "100%"}},
        {"monitor; rm -rf ~", Arguments{"monitor;", "rm", "-rf", "~"}},
        {"\"unterminated", std::nullopt},
        {"   ", std::nullopt},
        {"%f", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exec));
        EXPECT_EQ(ProcessMonitorLauncher::splitExec(c.exec), c.expected);
    }
}

// The root folder is named after the process id and removed both before and after the test.
struct Folders {
    fs::path root = fs::temp_directory_path() / ("varnel-monitor-" + std::to_string(getpid()));
    Folders() { fs::remove_all(root); }
    ~Folders() { fs::remove_all(root); }
    fs::path folder(std::string_view name) const { return root / name; }
    // Writes the entry to root/folder/applications/file, creating the folders it needs.
    void entry(std::string_view folder, std::string_view file, std::string_view text) const {
        fs::create_directories(root / folder / "applications");
        std::ofstream(root / folder / "applications" / file) << text;
    }
};

// The editor lacks the Monitor category, and the hidden entry has NoDisplay. In the third entry
// the Exec under Desktop Action is ignored and %F is dropped, giving "right". The user folder is
// searched before the system folder.
TEST(ProcessMonitorLauncherTests, FindsTheFirstVisibleSystemMonitorInFolderOrder) {
    Folders f;
    f.entry("user", "a-editor.desktop",
            "[Desktop Entry]\nType=Application\nExec=editor\nCategories=Utility;\n");
    f.entry("user", "b-hidden.desktop",
            "[Desktop Entry]\nType=Application\nExec=hidden\nNoDisplay=true\nCategories=System;Monitor;\n");
    f.entry("user", "c-other-group.desktop",
            "[Desktop Action x]\nExec=wrong\n[Desktop Entry]\nType=Application\nExec=right %F\n"
            "Categories=GTK;System;Monitor;\n");
    f.entry("system", "a-monitor.desktop",
            "[Desktop Entry]\nType=Application\nExec=later\nCategories=System;Monitor;\n");
    EXPECT_EQ(ProcessMonitorLauncher::findCommand({f.folder("user"), f.folder("system")}),
              Arguments{"right"});
    EXPECT_EQ(ProcessMonitorLauncher::findCommand({f.folder("system")}), Arguments{"later"});
    // A folder that does not exist yields nullopt rather than an error.
    EXPECT_EQ(ProcessMonitorLauncher::findCommand({f.folder("missing")}), std::nullopt);
}

}  // namespace
}  // namespace varnel
