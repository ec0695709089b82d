/*
 * Tests the crash restore by starting this same test binary again as a child process. In the
 * child, a static initializer finds a request in the environment, opens either a simulated
 * controller whose state lives in a shared file or a hwmon tree, prepares the restore, sets fans
 * manual and then dies as told. The parent spawns the child with stderr captured and checks three
 * things: the signal it died of, its stderr text, and what reached the fans, which is either the
 * simulated write log or the mode files. Two tests check the restore key slots and the installed
 * handler's flags directly in this process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FanHelper/CrashRestore.h"
#include "FanHelper/SMCClient.h"
#include "FanHelper/Tests/Support/SimulatedFans.h"
#include "Platform/Linux/HwmonFanSMC.h"
#include "Platform/Simulated/SimulatedSMCDevice.h"

// The parent's environment is walked so the child gets a copy of it, with the sanitizer options
// rewritten.
extern char** environ;

namespace varnel {
namespace crash_restore_tests {

// The child side. A test starts this same program again with VARNEL_CRASH_CHILD set to
// "<back end> <path> <how> <fans…>"; the child prepares the restore as the helper does at start,
// puts the listed fans under manual control in that order, and dies the way it was told. It runs
// before main, so nothing of the test framework is involved.

enum class Death { segv, abrt, nullWrite, raise };

// The function is kept out of line and excluded from the sanitizers, and both the pointer and the
// pointee are volatile, so the null store really happens and ends in SIGSEGV.
[[gnu::noinline]] __attribute__((no_sanitize("address", "undefined"))) void writeThroughNull() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// Each branch is meant to reach the restore handler, which re-raises the original signal; the
// breaks and the final _exit only run if the process survives.
[[noreturn]] void die(Death how, int signal) {
    switch (how) {
        case Death::raise:
            ::raise(signal);
            break;
        case Death::segv:
            ::raise(SIGSEGV);
            break;
        case Death::abrt:
            std::abort();
        case Death::nullWrite:
            writeThroughNull();
            break;
    }
    ::_exit(90);  // not reached when the restore re-raised as it must
}

// The request has the form back end, path, death and then fan indices. For example, "smc /tmp/x
// segv 2 0 1" sets F2md, F0md and F1md manual in that order and then raises SIGSEGV.
void runChild(const char* request) {
    std::istringstream words(request);
    std::string backEnd, path, how;
    words >> backEnd >> path >> how;
    std::vector<int> fans;
    for (int fan; words >> fan;)
        fans.push_back(fan);
    // "segv", "abrt", "null", or "raise<N>" for signal N.
    const Death death = how == "segv"              ? Death::segv
                        : how == "abrt"            ? Death::abrt
                        : how.starts_with("raise") ? Death::raise
                                                   : Death::nullWrite;
    // For "raise7", atoi reads the text after the five letters of "raise" and gives 7. Any
    // unrecognized word, "null" included, selects the null write.
    const int signal = death == Death::raise ? std::atoi(how.c_str() + 5) : 0;

    std::shared_ptr<SimulatedSMCDevice> device;
    std::unique_ptr<FanSMC> smc;
    if (backEnd == "smc") {
        device = std::make_shared<SimulatedSMCDevice>(test::threeFanTable());
        // The device writes through the shared file so the parent can read the write log once the
        // child is gone. The distinct exit codes 91…95 show which setup step failed.
        if (!device->shareThrough(path)) ::_exit(91);
        std::unique_ptr<SMCClient> client = SMCClient::open(device);
        if (!client) ::_exit(92);
        // 0 is the automatic value the restore writes back to each manual mode key.
        prepareCrashRestore(*client, 0);
        smc = std::move(client);
    } else {
        smc = HwmonFanSMC::make(path);
        if (!smc) ::_exit(93);
        const std::vector<FanModeFile> files = smc->modeFiles();
        // Every mode file must be registered for the restore, or the child exits with 94.
        if (prepareCrashRestore(files) != files.size()) ::_exit(94);
    }
    installCrashHandler();

    std::vector<int> manual;
    for (const int fan : fans) {
        // The manual write of 1 goes through the same FanSMC write path the helper uses, so on the
        // simulated device it is logged before any restore write.
        if (smc->write(*fanKey(fan, "md"), 1, SMCBytes{1}) != SMCWriteOutcome::accepted()) ::_exit(95);
        manual.push_back(fan);
        // The restore list is updated after each fan, so at any moment it holds exactly the fans
        // made manual so far.
        updateCrashRestore(CrashRestoreProcedure{"md", 0}, manual);
    }
    die(death, signal);
}

// This runs during static initialization, before main and the test framework. In the parent the
// variable is unset and nothing happens; in the child, runChild ends the process through die or an
// _exit.
[[maybe_unused]] const bool childRan = [] {
    if (const char* request = std::getenv("VARNEL_CRASH_CHILD")) runChild(request);
    return false;
}();

// The test side.

struct ChildEnd {
    int signal = 0;  // 0 when it exited
    // The exit status, or -1 when the child was killed by a signal.
    int status = 0;
    std::string standardError;
};

/// Runs this program as a crash child and waits for it. Under AddressSanitizer the child leaves
/// SIGSEGV and SIGABRT to the program's own handler.
ChildEnd runCrashChild(const std::string& request) {
    // The child's stderr goes to a temporary file that is read back after waitpid, so the crash
    // message can be compared exactly.
    char errorPath[] = "/tmp/varnel-crash-stderr-XXXXXX";
    const int errorFile = ::mkstemp(errorPath);
    EXPECT_GE(errorFile, 0);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        // Any existing ASAN_OPTIONS entry is dropped here and added again below with the caller's
        // options kept in front.
        if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) != 0) environment.emplace_back(*entry);
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                          "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0");
    environment.push_back("VARNEL_CRASH_CHILD=" + request);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdout is discarded so that only the stderr file is inspected.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorFile, STDERR_FILENO);
    // /proc/self/exe runs the current test binary again, and its static initializer then finds
    // VARNEL_CRASH_CHILD set.
    char program[] = "/proc/self/exe";
    char* argv[] = {program, nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);

    int status = 0;
    ::waitpid(child, &status, 0);
    ChildEnd end;
    // Exactly one of signal and status is meaningful: a killed child has status -1, and a child
    // that exited has signal 0.
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(errorFile);
    std::ifstream text(errorPath, std::ios::binary);
    end.standardError.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
    ::unlink(errorPath);
    return end;
}

struct DeathCase {
    const char* how;
    int signal;
};
// "null" also ends in SIGSEGV, because it is a real memory fault rather than a raised signal.
const DeathCase deaths[] = {{"segv", SIGSEGV}, {"abrt", SIGABRT}, {"null", SIGSEGV}};

// Each case starts from all eight slots filled, so a case expecting fewer keys also proves that
// the update clears slots it no longer uses and leaves them 0. For example, fans {10, 3} keep only
// F3md, because 10 has no one-digit key.
TEST(CrashRestoreTests, SlotsHoldTheSortedModeKeysOfUpToEightFans) {
    struct Case {
        const char* name;
        std::optional<CrashRestoreProcedure> procedure;
        std::vector<int> fans;
        std::vector<const char*> keys;
    };
    const Case cases[] = {
        {"sorted", CrashRestoreProcedure{"md", 0}, {2, 0, 1}, {"F0md", "F1md", "F2md"}},
        {"index above 9 skipped", CrashRestoreProcedure{"md", 0}, {10, 3}, {"F3md"}},
        {"first eight",
         CrashRestoreProcedure{"md", 0},
         {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
         {"F0md", "F1md", "F2md", "F3md", "F4md", "F5md", "F6md", "F7md"}},
        {"one-byte suffix", CrashRestoreProcedure{"m", 0}, {0}, {}},
        {"unprintable suffix", CrashRestoreProcedure{"m\x7F", 0}, {0}, {}},
        {"no procedure", std::nullopt, {0, 1}, {}},
    };
    for (const Case& c : cases) {
        updateCrashRestore(CrashRestoreProcedure{"md", 0}, std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7});
        updateCrashRestore(c.procedure, c.fans);
        std::array<std::uint32_t, crashRestoreSlots> expected{};
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            expected[i] = SMCKey::fromText(c.keys[i])->code;
        EXPECT_EQ(crashRestoreKeys(), expected) << c.name;
    }
    // Clearing the slots keeps this test's fans out of the rest of the process.
    updateCrashRestore(std::nullopt, {});
}

TEST(CrashRestoreTests, HandlerRunsOnceWithAnEmptyMaskForEachFatalSignal) {
    installCrashHandler();
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT, SIGFPE}) {
        struct sigaction action {};
        ASSERT_EQ(::sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, &writeAutomaticOnCrash) << signal;
        // The C library adds its own flag for the return trampoline (the kernel's SA_RESTORER).
        constexpr int restorer = 0x04000000;
        // SA_RESETHAND makes the handler run once and then restores the default action, so the
        // re-raised signal ends the process.
        EXPECT_EQ(action.sa_flags & ~restorer, SA_RESETHAND) << signal;
        // An empty mask blocks no other signal while the handler writes.
        for (int other = 1; other < NSIG; ++other)
            EXPECT_EQ(sigismember(&action.sa_mask, other), 0) << signal << ' ' << other;
        // Back to the default, so a fault of this test program is reported as usual.
        ::signal(signal, SIG_DFL);
    }
}

class SimulatedCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path is unique to the test, shared by every child the test starts, and removed in
        // TearDown.
        char path[] = "/tmp/varnel-crash-smc-XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path_ = path;
    }
    void TearDown() override { ::unlink(path_.c_str()); }

    // The child's state file is mapped after the child has died, and its recorded write log is
    // returned.
    std::vector<SimulatedSMCDevice::WriteRecord> writes() const {
        std::unique_ptr<SimulatedSMCSharedFile> file = SimulatedSMCSharedFile::map(path_, false);
        EXPECT_TRUE(file);
        return file ? file->writes() : std::vector<SimulatedSMCDevice::WriteRecord>{};
    }

    std::string path_;
};

// The expected log shows the three manual writes in the order the request gave, 2, 0 and 1,
// followed by the restore writes of 0 in key order F0md, F1md, F2md.
TEST_F(SimulatedCrashTest, ACrashWritesAutomaticToEachManualFanInKeyOrderThenDiesOfTheSameSignal) {
    for (const DeathCase& death : deaths) {
        const ChildEnd end = runCrashChild(std::string("smc ") + path_ + " " + death.how + " 2 0 1");
        EXPECT_EQ(end.signal, death.signal) << death.how << " exit " << end.status;
        EXPECT_EQ(end.standardError, crashMessage) << death.how;

        std::vector<std::pair<std::string, std::uint8_t>> modes;
        for (const SimulatedSMCDevice::WriteRecord& write : writes()) {
            EXPECT_EQ(write.size, 1u);
            modes.emplace_back(write.key.description(), write.bytes[0]);
        }
        const std::vector<std::pair<std::string, std::uint8_t>> expected{
            {"F2md", 1}, {"F0md", 1}, {"F1md", 1}, {"F0md", 0}, {"F1md", 0}, {"F2md", 0}};
        EXPECT_EQ(modes, expected) << death.how;
    }
}

// Fan 1 alone gives exactly two writes: its manual 1, then the restore's 0 to F1md.
TEST_F(SimulatedCrashTest, EveryFatalSignalRestoresAndDiesOfItself) {
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT, SIGFPE}) {
        const ChildEnd end = runCrashChild("smc " + path_ + " raise" + std::to_string(signal) + " 1");
        EXPECT_EQ(end.signal, signal) << "exit " << end.status;
        EXPECT_EQ(end.standardError, crashMessage) << signal;
        const std::vector<SimulatedSMCDevice::WriteRecord> log = writes();
        ASSERT_EQ(log.size(), 2u) << signal;
        EXPECT_EQ(log[1].key, smcKey("F1md"));
        EXPECT_EQ(log[1].bytes, SMCBytes{0});
    }
    // Death by a signal outside the six (SIGKILL, say) leaves the fans as they are.
    const ChildEnd end = runCrashChild("smc " + path_ + " raise" + std::to_string(SIGKILL) + " 1");
    EXPECT_EQ(end.signal, SIGKILL);
    EXPECT_EQ(end.standardError, "");
    EXPECT_EQ(writes().size(), 1u);
}

// Without a fan request the restore list stays empty: the handler prints its message but writes
// nothing.
TEST_F(SimulatedCrashTest, ACrashWithNoFanEverManualWritesOnlyTheMessage) {
    for (const DeathCase& death : deaths) {
        const ChildEnd end = runCrashChild(std::string("smc ") + path_ + " " + death.how);
        EXPECT_EQ(end.signal, death.signal) << death.how;
        EXPECT_EQ(end.standardError, crashMessage) << death.how;
        EXPECT_TRUE(writes().empty()) << death.how;
    }
}

/// A board with three fans driven by rpm target and pwm<N>_enable, whose automatic modes were
/// 2, 5 and 2 at start.
class HwmonCrashTest : public ::testing::Test {
protected:
    // The fake sysfs tree has a device folder, a class link to it, and three fans whose enable
    // files start at 2, 5 and 2.
    void SetUp() override {
        char path[] = "/tmp/varnel-crash-hwmon-XXXXXX";
        ASSERT_TRUE(::mkdtemp(path));
        root_ = path;
        const std::filesystem::path device = root_ / "sys/devices/platform/it87.2624/hwmon/hwmon2";
        std::filesystem::create_directories(device);
        std::filesystem::create_directories(root_ / "sys/class/hwmon");
        std::filesystem::create_directory_symlink("../../devices/platform/it87.2624/hwmon/hwmon2",
                                                  root_ / "sys/class/hwmon/hwmon2");
        write(device / "name", "it87\n");
        for (int n = 1; n <= 3; ++n) {
            const std::string fan = "fan" + std::to_string(n);
            write(device / (fan + "_input"), "1500\n");
            write(device / (fan + "_target"), "1500\n");
            write(device / ("pwm" + std::to_string(n) + "_enable"), n == 2 ? "5\n" : "2\n");
        }
        device_ = device;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    static void write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }
    std::string mode(int n) const {
        std::ifstream file(device_ / ("pwm" + std::to_string(n) + "_enable"));
        std::string text;
        std::getline(file, text);
        return text;
    }

    std::filesystem::path root_;
    std::filesystem::path device_;
};

// The child sets all three fans manual; after each death, each mode file again holds the text it
// had at start.
TEST_F(HwmonCrashTest, ACrashWritesTheAutomaticTextToEachManualFansModeFile) {
    for (const DeathCase& death : deaths) {
        const ChildEnd end = runCrashChild("hwmon " + root_.string() + " " + death.how + " 2 0 1");
        EXPECT_EQ(end.signal, death.signal) << death.how << " exit " << end.status;
        EXPECT_EQ(end.standardError, crashMessage) << death.how;
        EXPECT_EQ(mode(1), "2") << death.how;
        EXPECT_EQ(mode(2), "5") << death.how;
        EXPECT_EQ(mode(3), "2") << death.how;
    }
    // With no fan ever manual, the files are not written: a mode set by hand stays.
    write(device_ / "pwm1_enable", "1\n");
    const ChildEnd end = runCrashChild("hwmon " + root_.string() + " segv");
    EXPECT_EQ(end.signal, SIGSEGV);
    EXPECT_EQ(end.standardError, crashMessage);
    EXPECT_EQ(mode(1), "1");
}

}  // namespace crash_restore_tests
}  // namespace varnel
