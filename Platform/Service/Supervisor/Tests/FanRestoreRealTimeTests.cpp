// The return of the fans to automatic after the fan helper is killed, as varnel-services runs it
// (real root processes in a temporary folder, the helper on a copy of the it87 board's sysfs tree):
// no other local user can hold it up, nor the supervisor and root's command line, nor a login
// manager that does not answer, and a restore that could not write is tried again.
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
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "FanHelper/Tests/Support/FakeLogind.h"
#include "Foundation/MessageFrames.h"
#include "Foundation/RunLoop.h"
#include "Platform/Service/ConsoleUser.h"
#include "Platform/Service/SleepWatcher.h"
#include "Platform/Service/Supervisor/ServiceControlRequest.h"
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
// symbolic links), takes an exclusive flock on each and holds them all; says on standard error, in
// one JSON line, how many, and which of the files named in the first argument (':' between them)
// it holds.
constexpr const char* holdEverything = R"(
import fcntl, json, os, sys, time
held, named = {}, sys.argv[1].split(":")
def hold(name):
    try:
        fd = os.open(name, os.O_RDONLY | os.O_NONBLOCK)
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        held[os.path.normpath(name)] = fd
    except OSError:
        pass
for top in sys.argv[2:]:
    hold(top)
    for folder, folders, files in os.walk(top):
        for name in folders + files:
            hold(os.path.join(folder, name))
for name in named:
    hold(name)
