// The return of the fans to automatic after the fan helper is killed, as varnel-services runs it
// (real root processes in a temporary folder, the helper on a copy of the it87 board's sysfs tree):
// no other local user can hold it up, and a restore that could not write is tried again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Service/Supervisor/Tests/Support/SupervisedHelper.h"

namespace varnel {
namespace fan_restore_real_time_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HelperBackend;
using testing::SupervisedHelper;

constexpr uid_t nobody = 65534;
constexpr const char* startRestore = "<6>every fan automatic (start)";

// Run as another user: opens everything it can under the given paths (folders and files, through
// symbolic links), takes an exclusive flock on each and holds them all; says how many on standard
// error, and whether the helper's lock file was among them.
constexpr const char* holdEverything = R"(
import fcntl, os, sys, time
held, lock = [], sys.argv[1]
def hold(name):
    try:
        fd = os.open(name, os.O_RDONLY | os.O_NONBLOCK)
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        held.append(fd)
        return True
    except OSError:
        return False
for top in sys.argv[1:]:
    hold(top)
    for folder, folders, files in os.walk(top):
        for name in folders + files:
            hold(os.path.join(folder, name))
sys.stderr.write("holding %d, the lock %s\n" % (len(held), "held" if hold(lock) else "refused"))
sys.stderr.flush()
time.sleep(60)
)";

std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

/// Whether this process holds CAP_SYS_RESOURCE, which lowering an oom_score_adj needs.
bool mayLowerOOMScores() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("CapEff:")) return (std::stoull(line.substr(7), nullptr, 16) >> 24 & 1) != 0;
    return false;
}

/// The supervisor over the helper on the it87 board, one helper started and done with its start.
class It87World {
public:
    It87World() : helper(true, HelperBackend::it87) {
        client_ = testing::connectTo(helper.socket());
        EXPECT_GE(client_, 0);
        // The supervisor's restore at its start, then the helper's own at its start.
        EXPECT_TRUE(SupervisedHelper::eventually(
            [&] { return !helper.helperPids().empty() && logCount(startRestore, true) == 2; }));
    }
    ~It87World() { ::close(client_); }

    std::string attribute(const std::string& name) const {
        return firstLine(helper.path(std::string(testing::it87Hwmon) + name));
    }
    /// Fan 0 to 3000 rpm under manual control, as a helper driving it leaves it.
    void setFanManual() const {
        std::ofstream(helper.path(std::string(testing::it87Hwmon) + "fan2_target")) << "3000\n";
        std::ofstream(helper.path(std::string(testing::it87Hwmon) + "pwm2_enable")) << "1\n";
    }
    /// How many of the helper's log lines contain `text`, or are `text` when `exactly`.
    int logCount(const std::string& text, bool exactly = false) const {
        std::ifstream file(helper.path("helper.log"));
        int count = 0;
        for (std::string line; std::getline(file, line);)
            count += (exactly ? line == text : line.find(text) != std::string::npos) ? 1 : 0;
        return count;
    }
    bool logHas(const std::string& text) const { return logCount(text) > 0; }
    pid_t helperPid() const {
        const auto pids = helper.helperPids();
        return pids.empty() ? -1 : pids.back();
    }

    SupervisedHelper helper;

private:
    int client_ = -1;
};

/// Waits until fan 0 is automatic again, at most 5 s; how long that took.
std::chrono::milliseconds untilAutomatic(const It87World& world) {
    const auto start = std::chrono::steady_clock::now();
    while (world.attribute("pwm2_enable") != "2" && std::chrono::steady_clock::now() - start < 5s)
        std::this_thread::sleep_for(5ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(FanRestoreRealTimeTests, NoOtherUsersLocksKeepAKilledHelpersFanManual) {
    It87World world;
    const pid_t helper = world.helperPid();
    ASSERT_GT(helper, 0);
    // Started as its unit starts it: the last process the OOM killer takes (where the supervisor
    // may lower the score; elsewhere the helper's log says it could not).
    if (mayLowerOOMScores())
        EXPECT_EQ(firstLine("/proc/" + std::to_string(helper) + "/oom_score_adj"), "-900");
    else
        EXPECT_TRUE(world.logHas("<4>oom_score_adj -900 could not be set"));

    const int holderLog =
        ::open(world.helper.path("holder.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const pid_t holder = testing::spawnWithStandardError(
        "/usr/bin/setpriv",
        {"--reuid=" + std::to_string(nobody), "--regid=" + std::to_string(nobody), "--clear-groups",
         "/usr/bin/python3", "-c", holdEverything, world.helper.path("run/helper.lock"),
         world.helper.path(""), "/run/varnel"},
        holderLog);
    ::close(holderLog);
    ASSERT_TRUE(
        SupervisedHelper::eventually([&] { return !firstLine(world.helper.path("holder.log")).empty(); }));
    const std::string held = firstLine(world.helper.path("holder.log"));
    EXPECT_TRUE(held.ends_with("the lock refused")) << held;
    std::cout << "uid " << nobody << ": " << held << "\n";

    world.setFanManual();
    ::kill(helper, SIGKILL);
    const auto took = untilAutomatic(world);
    EXPECT_EQ(world.attribute("pwm2_enable"), "2");
    EXPECT_LT(took, 1s);
    std::cout << "fan automatic " << took.count() << " ms after kill -9\n";
    RecordProperty("automatic_after_ms", static_cast<int>(took.count()));
    ::kill(holder, SIGKILL);
    testing::waitFor(holder);
}

TEST(FanRestoreRealTimeTests, ARestoreThatCouldNotWriteIsTriedAgain) {
    It87World world;
    const pid_t helper = world.helperPid();
    ASSERT_GT(helper, 0);
    world.setFanManual();
    // The mode file read-only, as a driver that refuses the write: the restore after the kill
    // finds the fan manual and cannot put it back.
    const std::string mode = world.helper.path(std::string(testing::it87Hwmon) + "pwm2_enable");
    if (::mount(mode.c_str(), mode.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount: " << std::strerror(errno);
    const std::unique_ptr<const std::string, void (*)(const std::string*)> mounted(
        &mode, [](const std::string* path) { ::umount2(path->c_str(), MNT_DETACH); });
    ASSERT_EQ(::mount(nullptr, mode.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    ::kill(helper, SIGKILL);
    EXPECT_TRUE(SupervisedHelper::eventually([&] { return world.logHas("NOT verified"); }));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(world.attribute("pwm2_enable"), "1");
    // Detached: the restore keeps the files it opened; its next attempt opens them afresh.
    ASSERT_EQ(::umount2(mode.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    // Tried again within the longest pause (2 s) of the unmount.
    const auto took = untilAutomatic(world);
    EXPECT_EQ(world.attribute("pwm2_enable"), "2");
    EXPECT_LT(took, 2500ms);
    std::cout << "fan automatic " << took.count() << " ms after the write could succeed\n";
    // The failures of the retries are not logged again; the success that ends them is.
    EXPECT_TRUE(SupervisedHelper::eventually([&] { return world.logCount(startRestore, true) == 3; }));
    EXPECT_EQ(world.logCount("NOT verified"), 1);
}

}  // namespace fan_restore_real_time_tests
}  // namespace varnel
