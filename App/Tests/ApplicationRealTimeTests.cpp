// The program itself, run offscreen: SIGTERM while it runs and during its start-up ends it in order,
// in the application and in the placement probe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "App/AppBundle.h"
#include "App/TestSupport/SpawnProgram.h"

namespace application_real_time_tests {

using namespace std::chrono_literals;

// Starts the application offscreen with its own config folder; returns the pid.
pid_t startApplication(const std::string& configHome) {
    return varnel::testing::spawnProgram(
        VARNEL_APP_EXECUTABLE, {},
        {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + configHome, "HOME=" + configHome});
}

// Waits at most `limit` for the child; its wait status, or -1 when it is still running (then
// killed). `report`, when given, says what it was doing then.
int waitFor(pid_t pid, std::chrono::seconds limit, std::string* report = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(20ms);
    }
    if (report != nullptr) *report = varnel::testing::processReport(pid);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Waits at most `limit` for the process to block SIGTERM, as the kernel's account of its main
// thread's signal mask says (/proc/<pid>/status, SigBlk): from then on SIGTERM waits for its event
// loop, however long a loaded machine makes its start-up.
bool waitUntilSIGTERMBlocked(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream status(path);
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) != 0) continue;
            const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            if ((mask >> (SIGTERM - 1)) & 1) return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string scratchFolder() {
    char pattern[] = "/tmp/varnel-app-XXXXXX";
    const char* folder = mkdtemp(pattern);
    return folder != nullptr ? folder : "/tmp";
}

TEST(Application, SIGTERMWhileRunningExitsInOrder) {
    const pid_t pid = startApplication(scratchFolder());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitUntilSIGTERMBlocked(pid, 60s)) << "SIGTERM not blocked within 60 s";
    std::this_thread::sleep_for(1s);  // well into its run
    const double before = varnel::testing::processorSeconds(pid);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // SIGTERM is taken by the event loop once the start-up has run, which two busy processors
    // running a dozen tests beside it have made last more than 60 s.
    std::string report;
    const int status = waitFor(pid, 120s, &report);
    // A program still starting up uses the processor all along; one that let SIGTERM pass waits.
    ASSERT_NE(status, -1) << "still running 120 s after SIGTERM, which came after " << before
                          << " s of processor time: " << report;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Application, SIGTERMDuringStartUpExitsInOrder) {
    // Sent at several points of the start-up, the earliest before the event loop can exist.
    for (auto delay : {0ms, 5ms, 30ms, 150ms}) {
        const pid_t pid = startApplication(scratchFolder());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(delay);
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        const int status = waitFor(pid, 120s);
        ASSERT_NE(status, -1) << "still running after SIGTERM at " << delay.count() << " ms";
        // A signal before main blocked it takes the default action; after that, an orderly exit.
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGTERM) << delay.count() << " ms";
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0) << delay.count() << " ms";
        }
    }
}

// The whole of a file written so far.
std::string contents(const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(BarProbe, SIGTERMEndsAWaitingScenarioPromptlyAndInOrder) {
    // The foreign scenario holds its item for 25 s after its first line; its own time-out is 30 s.
    const std::string home = scratchFolder();
    const std::string output = home + "/probe.out";
    const pid_t pid = varnel::testing::spawnProgram(
        VARNEL_APP_EXECUTABLE, {"-barProbe", "foreign", "-barProbePrefix", "VarnelProbeTerm"},
        {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + home, "HOME=" + home}, home + "/probe.err",
        output);
    ASSERT_GT(pid, 0);
    // A busy machine may take a while to start the program; what is timed is the end after SIGTERM.
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (contents(output).find('\n') == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(contents(output), "{\"foreign\":true}\n") << "no first line within 120 s";
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const int status = waitFor(pid, 10s);
    ASSERT_NE(status, -1) << "still running 10 s after SIGTERM";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 10s);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // The application's status for a termination, and no time-out line.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(contents(output), "{\"foreign\":true}\n");
}

TEST(Application, TheBuildShipsThePackageRecordBesideTheProgram) {
    const std::filesystem::path file =
        std::filesystem::path(VARNEL_APP_EXECUTABLE).parent_path() / "Info.json";
    ASSERT_TRUE(std::filesystem::exists(file));
    varnel::DiagnosticsRecorder recorder;
    const varnel::AppBundle bundle = varnel::AppBundle::load(file, recorder.diagnostics());
    EXPECT_TRUE(recorder.lines().empty());
    EXPECT_EQ(bundle.identifier, "com.ostrand.VarnelZuvuz");
    EXPECT_FALSE(bundle.shortVersion.empty());
    EXPECT_FALSE(bundle.hasUsableUpdateFeed());
}

}  // namespace application_real_time_tests
