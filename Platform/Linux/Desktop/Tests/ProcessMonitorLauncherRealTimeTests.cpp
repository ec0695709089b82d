/*
 * Runs the process-monitor launcher for real. The first test checks that spawn starts its child
 * with no blocked signals even while the caller blocks SIGTERM. The others check that open() picks
 * a monitor from desktop entries found through XDG_DATA_HOME and XDG_DATA_DIRS, and starts it
 * either directly or inside x-terminal-emulator from PATH. FakeDesktop points those variables at a
 * temporary tree and restores them when it is destroyed. Its recording programs write their
 * arguments to a file, which the tests poll for up to 20 s, since the spawned programs run on
 * their own.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Linux/Desktop/ProcessMonitorLauncher.h"

namespace varnel {
namespace process_monitor_launcher_real_time_tests {

// The application blocks SIGTERM on every thread; the monitor it opens must not inherit that.
TEST(ProcessMonitorLauncherRealTime, SpawnsWithACleanSignalMask) {
    // The process id in the name keeps concurrent runs of this test binary from sharing one output
    // file.
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("varnel-spawn-" + std::to_string(getpid()));
    std::filesystem::remove(out);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    // SIGTERM is blocked on this thread only for the call to spawn and restored right after, so
    // the rest of the run is not affected.
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    // The child writes to a ".part" file and then renames it, so the poll below never reads a
    // half-written line.
    const bool started =
        ProcessMonitorLauncher::spawn({"/bin/sh", "-c",
                                       "grep '^SigBlk:' /proc/self/status > " + out.string() +
                                           ".part && mv " + out.string() + ".part " + out.string()});
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(started);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    std::filesystem::remove(out);
    // A SigBlk mask of all zero digits means the child had no signal blocked, although its parent
    // had SIGTERM blocked at spawn time.
    EXPECT_EQ(text.str(), "SigBlk:\t0000000000000000\n");
    // A program that does not exist makes spawn report false, so the failure reaches the caller
    // instead of only the child.
    EXPECT_FALSE(ProcessMonitorLauncher::spawn({"/nonexistent/varnel-monitor"}));
}

namespace fs = std::filesystem;

// A desktop made of files: data folders with desktop entries, a folder of programs first on PATH,
// and the environment pointing at them for the life of the value.
class FakeDesktop {
public:
    // Only variables that were set are saved, so the destructor leaves a variable unset when it
    // was unset before.
    FakeDesktop() {
        fs::remove_all(root_);
        fs::create_directories(root_ / "data" / "applications");
        fs::create_directories(root_ / "bin");
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "PATH"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        ::setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_ / "data").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::setenv("PATH", ((root_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    }
    // All four are cleared first and then only the saved ones are set again, which also undoes the
    // PATH change made inside a test.
    ~FakeDesktop() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "PATH"})
            ::unsetenv(name);
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(root_);
    }
    fs::path path(std::string_view name) const { return root_ / name; }
    void entry(std::string_view file, std::string_view text) const {
        std::ofstream(root_ / "data" / "applications" / file) << text;
    }
    // A program on PATH that writes its arguments, one a line, to `<name>.out` once it has run.
    void recordingProgram(std::string_view name) const {
        const fs::path program = root_ / "bin" / name;
        const std::string out = (root_ / name).string() + ".out";
        // printf '%s\n' puts one argument on each line; the write to ".part" followed by a rename
        // lets recorded() treat the output file's existence as "done".
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out << ".part' && mv '" << out
                               << ".part' '" << out << "'\n";
        // owner_all replaces the file's permissions with read, write and execute for the owner,
        // which makes the script runnable from PATH.
        fs::permissions(program, fs::perms::owner_all);
    }
    // What the program wrote; empty when it has not run within 20 s.
    std::string recorded(std::string_view name) const {
        const fs::path out = root_ / (std::string(name) + ".out");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(out) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::stringstream text;
        text << std::ifstream(out).rdbuf();
        return text.str();
    }

private:
    fs::path root_ = fs::temp_directory_path() / ("varnel-desktop-" + std::to_string(getpid()));
    std::vector<std::pair<std::string, std::string>> saved_;
};

// A terminal-only monitor and a graphical one both exist; the graphical one runs, and its %U field
// code is dropped, leaving "--processes".
TEST(ProcessMonitorLauncherRealTime, OpensTheGraphicalMonitorOfTheDesktopsEntries) {
    FakeDesktop desktop;
    desktop.recordingProgram("fake-system-monitor");
    desktop.recordingProgram("fake-top");
    desktop.entry("fake-top.desktop",
                  "[Desktop Entry]\nType=Application\nExec=fake-top\nTerminal=true\n"
                  "Categories=System;Monitor;ConsoleOnly;\n");
    desktop.entry("fake-monitor.desktop",
                  "[Desktop Entry]\nType=Application\nExec=fake-system-monitor --processes %U\n"
                  "Categories=GNOME;GTK;System;Monitor;\n");
    ASSERT_TRUE(ProcessMonitorLauncher::open());
    EXPECT_EQ(desktop.recorded("fake-system-monitor"), "--processes\n");
}

// With only a Terminal=true monitor, the command becomes x-terminal-emulator, then "-e", then the
// split Exec value, one argument per recorded line.
TEST(ProcessMonitorLauncherRealTime, RunsATerminalMonitorInsideTheTerminalEmulator) {
    FakeDesktop desktop;
    desktop.recordingProgram("x-terminal-emulator");
    desktop.entry("fake-top.desktop",
                  "[Desktop Entry]\nType=Application\nExec=fake-top -d 2\nTerminal=true\n"
                  "Categories=System;Monitor;ConsoleOnly;\n");
    ASSERT_TRUE(ProcessMonitorLauncher::open());
    EXPECT_EQ(desktop.recorded("x-terminal-emulator"), "-e\nfake-top\n-d\n2\n");
}

// An entry without the System and Monitor categories is not a monitor, so there is nothing to run.
TEST(ProcessMonitorLauncherRealTime, NothingToOpenWithoutAMonitorOrATerminalForIt) {
    FakeDesktop desktop;
    desktop.entry("editor.desktop", "[Desktop Entry]\nType=Application\nExec=editor\nCategories=Utility;\n");
    EXPECT_EQ(ProcessMonitorLauncher::command(), std::nullopt);
    EXPECT_FALSE(ProcessMonitorLauncher::open());
    // A terminal monitor with no terminal to run it in (PATH has no x-terminal-emulator of ours; the
    // system's, if any, is not looked at when the fake folder alone is on PATH).
    ::setenv("PATH", desktop.path("bin").c_str(), 1);
    desktop.entry("fake-top.desktop",
                  "[Desktop Entry]\nType=Application\nExec=fake-top\nTerminal=true\n"
                  "Categories=System;Monitor;\n");
    EXPECT_EQ(ProcessMonitorLauncher::command(), std::nullopt);
}

}  // namespace process_monitor_launcher_real_time_tests
}  // namespace varnel
