// The program itself, run offscreen: SIGTERM while it runs and during its start-up ends it in order,
// in the application and in the placement probe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

// A deadline of the program's start or end, longer where the tests run beside many others
// (VARNEL_E2E_TIME_SCALE, as for the end-to-end scenarios).
std::chrono::seconds scaled(std::chrono::seconds limit) {
    const char* scale = std::getenv("VARNEL_E2E_TIME_SCALE");
    const long factor = scale != nullptr ? std::strtol(scale, nullptr, 10) : 1;
    return limit * std::max(1L, factor);
}

// The width and height a PNG file's header gives; zero while the file is missing or not yet
// written that far.
std::pair<unsigned, unsigned> pictureSize(const std::string& file) {
    const std::string bytes = contents(file);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    const auto word = [&](std::size_t at) {
        unsigned value = 0;
        for (std::size_t index = at; index < at + 4; ++index)
            value = value << 8 | static_cast<unsigned char>(bytes[index]);
        return value;
    };
    return {word(16), word(20)};
}

// Whether the program's main thread has ended, or its whole process: what is left then is the
// kernel's teardown of its memory, which a sanitizer build's makes seconds long on a loaded machine.
bool mainThreadEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() || line[end + 2] == 'Z' || line[end + 2] == 'X';
}

TEST(Application, AFIFOAtTheSettingsFilesPathIsSetAsideAndHoldsUpNeitherTheStartNorTheEnd) {
    // Nobody opens the FIFO's other end: an open that waits for it would wait for ever.
    const std::string home = scratchFolder();
    const std::filesystem::path file = home + "/com.ostrand.VarnelZuvuz/defaults.json";
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    const std::string errors = home + "/errors.txt";
    const std::string strip = home + "/strip.png";
    const auto started = std::chrono::steady_clock::now();
    // Without the sanitizer's leak check at the exit, which stops every thread for seconds of a
    // loaded machine (the other tests of the program keep it).
    const pid_t pid =
        varnel::testing::spawnProgram(VARNEL_APP_EXECUTABLE, {},
                                      {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + home, "HOME=" + home,
                                       "VARNEL_STRIP_SNAPSHOT=" + strip, "ASAN_OPTIONS=detect_leaks=0"},
                                      errors);
    ASSERT_GT(pid, 0);
    // The strip's picture, saved every 5 s once it is drawn.
    while (pictureSize(strip).first == 0 && std::chrono::steady_clock::now() - started < scaled(30s))
        std::this_thread::sleep_for(20ms);
    const auto [width, height] = pictureSize(strip);
    if (width == 0) {
        const std::string report = varnel::testing::processReport(pid);
        waitFor(pid, 0s);
        FAIL() << "no strip drawn within " << scaled(30s).count() << " s: " << report << "\n"
               << contents(errors);
    }
    EXPECT_GT(height, 0u);
    // Said at the start, before the strip was drawn.
    const std::string said = contents(errors);
    EXPECT_NE(said.find("settings file " + file.string() +
                        " could not be read whole (unreadable: EINVAL (Invalid argument))"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("the damaged file is kept as " + file.string() + ".unreadable"), std::string::npos)
        << said;
    EXPECT_TRUE(std::filesystem::is_fifo(file.string() + ".unreadable"));
    EXPECT_TRUE(std::filesystem::is_regular_file(file));

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    while (!mainThreadEnded(pid) && std::chrono::steady_clock::now() - sent < scaled(5s))
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(mainThreadEnded(pid)) << "still running " << scaled(5s).count()
                                      << " s after SIGTERM: " << varnel::testing::processReport(pid);
    std::string report;
    const int status = waitFor(pid, 60s, &report);
    ASSERT_NE(status, -1) << "still there 60 s after SIGTERM: " << report;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
