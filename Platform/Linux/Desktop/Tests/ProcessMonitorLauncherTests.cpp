/*
 * Tests the parts of ProcessMonitorLauncher that take their folders and desktop names as arguments
 * instead of reading the environment. splitExec turns an Exec value into arguments without a
 * shell. findMonitor scans data folders in order for a System;Monitor entry, preferring the
 * current desktop's own graphical one. commandFor wraps a terminal monitor in a terminal emulator,
 * either from a given path or from a TerminalEmulator entry. Folders builds and removes a
 * temporary tree named after the process id.
 */
#include "Platform/Linux/Desktop/ProcessMonitorLauncher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace varnel {
namespace process_monitor_launcher_tests {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// Double quotes keep spaces and take backslash escapes inside them, "%%" becomes "%", and field
// codes such as %U are dropped. Shell characters like ";" and "~" stay literal arguments. An
// unterminated quote, only spaces, or nothing but field codes gives no command.
TEST(ProcessMonitorLauncherTests, SplitsExecWithoutAShell) {
    struct Case {
        std::string_view exec;
        std::optional<Arguments> expected;
    };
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

struct Folders {
    fs::path root = fs::temp_directory_path() / ("varnel-monitor-" + std::to_string(getpid()));
    // Removing the tree first clears whatever an aborted earlier run left under the same name.
    Folders() { fs::remove_all(root); }
    ~Folders() { fs::remove_all(root); }
    fs::path folder(std::string_view name) const { return root / name; }
    void entry(std::string_view folder, std::string_view file, std::string_view text) const {
        fs::create_directories(root / folder / "applications");
        std::ofstream(root / folder / "applications" / file) << text;
    }
};

using Monitor = ProcessMonitorLauncher::Monitor;

// In the user folder, a-editor is no monitor and b-hidden has NoDisplay, so c-other-group wins
// with "right" (its %F dropped); its action group's Exec is ignored. The system's a-monitor only
// comes up when the user folder is not searched, and a missing folder gives nothing.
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
    // Hidden in the user's folder: the system's entry of the same name is hidden too.
    f.entry("system", "b-hidden.desktop",
            "[Desktop Entry]\nType=Application\nExec=shadowed\nCategories=System;Monitor;\n");
    EXPECT_EQ(ProcessMonitorLauncher::findMonitor({f.folder("user"), f.folder("system")}, {}),
              (Monitor{{"right"}, false}));
    EXPECT_EQ(ProcessMonitorLauncher::findMonitor({f.folder("system")}, {}), (Monitor{{"later"}, false}));
    EXPECT_EQ(ProcessMonitorLauncher::findMonitor({f.folder("missing")}, {}), std::nullopt);
}

// The current desktop's own monitor first, other desktops' monitors not at all where they say so,
// and a terminal monitor only when no graphical one is there.
TEST(ProcessMonitorLauncherTests, PrefersTheCurrentDesktopsGraphicalMonitor) {
    Folders f;
    f.entry("system", "a-htop.desktop",
            "[Desktop Entry]\nType=Application\nExec=htop\nTerminal=true\nCategories=System;Monitor;\n");
    f.entry("system", "b-any.desktop",
            "[Desktop Entry]\nType=Application\nExec=any-monitor\nCategories=System;Monitor;\n");
    f.entry("system", "c-kde.desktop",
            "[Desktop Entry]\nType=Application\nExec=kde-monitor\nOnlyShowIn=KDE;\n"
            "Categories=System;Monitor;\n");
    f.entry("system", "d-gnome.desktop",
            "[Desktop Entry]\nType=Application\nExec=gnome-monitor\nOnlyShowIn=GNOME;Unity;\n"
            "Categories=GTK;System;Monitor;\n");
    f.entry(
        "system", "e-not-xfce.desktop",
        "[Desktop Entry]\nType=Application\nExec=not-xfce\nNotShowIn=XFCE;\nCategories=System;Monitor;\n");
    const std::vector<fs::path> folders{f.folder("system")};
    // GNOME's own entry beats b-any, which sorts earlier, and "ubuntu" matching nothing does not
    // matter. With no desktop names, OnlyShowIn entries are skipped, giving any-monitor. Under
    // XFCE with b-any gone, htop is the only candidate left, so a terminal monitor is chosen.
    // Under LXQt, the graphical not-xfce beats htop even though htop's file sorts first.
    EXPECT_EQ(ProcessMonitorLauncher::findMonitor(folders, {"ubuntu", "GNOME"}),
              (Monitor{{"gnome-monitor"}, false}));
    EXPECT_EQ(ProcessMonitorLauncher::findMonitor(folders, {"KDE"}), (Monitor{{"kde-monitor"}, false}));
    EXPECT_EQ(ProcessMonitorLauncher::findMonitor(folders, {}), (Monitor{{"any-monitor"}, false}));
    fs::remove(f.folder("system") / "applications" / "b-any.desktop");
    EXPECT_EQ(ProcessMonitorLauncher::findMonitor(folders, {"XFCE"}), (Monitor{{"htop"}, true}));
    EXPECT_EQ(ProcessMonitorLauncher::findMonitor(folders, {"LXQt"}), (Monitor{{"not-xfce"}, false}));
}

// A given terminal path is used as is. Without one, a TerminalEmulator entry is found with the
// same desktop filter: konsole under KDE, otherwise xterm. No terminal gives no command, while a
// graphical monitor needs no folders at all.
TEST(ProcessMonitorLauncherTests, RunsATerminalMonitorInTheUsersTerminal) {
    Folders f;
    f.entry("system", "kde-terminal.desktop",
            "[Desktop Entry]\nType=Application\nExec=konsole\nOnlyShowIn=KDE;\n"
            "Categories=Qt;System;TerminalEmulator;\n");
    f.entry("system", "xterm.desktop",
            "[Desktop Entry]\nType=Application\nExec=xterm\nCategories=System;TerminalEmulator;\n");
    const std::vector<fs::path> folders{f.folder("system")};
    const Monitor top{{"top", "-d", "2"}, true};
    EXPECT_EQ(ProcessMonitorLauncher::commandFor(top, "/usr/bin/x-terminal-emulator", folders, {"KDE"}),
              (Arguments{"/usr/bin/x-terminal-emulator", "-e", "top", "-d", "2"}));
    EXPECT_EQ(ProcessMonitorLauncher::commandFor(top, std::nullopt, folders, {"KDE"}),
              (Arguments{"konsole", "-e", "top", "-d", "2"}));
    EXPECT_EQ(ProcessMonitorLauncher::commandFor(top, std::nullopt, folders, {}),
              (Arguments{"xterm", "-e", "top", "-d", "2"}));
    EXPECT_EQ(ProcessMonitorLauncher::commandFor(top, std::nullopt, {f.folder("missing")}, {}), std::nullopt);
    EXPECT_EQ(ProcessMonitorLauncher::commandFor({{"gui"}, false}, std::nullopt, {}, {}), (Arguments{"gui"}));
}

}  // namespace process_monitor_launcher_tests
}  // namespace varnel