sys.stderr.write(json.dumps({"holding": len(held), "held": [os.path.normpath(n) in held for n in named]}) + "\n")
sys.stderr.flush()
time.sleep(120)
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
    explicit It87World(bool openRegistryFolder = false)
        : helper(true, HelperBackend::it87, openRegistryFolder) {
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

/// Another user's process that holds every file and folder it can open under `tops`, until it
/// goes; what it said it holds, and of `named`, which.
class Holder {
public:
    Holder(uid_t uid, const It87World& world, const std::vector<std::string>& named,
           const std::vector<std::string>& tops) {
        std::string joined;
        for (const auto& name : named)
            joined += (joined.empty() ? "" : ":") + name;
        std::vector<std::string> arguments = {"--reuid=" + std::to_string(uid),
                                              "--regid=" + std::to_string(uid),
                                              "--clear-groups",
                                              "/usr/bin/python3",
                                              "-c",
                                              holdEverything,
                                              joined};
        arguments.insert(arguments.end(), tops.begin(), tops.end());
        const auto log = world.helper.path("holder.log");
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        pid_ = testing::spawnWithStandardError("/usr/bin/setpriv", arguments, fd);
        ::close(fd);
        EXPECT_TRUE(SupervisedHelper::eventually([&] { return !firstLine(log).empty(); }));
        said = nlohmann::json::parse(firstLine(log), nullptr, false);
        std::cout << "uid " << uid << ": " << said.dump() << "\n";
    }
    ~Holder() {
        ::kill(pid_, SIGKILL);
        testing::waitFor(pid_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    nlohmann::json said;

private:
    pid_t pid_ = -1;
};

TEST(FanRestoreRealTimeTests, NoOtherUsersLocksHoldUpTheSupervisorItsCommandsOrTheRestore) {
    constexpr uid_t consoleUid = 4242;
    testing::TemporaryFolder bus;
    test::FakeLogind logind(bus.path(), consoleUid);
    ASSERT_TRUE(logind.ready());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", logind.address().c_str(), 1);
    // The registry's folder as earlier installs left it, which every account may open.
    It87World world(true);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const pid_t helper = world.helperPid();
    ASSERT_GT(helper, 0);
    // Started as its unit starts it: the last process the OOM killer takes (where the supervisor
    // may lower the score; elsewhere the helper's log says it could not).
    if (mayLowerOOMScores())
        EXPECT_EQ(firstLine("/proc/" + std::to_string(helper) + "/oom_score_adj"), "-900");
    else
        EXPECT_TRUE(world.logHas("<4>oom_score_adj -900 could not be set"));

    // Everything of the supervisor's world it can open: its configuration's folder, which holds
    // the registry's folder, the sockets' folder and the copy of the sysfs tree; /run/varnel. Not
    // the two locks, which are root's alone.
    const auto& h = world.helper;
    const Holder holder(
        nobody, world,
        {h.path("run/helper.lock"), h.path("state/services.json.lock"), h.path("state"),
         h.path("services.json"), h.path("run"), h.path(std::string(testing::it87Hwmon) + "pwm2_enable")},
        {h.path(""), "/run/varnel"});
    EXPECT_EQ(holder.said["held"], nlohmann::json({false, false, true, true, true, true}));

    const auto request = [](ServiceControlCommand command) {
        return messageFrame(ServiceControlRequest{command, testing::fanService}.toMessage()).value();
    };
    const auto reply = [](const MessageTree& tree) { return messageFrame(tree).value(); };
    // Each case's time, and whether it came as it should. One held up by another user's lock would
    // wait for it for good, or give up after its second and fail; a process of this build beside
    // busy processors takes up to a few seconds to start, answer and end.
    const auto report = [&](const std::string& what, const testing::Timed& timed, int status,
                            std::chrono::milliseconds limit = 5s) {
        EXPECT_EQ(timed.status, status) << what << ": " << timed.output;
        EXPECT_LT(timed.took, limit) << what;
        std::cout << what << ": " << timed.took.count() << " ms\n";
    };
    const auto console = [&](const std::string& what, ServiceControlCommand command,
                             const MessageTree& answer) {
        const auto asked = std::chrono::steady_clock::now();
        const pid_t client =
            testing::exchangeAs(h.controlSocket(), consoleUid, {{request(command), reply(answer)}});
        report("console user: " + what, testing::waitWithin(client, asked, 10s), 0);
    };
    const auto root = [&](const std::string& verb, const std::string& printed = "") {
        const auto timed = h.timedCommand(verb, testing::fanService, 10s);
        report("root: " + verb, timed, 0);
        EXPECT_EQ(timed.output, printed) << verb;
    };

    // The helper drives fan 0 manually and is killed.
    world.setFanManual();
    ::kill(helper, SIGKILL);
    const auto took = untilAutomatic(world);
    EXPECT_EQ(world.attribute("pwm2_enable"), "2");
    // Held up by another user's lock, the restore would wait for good; beside busy processors its
    // start takes up to a second and a half.
    EXPECT_LT(took, 5s);
    std::cout << "fan automatic " << took.count() << " ms after kill -9\n";
    RecordProperty("automatic_after_ms", static_cast<int>(took.count()));
    // Its restore over (the one at the supervisor's start, and this one), the answers below are the
    // supervisor's own: none waits for a helper process to end or to start.
    ASSERT_TRUE(SupervisedHelper::eventually([&] {
        std::ifstream log(h.path("supervisor.log"));
        int ended = 0;
        for (std::string line; std::getline(log, line);)
            ended += line.ends_with("after-end command ended: exited(code: 0)") ? 1 : 0;
        return ended == 2;
    }));

    console("off", ServiceControlCommand::unregister, serviceOkReply());
    console("on", ServiceControlCommand::register_, serviceOkReply());
    root("status", "requested\n");
    root("deny");
    root("status", "denied\n");
    console("on, refused", ServiceControlCommand::register_,
            serviceErrorReply(ServiceControlError::deniedByRoot));
    root("approve");
    console("status", ServiceControlCommand::status, serviceStatusReply(ServiceStatus::enabled));
    report("SIGTERM to the supervisor", world.helper.terminate(10s), 0);
}

TEST(FanRestoreRealTimeTests, AHelperStartingWhileTheLoginManagerIsSilentGoesOnWithoutItsInhibitor) {
    testing::TemporaryFolder bus;
    test::FakeLogind logind(bus.path(), 0);
    ASSERT_TRUE(logind.ready());
    logind.freeze();
    setenv("DBUS_SYSTEM_BUS_ADDRESS", logind.address().c_str(), 1);
    RunLoop loop;
    const auto begun = std::chrono::steady_clock::now();
    {
        SleepWatcher watcher(loop, [] {});
    }
    const auto took = std::chrono::steady_clock::now() - begun;
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // sd-bus's own limit would be 25 s.
    EXPECT_LT(took, 5s);
    std::cout << "the helper's sleep watch gave up on logind after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    logind.thaw();
}

TEST(FanRestoreRealTimeTests, ASilentLoginManagerHoldsUpNeitherTheRestoreNorRootNorTheEnd) {
    constexpr uid_t consoleUid = 4242;
    testing::TemporaryFolder bus;
    test::FakeLogind logind(bus.path(), consoleUid);
    ASSERT_TRUE(logind.ready());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", logind.address().c_str(), 1);
    It87World world;
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const pid_t helper = world.helperPid();
    ASSERT_GT(helper, 0);
    const auto& h = world.helper;
    const auto request = [](ServiceControlCommand command) {
        return messageFrame(ServiceControlRequest{command, testing::fanService}.toMessage()).value();
    };
    const auto reply = [](const MessageTree& tree) { return messageFrame(tree).value(); };

    // The helper past its own call to logind (its sleep inhibitor), which would hold its start up.
    ASSERT_TRUE(SupervisedHelper::eventually([&] { return logind.inhibitors() >= 1; }));
    // A change at the console drops what the supervisor kept of logind's answers; then logind stops
    // answering, and the console user switches the helper off: the supervisor has to ask.
    logind.switchUser(consoleUid);
    logind.freeze();
    const auto asked = std::chrono::steady_clock::now();
    const pid_t console =
        testing::exchangeAs(h.controlSocket(), consoleUid,
                            {{request(ServiceControlCommand::unregister),
                              reply(serviceErrorReply(ServiceControlError::consoleUnanswered))}});
    std::this_thread::sleep_for(100ms);

    // Meanwhile the helper, driving fan 0, is killed.
    world.setFanManual();
    ::kill(helper, SIGKILL);
    const auto took = untilAutomatic(world);
    EXPECT_EQ(world.attribute("pwm2_enable"), "2");
    // Behind a question to logind it would wait for sd-bus's 25 s; beside busy processors its start
    // takes up to a second and a half.
    EXPECT_LT(took, 5s);
    std::cout << "fan automatic " << took.count() << " ms after kill -9, logind silent\n";
    // Root's status, on the control socket and on the command line.
    const auto statusAsked = std::chrono::steady_clock::now();
    const auto rootStatus = testing::waitWithin(
        testing::exchangeAs(
            h.controlSocket(), 0,
            {{request(ServiceControlCommand::status), reply(serviceStatusReply(ServiceStatus::enabled))}}),
        statusAsked, 10s);
    EXPECT_EQ(rootStatus.status, 0);
    EXPECT_LT(rootStatus.took, 5s);
    std::cout << "root's status on the control socket: " << rootStatus.took.count() << " ms\n";
    const auto rootCommand = h.timedCommand("status", testing::fanService, 10s);
    EXPECT_EQ(rootCommand.status, 0);
    EXPECT_EQ(rootCommand.output, "enabled\n");
    EXPECT_LT(rootCommand.took, 5s);
    std::cout << "root's status on the command line: " << rootCommand.took.count() << " ms\n";

    // The console user is answered within the patience for logind, and told that logind did not
    // answer, not that it is not at the console; nothing changed.
    const auto answered = testing::waitWithin(console, asked, 15s);
    EXPECT_EQ(answered.status, 0) << "another answer than consoleUnanswered";
    // The patience, and a loaded machine's start of the process that asked (up to 5 s beside busy
    // processors): never logind's 25 s.
    EXPECT_LT(answered.took, ConsoleWatch::patience + 9s);
    std::cout << "console user answered after " << answered.took.count() << " ms\n";
    const auto logged = [&](const std::string& text) {
        std::ifstream log(h.path("supervisor.log"));
        int count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    };
    EXPECT_EQ(logged("unregister from uid 4242, pid " + std::to_string(console) +
                     " not made: the login manager did not answer"),
              1);
    EXPECT_EQ(logged("not the user at the console"), 0);
    EXPECT_EQ(h.timedCommand("status", testing::fanService, 10s).output, "enabled\n");

    // SIGTERM while another question is out.
    ASSERT_TRUE(SupervisedHelper::eventually(
        [&] { return logged("after-end command ended: exited(code: 0)") == 2; }));
    const pid_t again =
        testing::exchangeAs(h.controlSocket(), consoleUid,
                            {{request(ServiceControlCommand::register_), reply(serviceOkReply())}});
    std::this_thread::sleep_for(100ms);
    const auto ended = world.helper.terminate(10s);
    EXPECT_EQ(ended.status, 0);
    EXPECT_LT(ended.took, 5s);
    std::cout << "supervisor ended " << ended.took.count() << " ms after SIGTERM, a question out\n";
    testing::waitFor(again);
    logind.thaw();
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
