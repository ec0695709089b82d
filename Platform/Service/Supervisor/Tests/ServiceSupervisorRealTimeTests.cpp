// varnel-services as a real root process in a temporary folder, supervising VarnelHelper on the
// simulated controller, whose values live in a state file these tests read and change. This test
// program is the application, for the supervisor's control socket and for the helper.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FanHelper/Tests/Support/FakeLogind.h"
#include "FanHelperProtocol/FanHelperProtocol.h"
#include "FanHelperProtocol/FanHelperReply.h"
#include "FanHelperProtocol/FanHelperRequest.h"
#include "Foundation/MessageFrames.h"
#include "Platform/Service/Supervisor/ServiceControlRequest.h"
#include "Platform/Service/Supervisor/ServiceRegistry.h"
#include "Platform/Service/Supervisor/Tests/Support/SupervisedHelper.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"
#include "Platform/Simulated/SimulatedSMCDevice.h"

namespace varnel {
namespace service_supervisor_real_time_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* fanService = "com.ostrand.VarnelZuvuz.helper";

Bytes frameOf(const MessageTree& tree) { return messageFrame(tree).value(); }

/// Whether `condition` held within `limit`, looked at every 10 ms.
bool within(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

/// A framed connection of this program to a socket.
class Connection {
public:
    explicit Connection(const std::string& path) : fd_(testing::connectTo(path)) {}
    ~Connection() {
        if (fd_ >= 0) close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const Bytes& bytes) const {
        return fd_ >= 0 &&
               ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    /// The next tree, or nullopt at the end of the stream, on a frame that does not decode, or
    /// after `limit`.
    std::optional<MessageTree> next(std::chrono::milliseconds limit = 20s) {
        while (true) {
            if (auto frame = reader_.next())
                return frame->has_value() ? std::optional(**frame) : std::nullopt;
            pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
            if (poll(&entry, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
            std::uint8_t buffer[4096];
            const auto count = recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0) return std::nullopt;
            reader_.append(std::span(buffer, static_cast<std::size_t>(count)));
        }
    }
    std::optional<MessageTree> ask(const MessageTree& request) {
        return send(frameOf(request)) ? next() : std::nullopt;
    }
    std::optional<FanHelperReply> hello() {
        const auto reply = ask(FanHelperRequest(FanHelperCommand::hello()).toMessage());
        if (!reply) return std::nullopt;
        auto decoded = FanHelperReply::fromMessage(*reply);
        return decoded ? std::optional(*decoded) : std::nullopt;
    }
    /// Whether the other end closes without sending one byte.
    bool endsWithoutAByte(std::chrono::milliseconds limit = 20s) const {
        std::uint8_t byte = 0;
        pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
        return poll(&entry, 1, static_cast<int>(limit.count())) == 1 && recv(fd_, &byte, 1, 0) <= 0;
    }

private:
    int fd_;
    MessageFrameReader reader_;
};

// The simulated controller's two fans, which the helper drives, as its fixture has them.
const FanHelperReply helloReply = FanHelperReply::hello(
    "unknown", FanHelperProtocol::version,
    FanHelperReply::Fans{2, true, {{0, 1200.0f, 6000.0f, 1800.0f}, {1, 1200.0f, 6000.0f, 2100.0f}}});

/// The supervisor over its own folder: its configuration, the fan helper's, the registry, the
/// sockets, the logs and the simulated controller's state file.
class Supervisor {
public:
    /// These tests see the instances start and end in the log: unless a test is about the limit of
    /// the lines of ordinary runs (none: the default), it is raised out of their way.
    explicit Supervisor(std::optional<int> lifecycleLinesPerMinute = 100000) {
        auto application = fs::canonical("/proc/self/exe").string();
        std::ofstream(folder_.path() / "helper.json")
            << R"({"application": ")" << application << R"(", "backend": "simulated", "fixture": ")"
            << VARNEL_SIMULATED_FIXTURES << R"(/m5-max.json", "stateFile": ")" << path("smc-state") << "\"}";
        // An executable root does not trust: writable by others.
        std::ofstream(folder_.path() / "untrusted") << "#!/bin/sh\n";
        fs::permissions(folder_.path() / "untrusted", fs::perms(0777));
        const nlohmann::json helper = {
            {"name", fanService},
            {"socket", path("run/helper.sock")},
            {"executable", VARNEL_HELPER_EXECUTABLE},
            {"arguments", {path("helper.json")}},
            {"log", path("helper.log")},
            {"afterEnd", {VARNEL_HELPER_EXECUTABLE, "--restore-automatic", path("helper.json")}}};
        const nlohmann::json untrusted = {{"name", "untrusted"},
                                          {"socket", path("run/untrusted.sock")},
                                          {"executable", path("untrusted")},
                                          {"log", path("untrusted.log")}};
        // A program that ends at once with status 1.
        const nlohmann::json broken = {{"name", "broken"},
                                       {"socket", path("run/broken.sock")},
                                       {"executable", "/bin/false"},
                                       {"log", path("broken.log")}};
        nlohmann::json configuration = {{"application", application},
                                        {"control", path("run/services.sock")},
                                        {"registry", path("state/services.json")},
                                        {"services", {helper, untrusted, broken}}};
        if (lifecycleLinesPerMinute) configuration["lifecycleLinesPerMinute"] = *lifecycleLinesPerMinute;
        std::ofstream(folder_.path() / "services.json") << configuration.dump();
    }
    ~Supervisor() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            if (!exitStatus(10s)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        // An instance the test killed the supervisor under.
        for (const auto pid : helperPids())
            kill(pid, SIGKILL);
    }

    std::string path(const std::string& name) const { return (folder_.path() / name).string(); }

    /// Starts the supervisor, its standard error into supervisor.log, and waits for its control
    /// socket.
    void start() {
        const int log = open(path("supervisor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        pid_ = testing::spawnWithStandardError(executable_, {path("services.json")}, log);
        close(log);
        ASSERT_TRUE(within(20s, [&] { return fs::exists(path("run/services.sock")); }));
    }

    /// Runs the supervisor to its end, when it cannot start; its exit status.
    int runToEnd() {
        const int log = open(path("supervisor.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        pid_ = testing::spawnWithStandardError(VARNEL_SERVICES_EXECUTABLE, {path("services.json")}, log);
        close(log);
        return exitStatus(10s).value_or(-1);
    }

    /// Root's command line: its exit status and what it printed.
    std::pair<int, std::string> command(const std::string& verb, const std::string& service) const {
        int output[2];
        if (pipe2(output, O_CLOEXEC) != 0) return {-1, {}};
        const std::string program = VARNEL_SERVICES_EXECUTABLE;
        const std::string configuration = path("services.json");
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(output[1], 1);
            execl(program.c_str(), program.c_str(), verb.c_str(), service.c_str(), configuration.c_str(),
                  nullptr);
            _exit(127);
        }
        close(output[1]);
        std::string printed;
        char buffer[256];
        for (ssize_t count; (count = read(output[0], buffer, sizeof buffer)) > 0;)
            printed.append(buffer, static_cast<std::size_t>(count));
        close(output[0]);
        return {testing::waitFor(pid), printed};
    }

    /// Root's status of the fan helper on the command line, its output and how long it took.
    testing::Timed timedStatus() const {
        return testing::TimedProcess(VARNEL_SERVICES_EXECUTABLE,
                                     {"status", fanService, path("services.json")})
            .wait(5s);
    }

    /// Approves the fan helper and waits until its socket takes connections.
    void approveFanHelper() const {
        ASSERT_EQ(command("approve", fanService).first, 0);
        ASSERT_TRUE(within(20s, [&] { return fs::exists(path("run/helper.sock")); }));
    }

    /// The application's request on the control socket, and the answer.
    std::optional<MessageTree> control(ServiceControlCommand command, const std::string& service) const {
        Connection connection(path("run/services.sock"));
        return connection.ask(ServiceControlRequest{command, service}.toMessage());
    }

    std::optional<int> exitStatus(std::chrono::milliseconds limit) {
        std::optional<int> status;
        within(limit, [&] {
            int raw = 0;
            if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        });
        if (status) pid_ = -1;
        return status;
    }
    void signal(int number) const { kill(pid_, number); }
    pid_t pid() const noexcept { return pid_; }

    /// The supervisor's one child process (the fan helper's instance while it answers), found in
    /// the process table; -1 when there is not exactly one.
    pid_t onlyChild() const {
        std::vector<pid_t> children;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const auto name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream file(entry.path() / "stat");
            std::string stat;
            std::getline(file, stat);
            // "<pid> (<name>) <state> <ppid> …", where the name may hold anything but ends at the
            // last ')'.
            const auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 1));
            std::string state;
            pid_t parent = 0;
            if (rest >> state >> parent && parent == pid_) children.push_back(std::stoi(name));
        }
        return children.size() == 1 ? children[0] : -1;
    }

    std::vector<std::string> log(const std::string& name = "supervisor.log") const {
        std::ifstream file(path(name));
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    std::size_t linesContaining(const std::string& text, const std::string& name = "supervisor.log") const {
        std::size_t count = 0;
        for (const auto& line : log(name))
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    /// The pids of the fan helper's instances the supervisor started, in order.
    std::vector<pid_t> helperPids() const {
        std::vector<pid_t> pids;
        const std::string marker = std::string(fanService) + " started (pid ";
        for (const auto& line : log()) {
            if (const auto at = line.find(marker); at != std::string::npos)
                pids.push_back(std::stoi(line.substr(at + marker.size())));
        }
        return pids;
    }
    /// Whether the last instance and its after-end command have ended, `count` ends in all (the
    /// restore each start of the supervisor runs not counted).
    bool endedTimes(std::size_t count) const {
        return linesContaining(" after-end command ended: ") >=
               count + linesContaining(" after-end command at start");
    }

    /// Fan `fan`'s mode key in the simulated controller: "1" manual, "0" automatic.
    std::string fanManual(int fan) const {
        const auto file = SimulatedSMCSharedFile::map(path("smc-state"), false);
        const auto position =
            file ? file->position(*SMCKey::fromText("F" + std::to_string(fan) + "md")) : std::nullopt;
        return position ? std::to_string(file->value(*position)[0]) : "<none>";
    }
    /// Puts fan `fan` under manual control behind the helper's back.
    void setFanManual(int fan) const {
        SimulatedSMCSharedFile::map(path("smc-state"), false)
            ->setValue(*SMCKey::fromText("F" + std::to_string(fan) + "md"), SMCBytes{1});
    }

    /// Runs the supervisor from a copy of its executable in this folder's "libexec", as installed.
    std::string useCopiedExecutable() {
        fs::create_directory(path("libexec"));
        executable_ = path("libexec/varnel-services");
        fs::copy_file(VARNEL_SERVICES_EXECUTABLE, executable_);
        fs::permissions(executable_, fs::perms(0755));
        return executable_;
    }

private:
    testing::TemporaryFolder folder_;
    std::string executable_ = VARNEL_SERVICES_EXECUTABLE;
    pid_t pid_ = -1;
};

MessageTree statusIs(ServiceStatus status) { return serviceStatusReply(status); }

// The supervisor started with the stand-in logind on its system bus, the fan helper approved.
void startOnLogindsBus(Supervisor& supervisor, const test::FakeLogind& logind) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", logind.address().c_str(), 1);
    supervisor.start();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    supervisor.approveFanHelper();
}

TEST(ServiceSupervisorRealTimeTests, StartsOneHelperPerDemandAndANewOneAfterItLeft) {
    Supervisor supervisor;
    supervisor.start();
    supervisor.approveFanHelper();
    {
        // Two connections before the first byte: one instance serves both.
        Connection first(supervisor.path("run/helper.sock"));
        Connection second(supervisor.path("run/helper.sock"));
        EXPECT_EQ(first.hello(), helloReply);
        EXPECT_EQ(second.hello(), helloReply);
        EXPECT_EQ(supervisor.helperPids().size(), 1u);
    }
    // With hellos only it leaves about ten seconds after its start; its after-end command runs.
    ASSERT_TRUE(within(20s, [&] { return supervisor.endedTimes(1); }));
    EXPECT_EQ(supervisor.linesContaining(std::string(fanService) + " ended: exited(code: 0)"), 1u);
    Connection third(supervisor.path("run/helper.sock"));
    EXPECT_EQ(third.hello(), helloReply);
    const auto pids = supervisor.helperPids();
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_NE(pids[0], pids[1]);
    // A new process, so its sessions count from 1 again; the restore ran before the first (the
    // supervisor's start) and between the two.
    const auto lines = supervisor.log("helper.log");
    std::vector<std::string> starts;
    for (const auto& line : lines)
        if (line.starts_with("<6>started: ") || line == "<6>leaving" ||
            line == "<6>every fan automatic (start)")
            starts.push_back(line.substr(0, 12));
    EXPECT_EQ(starts, (std::vector<std::string>{
                          "<6>started: ", "<6>every fan", "<6>started: ", "<6>every fan", "<6>leaving",
                          "<6>started: ", "<6>every fan", "<6>started: ", "<6>every fan"}));
}

TEST(ServiceSupervisorRealTimeTests, RegistrationAsTheApplicationSeesIt) {
    Supervisor supervisor;
    supervisor.start();
    using Command = ServiceControlCommand;
    EXPECT_EQ(supervisor.control(Command::status, fanService), statusIs(ServiceStatus::notRegistered));
    EXPECT_EQ(supervisor.control(Command::register_, fanService), serviceOkReply());
    EXPECT_EQ(supervisor.control(Command::status, fanService), statusIs(ServiceStatus::requiresApproval));
    EXPECT_EQ(supervisor.command("status", fanService), std::pair(0, std::string("requested\n")));
    EXPECT_FALSE(fs::exists(supervisor.path("run/helper.sock"))) << "not served before root approves";

    supervisor.approveFanHelper();
    EXPECT_EQ(supervisor.control(Command::status, fanService), statusIs(ServiceStatus::enabled));
    EXPECT_EQ(supervisor.control(Command::register_, fanService), serviceOkReply());
    Connection session(supervisor.path("run/helper.sock"));
    EXPECT_EQ(session.hello(), helloReply);

    ASSERT_EQ(supervisor.command("deny", fanService).first, 0);
    EXPECT_EQ(supervisor.control(Command::status, fanService), statusIs(ServiceStatus::denied))
        << "a refusal is told apart from a wait";
    EXPECT_EQ(supervisor.control(Command::register_, fanService), serviceErrorReply(11));
    EXPECT_TRUE(within(20s, [&] { return !fs::exists(supervisor.path("run/helper.sock")); }));
    EXPECT_TRUE(within(20s, [&] { return supervisor.endedTimes(1); })) << "a refused service is stopped";
    EXPECT_EQ(supervisor.command("status", fanService), std::pair(0, std::string("denied\n")));

    EXPECT_EQ(supervisor.control(Command::register_, "untrusted"), serviceErrorReply(3));
    EXPECT_EQ(supervisor.control(Command::status, "untrusted"), statusIs(ServiceStatus::notRegistered));
    EXPECT_EQ(supervisor.control(Command::status, "com.example.none"), statusIs(ServiceStatus::notFound));
    EXPECT_EQ(supervisor.control(Command::register_, "com.example.none"), serviceErrorReply(2));
    EXPECT_EQ(supervisor.command("status", "com.example.none"), std::pair(0, std::string("notFound\n")));
    EXPECT_EQ(supervisor.command("approve", "com.example.none").first, 1);

    ASSERT_EQ(supervisor.command("forget", fanService).first, 0);
    EXPECT_EQ(supervisor.control(Command::status, fanService), statusIs(ServiceStatus::notRegistered));
    EXPECT_EQ(supervisor.control(Command::register_, fanService), serviceOkReply());
    EXPECT_EQ(supervisor.control(Command::status, fanService), statusIs(ServiceStatus::requiresApproval));
}

TEST(ServiceSupervisorRealTimeTests, UnregisterAnswersOnceTheFansAreBackToAutomatic) {
    Supervisor supervisor;
    supervisor.start();
    supervisor.approveFanHelper();
    Connection session(supervisor.path("run/helper.sock"));
    EXPECT_EQ(session.hello(), helloReply);
    supervisor.setFanManual(0);
    Connection control(supervisor.path("run/services.sock"));
    ASSERT_TRUE(control.send(
        frameOf(ServiceControlRequest{ServiceControlCommand::unregister, fanService}.toMessage())));
    EXPECT_EQ(control.next(40s), serviceOkReply());
    EXPECT_EQ(supervisor.fanManual(0), "0") << "when the answer came";
    EXPECT_TRUE(supervisor.endedTimes(1));
    EXPECT_EQ(supervisor.linesContaining(std::string(fanService) + " ended: exited(code: 0)"), 1u);
    EXPECT_EQ(supervisor.control(ServiceControlCommand::status, fanService),
              statusIs(ServiceStatus::notRegistered));
    EXPECT_FALSE(fs::exists(supervisor.path("run/helper.sock")));
    EXPECT_TRUE(supervisor.log("helper.log").size() >= 2);
    EXPECT_EQ(supervisor.linesContaining("every fan automatic (terminated)", "helper.log"), 1u);
    // Unregistering what is not registered is answered at once.
    EXPECT_EQ(supervisor.control(ServiceControlCommand::unregister, fanService), serviceOkReply());
}

TEST(ServiceSupervisorRealTimeTests, LimitsTheLinesOfTheRunsAnyoneCausesButNotOfAFailedOne) {
    Supervisor supervisor(std::nullopt);
    supervisor.start();
    supervisor.approveFanHelper();
    // The restore at start: its end is the first ordinary line.
    ASSERT_TRUE(within(20s, [&] { return supervisor.endedTimes(0); }));
    // A user starts a helper again and again (each run ended early here instead of after its idle
    // time): three lines a run, the last run killed.
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        Connection session(supervisor.path("run/helper.sock"));
        ASSERT_EQ(session.hello(), helloReply);
        const pid_t helper = supervisor.onlyChild();
        ASSERT_GT(helper, 0);
        kill(helper, run < 5 ? SIGTERM : SIGKILL);
        ASSERT_TRUE(within(20s, [&] { return kill(helper, 0) != 0; }));
    }
    supervisor.signal(SIGTERM);
    ASSERT_EQ(supervisor.exitStatus(20s), 0);
    EXPECT_EQ(
        supervisor.linesContaining(" started (pid ") + supervisor.linesContaining(" ended: exited(code: 0)"),
        10u)
        << "the restore at start and three runs";
    EXPECT_EQ(supervisor.linesContaining(std::string(fanService) + " ended: signaled(9)"), 1u);
    // The fourth run's three lines, the fifth's start and the end of its restore.
    EXPECT_EQ(supervisor.linesContaining("more lifecycle lines suppressed"), 1u);
    EXPECT_EQ(supervisor.linesContaining("5 more lifecycle lines suppressed"), 1u);
}

TEST(ServiceSupervisorRealTimeTests, TheRestoreFollowsAHelperKilledWithAFanManual) {
    Supervisor supervisor;
    supervisor.start();
    supervisor.approveFanHelper();
    Connection session(supervisor.path("run/helper.sock"));
    EXPECT_EQ(session.hello(), helloReply);
    supervisor.setFanManual(1);
    ASSERT_EQ(supervisor.helperPids().size(), 1u);
    kill(supervisor.helperPids()[0], SIGKILL);
    EXPECT_TRUE(within(1s, [&] { return supervisor.fanManual(1) == "0"; }));
    EXPECT_TRUE(within(20s, [&] { return supervisor.endedTimes(1); }));
    EXPECT_EQ(supervisor.linesContaining(std::string(fanService) + " ended: signaled(9)"), 1u);
    EXPECT_EQ(supervisor.log("helper.log").back(), "<6>every fan automatic (start)");
    // And the socket is served again.
    Connection next(supervisor.path("run/helper.sock"));
    EXPECT_EQ(next.hello(), helloReply);
    EXPECT_EQ(supervisor.helperPids().size(), 2u);
}

TEST(ServiceSupervisorRealTimeTests, ServesTheApplicationAloneAndEndsMalformedSessions) {
    Supervisor supervisor;
    supervisor.start();
    const auto status = ServiceControlRequest{ServiceControlCommand::status, fanService}.toMessage();
    EXPECT_EQ(testing::bytesAnotherExecutableGets(supervisor.path("run/services.sock"), frameOf(status)), 0);

    auto extraKey = ServiceControlRequest{ServiceControlCommand::status, fanService}.toMessage().appending(
        "uid", MessageTree::unsignedInteger(0));
    const auto approve = MessageTree()
                             .appending("command", MessageTree::string("approve"))
                             .appending("service", MessageTree::string(fanService));
    auto truncated = frameOf(status);
    truncated.pop_back();
    truncated[0] = static_cast<std::uint8_t>(truncated[0] - 1);
    Bytes tooLong = {0x70, 0x11, 0x01, 0x00};
    tooLong.resize(70'000, 0);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {{"an extra key", frameOf(extraKey)},
                 {"a command of root's", frameOf(approve)},
                 {"a truncated tree", truncated},
                 {"a frame of 70 KB", tooLong}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection connection(supervisor.path("run/services.sock"));
        ASSERT_TRUE(connection.send(c.bytes));
        EXPECT_TRUE(connection.endsWithoutAByte());
    }
    // Still serving, and nothing registered by any of it.
    EXPECT_EQ(supervisor.control(ServiceControlCommand::status, fanService),
              statusIs(ServiceStatus::notRegistered));
    EXPECT_EQ(supervisor.linesContaining("invalid control request: session cancelled"), std::size(cases));
}

TEST(ServiceSupervisorRealTimeTests, AServiceThatKeepsFailingIsNoLongerStarted) {
    Supervisor supervisor;
    supervisor.start();
    ASSERT_EQ(supervisor.command("approve", "broken").first, 0);
    ASSERT_TRUE(within(20s, [&] { return fs::exists(supervisor.path("run/broken.sock")); }));
    {
        // Its connection waits through five failed runs, each start later than the one before
        // (0.25, 0.5, 1 and 2 s after a failure), and then ends with the socket.
        const auto connected = std::chrono::steady_clock::now();
        Connection waiting(supervisor.path("run/broken.sock"));
        EXPECT_TRUE(waiting.endsWithoutAByte(30s));
        EXPECT_GE(std::chrono::steady_clock::now() - connected, 3500ms) << "restarted in a burst";
    }
    EXPECT_EQ(supervisor.linesContaining("broken ended: exited(code: 1)"), 5u);
    EXPECT_EQ(supervisor.linesContaining("broken failed: failed too often"), 1u);
    EXPECT_FALSE(fs::exists(supervisor.path("run/broken.sock")));
    // Root's next answer serves it again, well within 30 s of the fifth failure: the next connection
    // starts it, not counted against the failures that came before the answer.
    ASSERT_EQ(supervisor.command("approve", "broken").first, 0);
    ASSERT_TRUE(within(20s, [&] { return fs::exists(supervisor.path("run/broken.sock")); }));
    Connection next(supervisor.path("run/broken.sock"));
    ASSERT_TRUE(within(20s, [&] {
        return supervisor.linesContaining("broken started (pid ") == 6 ||
               supervisor.linesContaining("broken failed: failed too often") == 2;
    }));
    EXPECT_EQ(supervisor.linesContaining("broken started (pid "), 6u);
    EXPECT_EQ(supervisor.linesContaining("broken failed: failed too often"), 1u)
        << "the failures before root's answer were counted again";
}

TEST(ServiceSupervisorRealTimeTests, ASocketFolderOthersMayWriteInEndsTheStart) {
    Supervisor supervisor;
    fs::create_directory(supervisor.path("run"));
    fs::permissions(supervisor.path("run"), fs::perms(0777));
    EXPECT_EQ(supervisor.runToEnd(), 1);
    ASSERT_EQ(supervisor.log().size(), 1u);
    EXPECT_EQ(supervisor.log()[0], "<3>could not start: " + supervisor.path("run") + " is not root's alone");
    EXPECT_FALSE(fs::exists(supervisor.path("run/services.sock")));
}

TEST(ServiceSupervisorRealTimeTests, SIGTERMEndsEveryInstanceAndItsRestoreBeforeLeaving) {
    Supervisor supervisor;
    supervisor.start();
    supervisor.approveFanHelper();
    Connection session(supervisor.path("run/helper.sock"));
    EXPECT_EQ(session.hello(), helloReply);
    supervisor.setFanManual(0);
    supervisor.signal(SIGTERM);
    EXPECT_EQ(supervisor.exitStatus(40s), 0);
    EXPECT_EQ(supervisor.fanManual(0), "0");
    EXPECT_TRUE(supervisor.endedTimes(1)) << "the after-end command ended before the supervisor";
    EXPECT_EQ(supervisor.log().back(), "<6>leaving");
    EXPECT_FALSE(fs::exists(supervisor.path("run/helper.sock")));
    EXPECT_FALSE(fs::exists(supervisor.path("run/services.sock")));
}

/// Whether process `pid` has SIGTERM blocked (varnel-services, once it reads it from a signalfd).
bool blocksSIGTERM(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigBlk:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    return false;
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(ServiceSupervisorRealTimeTests, ARegistryLockRootHoldsDelaysChangesButNeverTheLoop) {
    Supervisor supervisor;
    supervisor.start();
    // Nobody but root may open the registry's folder, nor its lock.
    struct stat folder {};
    ASSERT_EQ(stat(supervisor.path("state").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    // Root's command line holding the lock, as it does for a moment while it makes a change.
    const auto lockPath = supervisor.path("state/services.json.lock");
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    // A change waits for it, and the loop goes on meanwhile; once it is let go the change is made.
    const auto request = [](ServiceControlCommand command) {
        return frameOf(ServiceControlRequest{command, "broken"}.toMessage());
    };
    auto asked = std::chrono::steady_clock::now();
    Connection waiting(supervisor.path("run/services.sock"));
    ASSERT_TRUE(waiting.send(request(ServiceControlCommand::register_)));
    EXPECT_EQ(supervisor.control(ServiceControlCommand::status, "broken"),
              statusIs(ServiceStatus::notRegistered));
    std::cout << "status answered " << since(asked).count() << " ms after a change that waits\n";
    // A loop that waited for the lock would answer only once it is let go, below: never within the
    // seconds a loaded machine takes to start this program's next connection and answer it.
    EXPECT_LT(since(asked), 5s);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(flock(lock, LOCK_UN), 0);
    EXPECT_EQ(waiting.next(5s), serviceOkReply());
    EXPECT_EQ(supervisor.control(ServiceControlCommand::status, "broken"),
              statusIs(ServiceStatus::requiresApproval));

    // Held for good: the change is refused after half a second, within the second the application
    // waits, and root's own commands give up after a second, or at once when told to end; nothing
    // is changed.
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    asked = std::chrono::steady_clock::now();
    Connection refused(supervisor.path("run/services.sock"));
    ASSERT_TRUE(refused.send(request(ServiceControlCommand::unregister)));
    testing::TimedProcess approve(VARNEL_SERVICES_EXECUTABLE,
                                  {"approve", "broken", supervisor.path("services.json")});
    testing::TimedProcess deny(VARNEL_SERVICES_EXECUTABLE,
                               {"deny", "broken", supervisor.path("services.json")});
    EXPECT_EQ(refused.next(5s), serviceErrorReply(ServiceControlError::registryFailed));
    const auto answered = since(asked);
    EXPECT_GE(answered, 500ms);
    EXPECT_LT(answered, 1s);
    std::cout << "refused " << answered.count() << " ms after it was asked\n";
    EXPECT_EQ(supervisor.linesContaining("<3>the registry cannot be written: " + lockPath +
                                         " is locked by another root process"),
              1u);

    ASSERT_TRUE(within(5s, [&] { return blocksSIGTERM(deny.pid()); }));
    const auto terminated = std::chrono::steady_clock::now();
    kill(deny.pid(), SIGTERM);
    const auto denied = deny.wait(5s);
    EXPECT_EQ(denied.status, 1);
    EXPECT_EQ(denied.output,
              "varnel-services: terminated (SIGTERM) while waiting for " + lockPath + ": nothing changed\n");
    std::cout << "deny ended " << since(terminated).count() << " ms after SIGTERM\n";
    // What ended it its output says; SIGTERM not heeded, it would wait for the lock held for good.
    EXPECT_LT(since(terminated), 5s);
    const auto approved = approve.wait(30s);
    EXPECT_EQ(approved.status, 1);
    EXPECT_EQ(approved.output,
              "varnel-services: " + lockPath +
                  " is locked by another root process for 1 s: nothing changed; try again\n");
    // Its one second of waiting, and the start and end of a process on a loaded machine (beside
    // three test runs and a disk writer, a sanitizer build's end alone took seconds); one that
    // waited for the lock held for good would not end at all.
    EXPECT_GE(approved.took, 1s);
    EXPECT_LT(approved.took, 10s);
    std::cout << "approve gave up after " << approved.took.count() << " ms\n";
    close(lock);
    EXPECT_EQ(supervisor.control(ServiceControlCommand::status, "broken"),
              statusIs(ServiceStatus::requiresApproval));
}

TEST(ServiceSupervisorRealTimeTests, OtherUsersNeitherChangeTheRegistryNorCrowdOutTheConsoleUser) {
    constexpr uid_t consoleUid = 4242;
    constexpr uid_t nobody = 65534;
    Supervisor supervisor;
    fs::create_directory(supervisor.path("bus"));
    test::FakeLogind logind(supervisor.path("bus"), consoleUid);
    ASSERT_TRUE(logind.ready());
    startOnLogindsBus(supervisor, logind);
    const auto control = supervisor.path("run/services.sock");
    const auto request = [](ServiceControlCommand command) {
        return frameOf(ServiceControlRequest{command, fanService}.toMessage());
    };
    const auto notPermitted = frameOf(serviceErrorReply(ServiceControlError::notPermitted));

    // Another user may read the status, and change nothing.
    const pid_t other = testing::exchangeAs(
        control, nobody,
        {{request(ServiceControlCommand::status), frameOf(statusIs(ServiceStatus::enabled))},
         {request(ServiceControlCommand::unregister), notPermitted},
         {request(ServiceControlCommand::register_), notPermitted}});
    EXPECT_EQ(testing::waitFor(other), 0);
    EXPECT_EQ(supervisor.control(ServiceControlCommand::status, fanService),
              statusIs(ServiceStatus::enabled));
    EXPECT_TRUE(fs::exists(supervisor.path("run/helper.sock")));
    EXPECT_EQ(supervisor.linesContaining("refused unregister from uid 65534, pid "), 1u);
    EXPECT_EQ(supervisor.linesContaining("refused register from uid 65534, pid "), 1u);

    // 200 idle sessions of one user and the rest of the shared room taken by four others.
    const auto crowded = std::chrono::steady_clock::now();
    testing::IdleConnections crowd(control, nobody, 200);
    std::vector<std::unique_ptr<testing::IdleConnections>> others;
    for (uid_t uid = 20001; uid <= 20004; ++uid)
        others.push_back(std::make_unique<testing::IdleConnections>(control, uid, 4));
    const auto asked = std::chrono::steady_clock::now();
    const pid_t console = testing::exchangeAs(
        control, consoleUid, {{request(ServiceControlCommand::unregister), frameOf(serviceOkReply())}});
    EXPECT_EQ(testing::waitFor(console), 0) << "the console user was not served";
    const auto served = std::chrono::steady_clock::now() - asked;
    std::cout << "console user served in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(served).count() << " ms\n";
    EXPECT_EQ(supervisor.control(ServiceControlCommand::status, fanService),
              statusIs(ServiceStatus::notRegistered));

    const auto ends = crowd.ends();
    EXPECT_EQ(ends.connected, 200);
    EXPECT_EQ(ends.closedAtOnce, 196);
    ASSERT_TRUE(ends.last) << "idle sessions were kept";
    EXPECT_GE(*ends.last, 5s);
    // Served while the crowd still held the room, not once its idle sessions were closed: the crowd's
    // last session ended at least `last` after `crowded`. However slow the machine, a console user
    // who had to wait for the room would be served after that.
    EXPECT_LT(asked + served, crowded + *ends.last)
        << "the console user was served only once the idle sessions were closed";
    std::cout << "idle sessions closed " << ends.last->count() << " ms after the last connect\n";
    // Ten lines a minute for the uid: its two refused requests and eight of its refused peers.
    EXPECT_EQ(supervisor.linesContaining("refused peer: uid 65534, pid "), 8u);
}

/// Whether process `pid` still runs (an ended one nobody reaped does not).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto end = line.rfind(") ");
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// The supervisor started with the stand-in logind (root at the console) on its system bus and the fan
// helper approved; fan 0 then set to a fixed speed through `session`, which keeps the helper running.
void startWithAFixedFan(Supervisor& supervisor, test::FakeLogind& logind,
                        std::optional<Connection>& session) {
    ASSERT_TRUE(logind.ready());
    startOnLogindsBus(supervisor, logind);
    session.emplace(supervisor.path("run/helper.sock"));
    const auto fixed =
        session->ask(FanHelperRequest(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))).toMessage());
    ASSERT_TRUE(fixed);
    EXPECT_EQ(FanHelperReply::fromMessage(*fixed), FanHelperReply::ok(30));
}

TEST(ServiceSupervisorRealTimeTests, AKilledSupervisorTakesItsHelperAlongAndTheNextRestoresWhatWasLeft) {
    Supervisor supervisor;
    fs::create_directory(supervisor.path("bus"));
    test::FakeLogind logind(supervisor.path("bus"), 0);
    std::optional<Connection> session;
    ASSERT_NO_FATAL_FAILURE(startWithAFixedFan(supervisor, logind, session));
    EXPECT_EQ(supervisor.fanManual(0), "1");
    ASSERT_EQ(supervisor.helperPids().size(), 1u);
    const pid_t helper = supervisor.helperPids()[0];

    const auto killed = std::chrono::steady_clock::now();
    supervisor.signal(SIGKILL);
    EXPECT_EQ(supervisor.exitStatus(20s), 128 + SIGKILL);
    EXPECT_TRUE(within(1s, [&] { return supervisor.fanManual(0) == "0"; }));
    EXPECT_TRUE(within(1s, [&] { return !running(helper); })) << "the helper outlived its supervisor";
    std::cout << "fans automatic and no helper "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       killed)
                     .count()
              << " ms after the supervisor's SIGKILL\n";
    EXPECT_EQ(supervisor.linesContaining("every fan automatic (terminated)", "helper.log"), 1u);

    // A fan left manual, as a helper killed along with its supervisor would leave it, is restored
    // by the next supervisor before it serves anything; then two clients share one helper.
    supervisor.setFanManual(1);
    supervisor.start();
    EXPECT_TRUE(within(20s, [&] { return supervisor.fanManual(1) == "0"; }));
    EXPECT_TRUE(within(20s, [&] {
        Connection first(supervisor.path("run/helper.sock"));
        return first.hello() == helloReply;
    }));
    Connection second(supervisor.path("run/helper.sock"));
    EXPECT_EQ(second.hello(), helloReply);
    Connection third(supervisor.path("run/helper.sock"));
    EXPECT_EQ(third.hello(), helloReply);
    EXPECT_EQ(supervisor.helperPids().size(), 2u);
}

TEST(ServiceSupervisorRealTimeTests, RemovingThePackageStopsTheSupervisorItsHelperAndTheirSockets) {
    if (fs::exists("/run/systemd/system")) GTEST_SKIP() << "systemd runs here: removal stops the units";
    Supervisor supervisor;
    const auto installed = supervisor.useCopiedExecutable();
    fs::create_directory(supervisor.path("bus"));
    test::FakeLogind logind(supervisor.path("bus"), 0);
    std::optional<Connection> session;
    ASSERT_NO_FATAL_FAILURE(startWithAFixedFan(supervisor, logind, session));
    ASSERT_EQ(supervisor.helperPids().size(), 1u);
    const pid_t helper = supervisor.helperPids()[0];

    // The package's script as installed, for a supervisor installed in "libexec"; systemctl is a
    // stand-in that does nothing, so that nothing of this machine's units is touched.
    std::ifstream in(VARNEL_PRERM_TEMPLATE);
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto replace = [&](const std::string& from, const std::string& to) {
        for (auto at = script.find(from); at != std::string::npos; at = script.find(from, at + to.size()))
            script.replace(at, from.size(), to);
    };
    replace("@VARNEL_HELPER_DIR@", supervisor.path("libexec"));
    replace("@VARNEL_RUN_DIR@", supervisor.path("run"));
    std::ofstream(supervisor.path("prerm")) << script;
    fs::create_directory(supervisor.path("bin"));
    std::ofstream(supervisor.path("bin/systemctl")) << "#!/bin/sh\nexit 0\n";
    fs::permissions(supervisor.path("bin/systemctl"), fs::perms(0755));
    const auto removing = std::chrono::steady_clock::now();
    const pid_t prerm = fork();
    if (prerm == 0) {
        const std::string path = "PATH=" + supervisor.path("bin") + ":/usr/sbin:/usr/bin:/sbin:/bin";
        char* const environment[] = {const_cast<char*>(path.c_str()), nullptr};
        execle("/bin/sh", "sh", supervisor.path("prerm").c_str(), "remove", nullptr, environment);
        _exit(127);
    }
    EXPECT_EQ(testing::waitFor(prerm), 0);
    std::cout << "removal took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       removing)
                     .count()
              << " ms\n";
    EXPECT_EQ(supervisor.exitStatus(1s), 0) << installed << " still runs";
    EXPECT_FALSE(running(helper));
    EXPECT_EQ(supervisor.fanManual(0), "0");
    for (const auto& entry : fs::directory_iterator(supervisor.path("run")))
        ADD_FAILURE() << entry.path() << " remains";
    EXPECT_EQ(supervisor.log().back(), "<6>leaving");
    EXPECT_EQ(supervisor.linesContaining("every fan automatic (terminated)", "helper.log"), 1u);
}

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(ServiceSupervisorRealTimeTests, ADamagedRegistryIsNeverRewrittenAndRootIsToldHowToRecover) {
    constexpr uid_t consoleUid = 4242;
    Supervisor supervisor;
    fs::create_directory(supervisor.path("bus"));
    test::FakeLogind logind(supervisor.path("bus"), consoleUid);
    ASSERT_TRUE(logind.ready());
    startOnLogindsBus(supervisor, logind);
    ASSERT_EQ(supervisor.command("deny", "broken").first, 0);
    const auto registry = supervisor.path("state/services.json");
    const auto whole = contents(registry);
    ASSERT_EQ(whole, R"({"broken":"denied","com.ostrand.VarnelZuvuz.helper":"enabled"})"
                     "\n");

    const auto control = supervisor.path("run/services.sock");
    const auto console = [&](ServiceControlCommand command) {
        return testing::waitFor(
            testing::exchangeAs(control, consoleUid,
                                {{frameOf(ServiceControlRequest{command, fanService}.toMessage()),
                                  frameOf(serviceErrorReply(ServiceControlError::registryFailed))}}));
    };
    const struct {
        const char* name;
        std::string text;
        // What the registry's text still shows.
        const char* answers;
    } cases[] = {
        {"cut", whole.substr(0, whole.size() / 2),
         "; as far as its text can be read they were: deny broken; 1 entry of it cannot be read (cut off "
         "or damaged)"},
        {"empty", "", "; none of them can be read from it"},
        {"not an object", R"(["broken", "denied"])", "; none of them can be read from it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = supervisor.linesContaining("<3>the registry cannot be read: ");
        std::ofstream(registry, std::ios::binary | std::ios::trunc) << c.text;
        ASSERT_TRUE(within(20s, [&] {
            return supervisor.linesContaining("<3>the registry cannot be read: ") == before + 1;
        }));
        // What the log says, the status says too.
        std::string advice;
        for (const auto& line : supervisor.log())
            if (line.starts_with("<3>the registry cannot be read: ")) advice = line.substr(3);
        EXPECT_TRUE(advice.ends_with(c.answers)) << advice;
        EXPECT_NE(advice.find("; no answer is changed until it is replaced. Its bytes are kept in " +
                              registry + ".unreadable"),
                  std::string::npos)
            << advice;
        const auto status = supervisor.timedStatus();
        EXPECT_EQ(status.status, 1);
        EXPECT_EQ(status.output, "varnel-services: " + advice + "\n");

        // Root's answers and the console user's switch: refused, the file as it was.
        for (const char* verb : {"approve", "deny", "forget"}) {
            SCOPED_TRACE(verb);
            const auto answered = testing::TimedProcess(VARNEL_SERVICES_EXECUTABLE,
                                                        {verb, fanService, supervisor.path("services.json")})
                                      .wait(5s);
            EXPECT_EQ(answered.status, 1);
            EXPECT_EQ(answered.output, "varnel-services: " + advice + "\n");
        }
        EXPECT_EQ(console(ServiceControlCommand::register_), 0);
        EXPECT_EQ(console(ServiceControlCommand::unregister), 0);
        EXPECT_EQ(contents(registry), c.text) << "rewritten";
        // Its bytes kept: in the copy the advice names.
        const auto kept = advice.substr(advice.find("kept in ") + 8);
        EXPECT_EQ(contents(kept.substr(0, kept.find(". To start again"))), c.text);
        // Nothing is served from it.
        EXPECT_TRUE(within(20s, [&] { return !fs::exists(supervisor.path("run/helper.sock")); }));
    }
    // Said once for each damage; every refusal of the console user's said too.
    EXPECT_EQ(supervisor.linesContaining("<3>the registry cannot be read: "), std::size(cases));
    EXPECT_EQ(supervisor.linesContaining(" from uid 4242, pid "), 2 * std::size(cases));
    EXPECT_EQ(supervisor.linesContaining(" not made: the registry cannot be read"), 2 * std::size(cases));

    // Removed by root, its answers given again: served again.
    ASSERT_EQ(unlink(registry.c_str()), 0);
    supervisor.approveFanHelper();
    Connection session(supervisor.path("run/helper.sock"));
    EXPECT_EQ(session.hello(), helloReply);
}

/// The copies of damaged versions of the registry `registry`.
std::vector<std::string> copiesOf(const std::string& registry) {
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(fs::path(registry).parent_path())) {
        const auto name = entry.path().string();
        if (name.starts_with(registry + ".unreadable")) copies.push_back(name);
    }
    return copies;
}

TEST(ServiceSupervisorRealTimeTests, EveryProcessFindingTheSameDamageNamesOneCopyMadeUnderTheLock) {
    Supervisor supervisor;
    supervisor.start();
    ASSERT_EQ(supervisor.command("deny", "broken").first, 0);
    const auto registry = supervisor.path("state/services.json");
    const auto lockPath = registry + ".lock";
    const std::string damaged = R"({"broken":"denied","com.ostr)";
    const auto advice = [&](const std::string& copy) {
        return "the registry cannot be read: " + ServiceRegistry(registry).read().error() +
               "; no answer is changed until it is replaced. " + copy + "To start again, remove " + registry +
               " and give root's answers again; as far as its text can be read they were: deny broken; 1 "
               "entry of it cannot be read (cut off or damaged)";
    };
    const auto notCopied =
        "Its bytes are not copied yet: " + lockPath + " is locked by another root process. ";
    const auto kept = "Its bytes are kept in " + registry + ".unreadable. ";
    const auto lastSaid = [&] {
        std::string said;
        for (const auto& line : supervisor.log())
            if (line.starts_with("<3>the registry cannot be read: ")) said = line;
        return said;
    };

    // Damaged while another root process holds the lock: neither the supervisor nor root's status
    // copies its bytes; both say so once the lock was held for a second.
    const int lock = open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::ofstream(registry, std::ios::binary | std::ios::trunc) << damaged;
    testing::TimedProcess waiting(VARNEL_SERVICES_EXECUTABLE,
                                  {"status", "broken", supervisor.path("services.json")});
    ASSERT_TRUE(
        within(20s, [&] { return supervisor.linesContaining("<3>the registry cannot be read: ") == 1; }));
    EXPECT_EQ(lastSaid(), "<3>" + advice(notCopied));
    const auto status = waiting.wait(20s);
    EXPECT_EQ(status.status, 1);
    EXPECT_EQ(status.output, "varnel-services: " + advice(notCopied) + "\n");
    EXPECT_GE(status.took, 1s);
    EXPECT_EQ(copiesOf(registry), std::vector<std::string>{});

    // Let go, with root's commands started at once: they and the supervisor find the same bytes,
    // and every one that names a copy names the one made. A command that found the lock held for
    // a second all along (a slow disk under the first copy) names none.
    ASSERT_EQ(flock(lock, LOCK_UN), 0);
    close(lock);
    std::vector<std::unique_ptr<testing::TimedProcess>> commands;
    for (const char* verb : {"status", "approve", "status", "deny", "status", "forget", "status", "approve"})
        commands.push_back(std::make_unique<testing::TimedProcess>(
            VARNEL_SERVICES_EXECUTABLE,
            std::vector<std::string>{verb, "broken", supervisor.path("services.json")}));
    for (auto& command : commands) {
        const auto answered = command->wait(20s);
        EXPECT_EQ(answered.status, 1);
        const std::vector<std::string> outputs = {
            "varnel-services: " + advice(kept) + "\n", "varnel-services: " + advice(notCopied) + "\n",
            "varnel-services: " + lockPath +
                " is locked by another root process for 1 s: nothing changed; try again\n"};
        EXPECT_NE(std::ranges::find(outputs, answered.output), outputs.end()) << answered.output;
    }
    ASSERT_TRUE(
        within(20s, [&] { return supervisor.linesContaining("<3>the registry cannot be read: ") == 2; }));
    EXPECT_EQ(lastSaid(), "<3>" + advice(kept));
    EXPECT_EQ(copiesOf(registry), std::vector<std::string>{registry + ".unreadable"});
    EXPECT_EQ(contents(registry + ".unreadable"), damaged);
    EXPECT_EQ(contents(registry), damaged) << "rewritten";
}

TEST(ServiceSupervisorRealTimeTests, ASecondSupervisorOfTheSameRegistryRefusesToStart) {
    Supervisor supervisor;
    supervisor.start();
    supervisor.approveFanHelper();
    Connection session(supervisor.path("run/helper.sock"));
    ASSERT_EQ(session.hello(), helloReply);
    const auto lock = supervisor.path("state/services.json.supervisor.lock");
    struct stat status {};
    ASSERT_EQ(lstat(lock.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(contents(lock), std::to_string(supervisor.pid()) + "\n");

    const int log = open(supervisor.path("second.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const auto started = std::chrono::steady_clock::now();
    const pid_t second =
        testing::spawnWithStandardError(VARNEL_SERVICES_EXECUTABLE, {supervisor.path("services.json")}, log);
    close(log);
    // One that waited for the lock would never end: it ends once it has started and read the lock,
    // as slow as a loaded machine makes that.
    const auto ended = testing::waitWithin(second, started, 10s);
    EXPECT_EQ(ended.status, 1);
    EXPECT_LT(ended.took, 10s);
    std::cout << "the second supervisor ended after " << ended.took.count() << " ms\n";
    EXPECT_EQ(supervisor.log("second.log"),
              std::vector<std::string>{"<3>could not start: another supervisor (pid " +
                                       std::to_string(supervisor.pid()) + ") serves " +
                                       supervisor.path("state/services.json") + ": " + lock + " is held"});

    // The first still serves: its sockets, its session, a new connection, its control socket.
    EXPECT_EQ(session.hello(), helloReply);
    Connection next(supervisor.path("run/helper.sock"));
    EXPECT_EQ(next.hello(), helloReply);
    EXPECT_EQ(supervisor.control(ServiceControlCommand::status, fanService),
              statusIs(ServiceStatus::enabled));
    EXPECT_EQ(supervisor.helperPids().size(), 1u);
}

/// Forks a client of this program that runs as `uid` and, for `duration`, connects to `path`,
/// sends `requests` one after another, each answered with one of `replies` (byte for byte), and
/// closes. Writes the number of answered requests to `report` at the end and exits 0; 3 when it
/// could not connect, 6 for another reply. A connection closed without an answer (one beyond the
/// uid's sessions, while the supervisor has not yet seen the last one end) counts nothing, and the
/// client waits 10 ms before it connects again, as the application would not try again at once.
/// Only system calls in the child.
pid_t changeAgainAndAgainAs(const std::string& path, uid_t uid, const std::vector<Bytes>& requests,
                            const std::vector<Bytes>& replies, std::chrono::milliseconds duration,
                            int report) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    testing::closeInheritedDescriptors({report});
    if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(2);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const auto elapsed = [&] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    };
    std::uint64_t answered = 0;
    static std::uint8_t buffer[256];
    while (elapsed() < duration.count()) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) _exit(3);
        for (const auto& request : requests) {
            const auto count = send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0
                                   ? -1
                                   : recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0) {
                const timespec pause{.tv_sec = 0, .tv_nsec = 10'000'000};
                nanosleep(&pause, nullptr);
                break;
            }
            bool known = false;
            for (const auto& reply : replies)
                known = known || (static_cast<std::size_t>(count) == reply.size() &&
                                  std::memcmp(buffer, reply.data(), reply.size()) == 0);
            if (!known) _exit(6);
            ++answered;
        }
        close(fd);
    }
    (void)!write(report, &answered, sizeof answered);
    _exit(0);
}

/// The user at the console switches the fan helper on and off from four processes for `duration`:
/// the log gets at most the uid's ten lines a minute (and the count of the rest), and root's status
/// is answered at once all along.
void switchedAgainAndAgain(std::chrono::milliseconds duration) {
    constexpr uid_t consoleUid = 4242;
    Supervisor supervisor;
    fs::create_directory(supervisor.path("bus"));
    test::FakeLogind logind(supervisor.path("bus"), consoleUid);
    ASSERT_TRUE(logind.ready());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", logind.address().c_str(), 1);
    supervisor.start();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const auto control = supervisor.path("run/services.sock");
    const auto registry = supervisor.path("state/services.json");
    const auto request = [](ServiceControlCommand command) {
        return frameOf(ServiceControlRequest{command, fanService}.toMessage());
    };
    const auto ok = frameOf(serviceOkReply());

    // A request that changes nothing writes nothing, and says nothing.
    const auto consoleAsks = [&](ServiceControlCommand command) {
        EXPECT_EQ(testing::waitFor(testing::exchangeAs(control, consoleUid, {{request(command), ok}})), 0);
    };
    consoleAsks(ServiceControlCommand::register_);
    struct stat first {};
    ASSERT_EQ(stat(registry.c_str(), &first), 0);
    consoleAsks(ServiceControlCommand::register_);
    struct stat second {};
    ASSERT_EQ(stat(registry.c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino) << "rewritten for a request that changed nothing";
    EXPECT_EQ(supervisor.linesContaining("requested; it waits for root's approval"), 1u);

    // Root's status on the control socket, asked again and again for `length`: how long each took.
    const auto rootStatuses = [&](std::chrono::milliseconds length) {
        std::vector<std::chrono::milliseconds> took;
        for (const auto end = std::chrono::steady_clock::now() + length;
             std::chrono::steady_clock::now() < end;) {
            const auto started = std::chrono::steady_clock::now();
            const auto answer = supervisor.control(ServiceControlCommand::status, fanService);
            took.push_back(since(started));
            EXPECT_TRUE(answer == statusIs(ServiceStatus::requiresApproval) ||
                        answer == statusIs(ServiceStatus::notRegistered));
            std::this_thread::sleep_for(20ms);
        }
        std::ranges::sort(took);
        return took;
    };
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    std::vector<pid_t> clients;
    for (int client = 0; client < 4; ++client)
        clients.push_back(changeAgainAndAgainAs(
            control, consoleUid,
            {request(ServiceControlCommand::unregister), request(ServiceControlCommand::register_)},
            {ok, frameOf(serviceErrorReply(ServiceControlError::registryFailed))}, duration, report[1]));
    close(report[1]);
    // Root's command line beside them, as often as it can be run.
    std::vector<std::chrono::milliseconds> commands;
    std::thread commandLine([&, end = std::chrono::steady_clock::now() + duration] {
        while (std::chrono::steady_clock::now() < end) {
            const auto command = supervisor.timedStatus();
            EXPECT_EQ(command.status, 0) << command.output;
            commands.push_back(command.took);
        }
    });
    const auto statuses = rootStatuses(duration);
    commandLine.join();
    std::uint64_t answered = 0;
    for (const auto client : clients) {
        EXPECT_EQ(testing::waitFor(client), 0);
        std::uint64_t count = 0;
        if (read(report[0], &count, sizeof count) == sizeof count) answered += count;
    }
    close(report[0]);
    std::ranges::sort(commands);
    const auto median = [](const std::vector<std::chrono::milliseconds>& sorted) {
        return sorted[sorted.size() / 2];
    };
    const auto quarterSlowest = [](const std::vector<std::chrono::milliseconds>& sorted) {
        return sorted[sorted.size() - 1 - sorted.size() / 4];
    };
    std::cout << answered << " requests of the console user answered in " << duration.count()
              << " ms; root's status on the control socket: median " << median(statuses).count()
              << " ms, three in four within " << quarterSlowest(statuses).count() << " ms, slowest "
              << statuses.back().count() << " ms of " << statuses.size() << "; on the command line: median "
              << median(commands).count() << " ms, slowest " << commands.back().count() << " ms of "
              << commands.size() << "\n";
    EXPECT_GT(answered, 20u);
    // A loop that waits for the registry's writes holds a status up for 675 ms and more. Beside
    // busy processors an answer takes some 10 to 40 ms, and now and then one takes half a second:
    // judged by the many, not by the slowest few.
    // Enough of them for a median (a loaded machine ran 19 in the time).
    ASSERT_GE(statuses.size(), 10u);
    EXPECT_LT(median(statuses), 200ms);
    EXPECT_LT(quarterSlowest(statuses), 400ms);
    // A command line held up by the registry's lock gives up after a second and fails (its status
    // above); how long one takes to start and end is the machine's (1.7 s beside busy processors).
    ASSERT_FALSE(commands.empty());
    EXPECT_LT(median(commands), 5s);

    supervisor.signal(SIGTERM);
    ASSERT_EQ(supervisor.exitStatus(20s), 0);
    const auto fromUid =
        supervisor.linesContaining("uid 4242") - supervisor.linesContaining("more lines from uid 4242");
    const auto requested = supervisor.linesContaining("requested; it waits for root's approval");
    std::cout << fromUid + requested << " lines from the console user's requests\n";
    EXPECT_LE(fromUid + requested, 10u);
    EXPECT_EQ(supervisor.linesContaining("more lines from uid 4242 suppressed"), 1u);
}

TEST(ServiceSupervisorRealTimeTests, TheConsoleUserSwitchingAgainAndAgainWritesLittleAndHoldsUpNoOne) {
    switchedAgainAndAgain(5s);
}

// Labelled `long` (half a minute): run with ctest -L long.
TEST(ServiceSupervisorRealTimeTests, DISABLED_TheConsoleUserSwitchingForHalfAMinute) {
    switchedAgainAndAgain(30s);
}

}  // namespace service_supervisor_real_time_tests
}  // namespace varnel
