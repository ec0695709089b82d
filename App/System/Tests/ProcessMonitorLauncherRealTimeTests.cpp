/*
 * Checks that ProcessMonitorLauncher::spawn starts its child with nothing blocked even while the
 * caller blocks SIGTERM. It also checks that spawn returns false for a program that does not
 * exist.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "App/System/ProcessMonitorLauncher.h"

namespace varnel {
namespace {

// The application blocks SIGTERM on every thread; the monitor it opens must not inherit that.
TEST(ProcessMonitorLauncherRealTime, SpawnsWithACleanSignalMask) {
    // The process id in the file name keeps runs from different processes apart.
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("varnel-spawn-" + std::to_string(getpid()));
    std::filesystem::remove(out);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    // SIGTERM is blocked only around the spawn, and the previous mask is restored afterwards.
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const bool started =
        ProcessMonitorLauncher::spawn({"/bin/sh", "-c",
                                       "grep '^SigBlk:' /proc/self/status > " + out.string() +
                                           ".part && mv " + out.string() + ".part " + out.string()});
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(started);
    // The loop waits up to 20 s for the file, checking every 20 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    std::filesystem::remove(out);
    // A SigBlk mask of all zeros means the child started with no signal blocked.
    EXPECT_EQ(text.str(), "SigBlk:\t0000000000000000\n");
    EXPECT_FALSE(ProcessMonitorLauncher::spawn({"/nonexistent/varnel-monitor"}));
}

}  // namespace
}  // namespace varnel
