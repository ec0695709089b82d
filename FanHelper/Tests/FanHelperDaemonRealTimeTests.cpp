// VarnelHelper as a real root process: started by socket activation on a socket in a temporary
// folder, driving a copy of the applesmc machine's sysfs tree with the shipped allow-list, or a
// simulated controller whose values live in a state file. This test program is the configured
// application. No logind is on the (missing) system bus, so
// nobody sits at the console: the helper fails closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FanHelper/SMCClient.h"
#include "FanHelper/Tests/Support/FakeLogind.h"
#include "FanHelperProtocol/FanHelperProtocol.h"
#include "FanHelperProtocol/FanHelperReply.h"
#include "FanHelperProtocol/FanHelperRequest.h"
#include "Foundation/MessageFrames.h"
#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Service/ConsoleUser.h"
#include "Platform/Service/ListeningSocket.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"
#include "Platform/Service/Tests/Support/WaitingConnectionChecks.h"
#include "Platform/Simulated/SimulatedSMCDevice.h"

namespace varnel {
namespace helper_daemon_real_time_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Kind = FanHelperError::Kind;

constexpr const char* hwmonFolder = "sys/devices/platform/applesmc.768/hwmon/hwmon1/";

enum class Backend { hwmon, simulated };

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::hwmon ? "Hwmon" : "Simulated";
}
void PrintTo(Backend backend, std::ostream* out) {
    *out << (backend == Backend::hwmon ? "hwmon" : "simulated");
}

Bytes frameOf(const MessageTree& tree) { return messageFrame(tree).value(); }
Bytes frameOf(const FanHelperCommand& command) { return frameOf(FanHelperRequest(command).toMessage()); }

/// A helper process over its own folder: the sysfs tree or the simulated controller's state
/// file, the configuration, the socket, the log.
class Helper {
public:
    /// `faults`: the simulated controller's staged faults, as the configuration writes them; `lock`:
    /// where the hwmon back end's lock is, in the folder.
    explicit Helper(Backend backend = Backend::hwmon, const std::string& faults = "{}",
                    const std::string& lock = "helper.lock")
        : backend_(backend) {
        char pattern[] = "/tmp/varnel-helper-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        fs::permissions(folder_, fs::perms(0755));
        socket_ = (folder_ / "helper.sock").string();
        std::ofstream configuration(folder_ / "helper.json");
        configuration << R"({"application": ")" << fs::canonical("/proc/self/exe").string();
        if (backend == Backend::hwmon) {
            fs::copy(fs::path(VARNEL_LINUX_FIXTURES) / "sensors-intel-mac", folder_ / "root",
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            configuration << R"(", "sysfsRoot": ")" << (folder_ / "root").string() << R"(", "allowList": ")"
                          << VARNEL_FAN_ALLOW_LIST << R"(", "cpuinfo": ")"
                          << (folder_ / "root/proc/cpuinfo").string() << R"(", "lock": ")"
                          << (folder_ / lock).string() << R"("})";
        } else {
            configuration << R"(", "backend": "simulated", "fixture": ")" << VARNEL_SIMULATED_FIXTURES
                          << R"(/m5-max.json", "stateFile": ")" << (folder_ / "smc-state").string()
                          << R"(", "faults": )" << faults << "}";
        }
        configuration.close();
        fs::permissions(folder_ / "helper.json", fs::perms(0644));
    }
    ~Helper() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(folder_);
    }

    /// Starts the helper as systemd would (socket activation); its standard error into the log.
    void start(std::vector<std::string> extra = {}) {
        const int listener = listeningSocket(socket_).value();
        const int log =
            open((folder_ / "helper.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        extra.push_back((folder_ / "helper.json").string());
        pid_ = testing::startSocketActivated(
            VARNEL_HELPER_EXECUTABLE, extra, listener, log,
            busAddress_.empty() ? "unix:path=" + (folder_ / "no-bus").string() : busAddress_);
        close(listener);
        close(log);
    }

    /// Runs the helper to its end with `extra` arguments; its status.
    int runToEnd(std::vector<std::string> extra) {
        start(std::move(extra));
        return waitForExit(20s).value_or(-1);
    }

    /// The exit status, or nullopt when it has not ended within `limit`.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    void signal(int number) const { kill(pid_, number); }

    /// Starts another helper with `extra` arguments on the same configuration (and so the same
    /// fans), over a socket of its own; its pid. Its log is "another.log".
    pid_t startAnother(std::vector<std::string> extra = {}) {
        const auto socket = (folder_ / "another.sock").string();
        fs::remove(socket);
        const int listener = listeningSocket(socket).value();
        const int log =
            open((folder_ / "another.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        extra.push_back((folder_ / "helper.json").string());
        const pid_t pid = testing::startSocketActivated(VARNEL_HELPER_EXECUTABLE, extra, listener, log,
                                                        "unix:path=" + (folder_ / "no-bus").string());
        close(listener);
        close(log);
        return pid;
    }
    /// Runs another helper as `startAnother` does, to its end; its status.
    int runAnother(std::vector<std::string> extra = {}) {
        return testing::waitFor(startAnother(std::move(extra)));
    }

    std::vector<std::string> log() const {
        std::ifstream file(folder_ / "helper.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    /// Whether fan `fan` (from 0) is under manual control: "1" or "0".
    std::string fanManual(int fan) const {
        if (backend_ == Backend::hwmon) return attribute("fan" + std::to_string(fan + 1) + "_manual");
        const auto value = simulatedValue("F" + std::to_string(fan) + "md");
        return value ? std::to_string((*value)[0]) : "<none>";
    }
    /// Puts fan `fan` under manual control behind the helper's back.
    void setFanManual(int fan) const {
        if (backend_ == Backend::hwmon) {
            std::ofstream(folder_ / "root" / hwmonFolder / ("fan" + std::to_string(fan + 1) + "_manual"))
                << "1";
            return;
        }
        SimulatedSMCSharedFile::map(stateFile(), false)
            ->setValue(*SMCKey::fromText("F" + std::to_string(fan) + "md"), SMCBytes{1});
    }
    /// Fan `fan`'s target speed in rpm, as text.
    std::string fanTarget(int fan) const {
        if (backend_ == Backend::hwmon) return attribute("fan" + std::to_string(fan + 1) + "_output");
        const auto value = simulatedValue("F" + std::to_string(fan) + "Tg");
        const auto rpm = value ? floatValue(*value, {4, SMCDataType::float_}) : std::nullopt;
        return rpm ? std::to_string(static_cast<int>(*rpm)) : "<none>";
    }

    const std::string& socketPath() const { return socket_; }
    const fs::path& folder() const { return folder_; }
    /// The system bus the helper is told to use (by default one that does not exist).
    void useBus(std::string address) { busAddress_ = std::move(address); }

private:
    std::string attribute(const std::string& file) const {
        return readTrimmedAttribute((folder_ / "root" / hwmonFolder / file).string()).value_or("<none>");
    }
    std::string stateFile() const { return (folder_ / "smc-state").string(); }
    std::optional<SMCBytes> simulatedValue(const std::string& key) const {
        const auto file = SimulatedSMCSharedFile::map(stateFile(), false);
        if (!file) return std::nullopt;
        const auto position = file->position(*SMCKey::fromText(key));
        return position ? std::optional(file->value(*position)) : std::nullopt;
    }

    Backend backend_;
    fs::path folder_;
    std::string busAddress_;
    std::string socket_;
    pid_t pid_ = -1;
};

/// A session of this program (the application) with the helper.
class Session {
public:
    explicit Session(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, path.size());
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Session() { close(fd_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool send(const Bytes& bytes) const {
        return connected_ &&
               ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    /// The next reply, or nullopt at the end of the stream (or after 20 s).
    std::optional<FanHelperReply> next() {
        while (true) {
            if (auto frame = reader_.next()) {
                if (!frame->has_value()) return std::nullopt;
                auto reply = FanHelperReply::fromMessage(**frame);
                return reply ? std::optional(*reply) : std::nullopt;
            }
            if (!readSome()) return std::nullopt;
        }
    }

    std::optional<FanHelperReply> ask(const FanHelperCommand& command) {
        return send(frameOf(command)) ? next() : std::nullopt;
    }
    int descriptor() const noexcept { return fd_; }

    /// Whether the helper ends the session without sending one byte.
    bool endsWithoutAByte() {
        std::uint8_t byte = 0;
        pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
        return poll(&entry, 1, 20000) == 1 && recv(fd_, &byte, 1, 0) == 0;
    }

private:
    bool readSome() {
        pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
        if (poll(&entry, 1, 20000) != 1) return false;
        std::uint8_t buffer[4096];
        const auto count = recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0) return false;
        reader_.append(std::span(buffer, static_cast<std::size_t>(count)));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    MessageFrameReader reader_;
};

// Both back ends' machines have two fans that the helper drives, read as their files and the
// fixture say.
FanHelperReply helloReply(Backend backend = Backend::hwmon) {
    const float maximum = backend == Backend::hwmon ? 5800.0f : 6000.0f;
    const float rpm = backend == Backend::hwmon ? 2000.0f : 1800.0f;
    return FanHelperReply::hello(
        "unknown", FanHelperProtocol::version,
        FanHelperReply::Fans{2,
                             true,
                             {{0, 1200.0f, maximum, rpm},
                              {1, 1200.0f, backend == Backend::hwmon ? 5500.0f : 6000.0f, 2100.0f}}});
}

/// The daemon over either back end.
class EitherBackend : public ::testing::TestWithParam<Backend> {};

TEST_P(EitherBackend, AnswersTheApplicationAndFailsClosedWithoutLogind) {
    Helper helper(GetParam());
    helper.start();
    Session first(helper.socketPath());
    EXPECT_EQ(first.ask(FanHelperCommand::hello()), helloReply(GetParam()));
    Session second(helper.socketPath());
    EXPECT_EQ(second.ask(FanHelperCommand::hello()), helloReply(GetParam()));
    // Nobody at the console: manual control and renewals are refused, the rest is answered.
    const auto notConsoleUser = FanHelperReply::failure(FanHelperError{Kind::notConsoleUser});
    EXPECT_EQ(first.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))), notConsoleUser);
    EXPECT_EQ(first.ask(FanHelperCommand::renewLease()), notConsoleUser);
    EXPECT_EQ(second.ask(FanHelperCommand::restoreAutomatic()), FanHelperReply::ok(0));
    EXPECT_EQ(second.ask(FanHelperCommand::hello()), helloReply(GetParam()));
    EXPECT_EQ(helper.fanManual(0), "0");
}

TEST(FanHelperDaemonRealTimeTests, RefusesAnotherExecutableBeforeReadingIt) {
    Helper helper;
    helper.start();
    // The helper closes the connection without reading it, so the end may come as a reset, or as a
    // broken pipe when it closes before the hello is sent: no byte either way.
    EXPECT_EQ(testing::bytesAnotherExecutableGets(helper.socketPath(), frameOf(FanHelperCommand::hello())),
              0);
    // The helper still serves the application, and logged who it refused.
    Session session(helper.socketPath());
    EXPECT_EQ(session.ask(FanHelperCommand::hello()), helloReply());
    const auto lines = helper.log();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[2].starts_with("<5>refused peer: uid 0, pid ")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(", program " + testing::python3Path() + ": not the application"))
        << lines[2];
}

TEST(FanHelperDaemonRealTimeTests, CancelsASessionWhoseMessageDoesNotDecode) {
    Helper helper;
    helper.start();
    auto hello = FanHelperRequest(FanHelperCommand::hello()).toMessage();
    auto extraKey = std::move(hello).appending("extra", MessageTree::boolean(true));
    std::vector<FanCurvePoint> sevenPoints;
    for (int i = 0; i < 7; ++i)
        sevenPoints.push_back({40.0f + 5 * i, 1500.0f + 200 * i});
    const auto tooManyPoints = frameOf(FanHelperCommand::setFan(0, FanModeRequest::curve(sevenPoints)));
    Bytes tooLong = {0x70, 0x11, 0x01, 0x00};
    tooLong.resize(70'000, 0);
    auto truncated = frameOf(FanHelperCommand::hello());
    truncated.pop_back();
    truncated[0] = static_cast<std::uint8_t>(truncated[0] - 1);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {{"an extra key", frameOf(extraKey)},
                 {"seven points", tooManyPoints},
                 {"a frame of 70 KB", tooLong},
                 {"a truncated tree", truncated}};
    Session bystander(helper.socketPath());
    EXPECT_EQ(bystander.ask(FanHelperCommand::hello()), helloReply());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = helper.log().size();
        Session session(helper.socketPath());
        session.send(c.bytes);
        EXPECT_TRUE(session.endsWithoutAByte());
        EXPECT_EQ(bystander.ask(FanHelperCommand::hello()), helloReply());
        const auto lines = helper.log();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), "<5>invalid message: session cancelled");
    }
}

TEST_P(EitherBackend, SIGTERMRestoresEveryFanAndLeaves) {
    Helper helper(GetParam());
    helper.start();
    Session session(helper.socketPath());
    EXPECT_EQ(session.ask(FanHelperCommand::hello()), helloReply(GetParam()));
    // A fan left manual behind the helper's back is restored all the same.
    helper.setFanManual(0);
    helper.signal(SIGTERM);
    EXPECT_EQ(helper.waitForExit(5s), 0);
    EXPECT_EQ(helper.fanManual(0), "0");
    const auto lines = helper.log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "<6>every fan automatic (terminated)");
    EXPECT_EQ(lines.back(), "<6>leaving");
}

TEST(FanHelperDaemonRealTimeTests, LeavesAboutTenSecondsAfterAStartWithOnlyHellos) {
    Helper helper;
    const auto started = std::chrono::steady_clock::now();
    helper.start();
    Session session(helper.socketPath());
    EXPECT_EQ(session.ask(FanHelperCommand::hello()), helloReply());
    EXPECT_EQ(helper.waitForExit(14s), 0);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, 9500ms);
    EXPECT_EQ(helper.log(),
              (std::vector<std::string>{"<6>started: Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz, 2 "
                                        "fan(s), manual control supported",
                                        "<6>every fan automatic (start)", "<6>leaving"}));
}

TEST_P(EitherBackend, RestoreAutomaticReturnsAFanASIGKILLLeftManual) {
    Helper helper(GetParam());
    helper.start();
    Session session(helper.socketPath());
    EXPECT_EQ(session.ask(FanHelperCommand::hello()), helloReply(GetParam()));
    helper.setFanManual(1);
    helper.signal(SIGKILL);
    EXPECT_EQ(helper.waitForExit(5s), 128 + SIGKILL);
    EXPECT_EQ(helper.fanManual(1), "1");
    EXPECT_EQ(helper.runToEnd({"--restore-automatic"}), 0);
    EXPECT_EQ(helper.fanManual(1), "0");
    EXPECT_EQ(helper.log().back(), "<6>every fan automatic (start)");
}

TEST(FanHelperDaemonRealTimeTests, AnUntrustedConfigurationEndsTheStart) {
    Helper helper;
    fs::permissions(helper.folder() / "helper.json", fs::perms(0666));
    EXPECT_EQ(helper.runToEnd({}), 1);
    ASSERT_EQ(helper.log().size(), 1u);
    EXPECT_TRUE(helper.log()[0].starts_with("<3>could not start: ")) << helper.log()[0];
}

/// One request of a forked client and the reply it must get, byte for byte.
struct Exchange {
    Bytes request;
    Bytes reply;
};

Bytes replyFrame(const FanHelperReply& reply) { return frameOf(reply.toMessage()); }

/// Forks a client of this program that runs as `uid`, first starts /bin/sleep 60 when asked (a
/// child that must not inherit the session), makes the exchanges, and then either exits (status
/// 0 when every reply was the expected one) or, with `ready`, writes one byte to it and waits to
/// be killed. Only system calls in the child, on bytes prepared here.
pid_t forkClient(const std::string& path, uid_t uid, const std::vector<Exchange>& exchanges, int ready = -1,
                 pid_t* sleeper = nullptr) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    int sleeperPipe[2] = {-1, -1};
    if (sleeper != nullptr && pipe2(sleeperPipe, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid != 0) {
        if (sleeper != nullptr) {
            close(sleeperPipe[1]);
            (void)!read(sleeperPipe[0], sleeper, sizeof *sleeper);
            close(sleeperPipe[0]);
        }
        return pid;
    }
    if (uid != 0 && (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)) _exit(2);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(3);
    if (sleeper != nullptr) {
        const pid_t child = fork();
        if (child == 0) {
            execl("/bin/sleep", "sleep", "60", nullptr);
            _exit(127);
        }
        (void)!write(sleeperPipe[1], &child, sizeof child);
    }
    static std::uint8_t buffer[65'536];
    for (const auto& exchange : exchanges) {
        if (send(fd, exchange.request.data(), exchange.request.size(), MSG_NOSIGNAL) < 0) _exit(4);
        std::size_t got = 0;
        while (got < exchange.reply.size()) {
            const auto count = recv(fd, buffer + got, exchange.reply.size() - got, 0);
            if (count <= 0) _exit(5);
            got += static_cast<std::size_t>(count);
        }
        if (memcmp(buffer, exchange.reply.data(), got) != 0) _exit(6);
    }
    if (ready < 0) _exit(0);
    const char byte = 1;
    (void)!write(ready, &byte, 1);
    while (true)
        pause();
}

int statusOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// How many lines of `lines` begin with `prefix`.
std::size_t countStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(prefix); }));
}

/// The helper with a stand-in logind that puts this program's user (root) at the console.
class ConsoleHelper : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        ASSERT_TRUE(logind_.ready());
        helper_.useBus(logind_.address());
        helper_.start();
    }
    void TearDown() override {
        if (!HasFailure()) return;
        std::cout << "the helper's log:\n";
        for (const auto& line : helper_.log())
            std::cout << "  " << line << '\n';
    }

    std::vector<std::string> lastLines(std::size_t count) const {
        const auto lines = helper_.log();
        return lines.size() < count
                   ? lines
                   : std::vector(lines.end() - static_cast<std::ptrdiff_t>(count), lines.end());
    }

    Helper helper_{GetParam()};
    test::FakeLogind logind_{helper_.folder(), 0};
};

const Bytes fixedRequest = frameOf(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000)));

TEST_P(ConsoleHelper, OnlyTheConsoleUserTakesManualControl) {
    const auto notConsoleUser = replyFrame(FanHelperReply::failure(FanHelperError{Kind::notConsoleUser}));
    const auto otherUser =
        forkClient(helper_.socketPath(), 65534,
                   {{frameOf(FanHelperCommand::hello()), replyFrame(helloReply(GetParam()))},
                    {fixedRequest, notConsoleUser},
                    {frameOf(FanHelperCommand::renewLease()), notConsoleUser},
                    {frameOf(FanHelperCommand::restoreAutomatic()), replyFrame(FanHelperReply::ok(0))}});
    EXPECT_EQ(statusOf(otherUser), 0) << "another uid than the seat's";
    EXPECT_EQ(helper_.fanManual(0), "0");

    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))), FanHelperReply::ok(30));
    EXPECT_EQ(helper_.fanManual(0), "1");
    EXPECT_EQ(helper_.fanTarget(0), "3000");
    EXPECT_EQ(session.ask(FanHelperCommand::renewLease()), FanHelperReply::ok(30));
}

TEST_P(ConsoleHelper, JudgesEachRequestByLogindsLatestAnswerWithoutAskingItAgain) {
    const auto notConsoleUser = FanHelperReply::failure(FanHelperError{Kind::notConsoleUser});
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))), FanHelperReply::ok(30));
    const auto firstReads = logind_.propertyReads();
    EXPECT_GE(firstReads, 4) << "the seat's active session, its owner, class and state";
    // Nothing changed at the console: no request reads logind again.
    for (int renewal = 0; renewal < 5; ++renewal)
        EXPECT_EQ(session.ask(FanHelperCommand::renewLease()), FanHelperReply::ok(30));
    EXPECT_EQ(session.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3200))), FanHelperReply::ok(30));
    EXPECT_EQ(logind_.propertyReads(), firstReads);

    // Another user takes the console: the very next request is judged by the new session, and
    // the answers after it by the same, read once.
    const struct {
        uid_t atConsole;
        FanHelperReply expected;
    } switches[] = {{4242, notConsoleUser}, {65534, notConsoleUser}, {0, FanHelperReply::ok(30)}};
    for (const auto& change : switches) {
        logind_.switchUser(change.atConsole);
        const auto before = logind_.propertyReads();
        EXPECT_EQ(session.ask(FanHelperCommand::renewLease()), change.expected) << "uid " << change.atConsole;
        const auto afterFirst = logind_.propertyReads();
        EXPECT_GT(afterFirst, before) << "uid " << change.atConsole;
        EXPECT_EQ(session.ask(FanHelperCommand::renewLease()), change.expected) << "uid " << change.atConsole;
        EXPECT_EQ(logind_.propertyReads(), afterFirst) << "uid " << change.atConsole;
    }
    EXPECT_EQ(helper_.fanTarget(0), "3200");

    // The bus dropped: nothing kept answers for logind any more, and without it nobody is at the
    // console.
    logind_.stopBus();
    EXPECT_EQ(session.ask(FanHelperCommand::renewLease()), notConsoleUser);
}

TEST_P(ConsoleHelper, OneHelperDrivesTheFansAndARestoreWaitsForItsEnd) {
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))), FanHelperReply::ok(30));
    EXPECT_EQ(helper_.runAnother(), 1);
    // A restore touches nothing while the first one drives the fans, and goes on when it ends: it
    // says it waits once it found the lock held, however long a loaded machine takes to start it.
    const pid_t restore = helper_.startAnother({"--restore-automatic"});
    const auto anotherLog = [&] {
        std::ifstream file(helper_.folder() / "another.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    };
    const auto waiting = [&] { return anotherLog().size() >= 2; };
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         !waiting() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(waiting()) << "the restore said nothing";
    EXPECT_EQ(waitpid(restore, nullptr, WNOHANG), 0);
    EXPECT_EQ(helper_.fanManual(0), "1");
    EXPECT_EQ(session.ask(FanHelperCommand::renewLease()), FanHelperReply::ok(30));
    helper_.signal(SIGTERM);
    EXPECT_EQ(helper_.waitForExit(5s), 0);
    EXPECT_EQ(statusOf(restore), 0);
    EXPECT_EQ(helper_.fanManual(0), "0");
    const auto lines = anotherLog();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "<3>could not start: another fan helper drives these fans");
    EXPECT_EQ(lines[1], "<6>waiting for the fan helper that drives these fans");
    EXPECT_EQ(lines.back(), "<6>every fan automatic (start)");
}

TEST(FanHelperDaemonRealTimeTests, ALockFileOthersCouldHoldStopsTheHelperButNoRestore) {
    const struct {
        const char* name;
        std::function<void(const fs::path& lock)> make;
        const char* problem;
    } cases[] = {
        {"a link to a file of root's",
         [](const fs::path& lock) {
             std::ofstream(lock.parent_path() / "elsewhere");
             fs::permissions(lock.parent_path() / "elsewhere", fs::perms(0600));
             fs::create_symlink(lock.parent_path() / "elsewhere", lock);
         },
         "Too many levels of symbolic links"},
        {"another user's file",
         [](const fs::path& lock) {
             std::ofstream{lock};
             fs::permissions(lock, fs::perms(0600));
             ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
         },
         "is not a file of root's alone"},
        {"a file others may read",
         [](const fs::path& lock) {
             std::ofstream{lock};
             fs::permissions(lock, fs::perms(0644));
         },
         "is not a file of root's alone"},
        {"a folder", [](const fs::path& lock) { fs::create_directory(lock); }, "Is a directory"},
        {"in a folder others may write in",
         [](const fs::path& lock) { fs::permissions(lock.parent_path(), fs::perms(0777)); },
         "is not root's alone"},
    };
    for (const auto& c : cases) {
        Helper helper(Backend::hwmon, "{}", "run/helper.lock");
        fs::create_directory(helper.folder() / "run");
        c.make(helper.folder() / "run/helper.lock");
        EXPECT_EQ(helper.runToEnd({}), 1) << c.name;
        ASSERT_EQ(helper.log().size(), 1u) << c.name;
        EXPECT_TRUE(helper.log()[0].starts_with("<3>could not start: ")) << helper.log()[0];
        EXPECT_NE(helper.log()[0].find(c.problem), std::string::npos) << helper.log()[0];
        helper.setFanManual(0);
        EXPECT_EQ(helper.runToEnd({"--restore-automatic"}), 0) << c.name;
        EXPECT_EQ(helper.fanManual(0), "0") << c.name;
        EXPECT_NE(helper.log()[1].find(": the fans are restored without the lock"), std::string::npos)
            << helper.log()[1];
    }
}

TEST_P(ConsoleHelper, SIGTERMRestoresManualFansAndLeaves) {
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))), FanHelperReply::ok(30));
    EXPECT_EQ(session.ask(FanHelperCommand::setFan(1, FanModeRequest::fixed(2500))), FanHelperReply::ok(30));
    helper_.signal(SIGTERM);
    EXPECT_EQ(helper_.waitForExit(5s), 0);
    EXPECT_EQ(helper_.fanManual(0), "0");
    EXPECT_EQ(helper_.fanManual(1), "0");
    EXPECT_EQ(lastLines(2), (std::vector<std::string>{"<6>every fan automatic (terminated)", "<6>leaving"}));
}

TEST_P(ConsoleHelper, TheOwnerGoneRestoresEveryFanEvenWhenItsChildLivesOn) {
    // A session that does not own manual control ends: nothing changes.
    EXPECT_EQ(
        statusOf(forkClient(helper_.socketPath(), 0,
                            {{frameOf(FanHelperCommand::hello()), replyFrame(helloReply(GetParam()))}})),
        0);
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    pid_t sleeper = -1;
    const pid_t owner = forkClient(helper_.socketPath(), 0,
                                   {{fixedRequest, replyFrame(FanHelperReply::ok(30))}}, ready[1], &sleeper);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(helper_.fanManual(0), "1");
    kill(owner, SIGKILL);
    statusOf(owner);
    EXPECT_EQ(helper_.waitForExit(5s), 0);
    EXPECT_EQ(helper_.fanManual(0), "0");
    EXPECT_EQ(lastLines(2), (std::vector<std::string>{"<6>every fan automatic (clientGone)", "<6>leaving"}));
    if (sleeper > 0) kill(sleeper, SIGKILL);
    close(ready[0]);
    close(ready[1]);
}

TEST_P(ConsoleHelper, TheLeaseRunsOutThirtySecondsAfterTheLastRenewal) {
    if (GetParam() == Backend::simulated)
        GTEST_SKIP() << "the lease is the daemon's, whatever drives the fans";
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))), FanHelperReply::ok(30));
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(session.ask(FanHelperCommand::renewLease()), FanHelperReply::ok(30));
    const auto renewed = std::chrono::steady_clock::now();
    EXPECT_EQ(helper_.waitForExit(40s), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - renewed, 29s);
    EXPECT_EQ(helper_.fanManual(0), "0");
    EXPECT_EQ(lastLines(2),
              (std::vector<std::string>{"<6>every fan automatic (leaseExpired)", "<6>leaving"}));
}

TEST_P(ConsoleHelper, BeforeSleepEveryFanIsRestoredThenTheInhibitorReleased) {
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))), FanHelperReply::ok(30));
    EXPECT_EQ(logind_.inhibitors(), 1);
    std::promise<std::string> atRelease;
    logind_.onInhibitorReleased([&] { atRelease.set_value(helper_.fanManual(0)); });
    logind_.prepareForSleep();
    EXPECT_EQ(helper_.waitForExit(5s), 0);
    auto released = atRelease.get_future();
    ASSERT_EQ(released.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(released.get(), "0") << "the fan when the sleep was allowed";
    EXPECT_EQ(lastLines(2), (std::vector<std::string>{"<6>every fan automatic (sleep)", "<6>leaving"}));
}

TEST_P(ConsoleHelper, ASilentLoginManagerHoldsUpNoOtherSessionAndIsNotTakenForARefusal) {
    // The helper past its own call to logind (its sleep inhibitor); then logind stops answering
    // before anything of the console was asked, so the next question has to wait for it.
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         logind_.inhibitors() < 1 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(logind_.inhibitors(), 1);
    logind_.freeze();
    Session asking(helper_.socketPath());
    Session other(helper_.socketPath());
    EXPECT_EQ(other.ask(FanHelperCommand::hello()), helloReply(GetParam()));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(asking.send(fixedRequest));
    ASSERT_TRUE(asking.send(frameOf(FanHelperCommand::hello())));
    // Another session (root's, the application reading the fans) is answered while the question
    // is out (one round trip, well within the patience), not after it.
    EXPECT_EQ(other.ask(FanHelperCommand::hello()), helloReply(GetParam()));
    pollfd entry{.fd = asking.descriptor(), .events = POLLIN, .revents = 0};
    EXPECT_EQ(poll(&entry, 1, 0), 0) << "the other session was answered only once logind's answer was";
    EXPECT_EQ(other.ask(FanHelperCommand::restoreAutomatic()), FanHelperReply::ok(0));

    // The question unanswered: nothing changed, the application is told to try again, not that its
    // user is not at the console; the session's next request comes after it.
    EXPECT_EQ(asking.next(), FanHelperReply::failure(FanHelperError{Kind::rateLimited}));
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_GE(took, ConsoleWatch::patience);
    std::cout << "answered " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after logind was asked\n";
    EXPECT_EQ(asking.next(), helloReply(GetParam()));
    EXPECT_EQ(helper_.fanManual(0), "0");
    const auto lines = helper_.log();
    EXPECT_EQ(countStarting(lines, "<5>setFan from uid 0, pid " + std::to_string(getpid()) +
                                       " not made: the login manager did not answer"),
              1u);
    EXPECT_EQ(
        std::ranges::count_if(
            lines, [](const std::string& line) { return line.find("notConsoleUser") != std::string::npos; }),
        0);

    // logind answers again: so does the helper.
    logind_.thaw();
    EXPECT_EQ(asking.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))), FanHelperReply::ok(30));
    EXPECT_EQ(helper_.fanManual(0), "1");
}

TEST(FanHelperDaemonRealTimeTests, AWriteTheSimulatedControllerRefusesIsReportedAndUndone) {
    Helper helper(Backend::simulated, R"({"F0md": {"refuseWrites": 132}})");
    test::FakeLogind logind(helper.folder(), 0);
    ASSERT_TRUE(logind.ready());
    helper.useBus(logind.address());
    helper.start();
    Session session(helper.socketPath());
    EXPECT_EQ(session.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))),
              FanHelperReply::failure(FanHelperError::smcError(132)));
    EXPECT_EQ(helper.fanManual(0), "0");
    const auto lines = helper.log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "<6>every fan automatic (failedWrite)");
    EXPECT_EQ(lines.back(), "<5>request rejected: smcError(code: 132)");
}

INSTANTIATE_TEST_SUITE_P(FanHelperDaemonRealTimeTests, EitherBackend,
                         ::testing::Values(Backend::hwmon, Backend::simulated), backendName);
INSTANTIATE_TEST_SUITE_P(FanHelperDaemonRealTimeTests, ConsoleHelper,
                         ::testing::Values(Backend::hwmon, Backend::simulated), backendName);

TEST(FanHelperDaemonRealTimeTests, OtherUsersNeitherCrowdOutTheConsoleUserNorKeepIdleSessions) {
    constexpr uid_t consoleUid = 4242;
    constexpr uid_t nobody = 65534;
    Helper helper;
    test::FakeLogind logind(helper.folder(), consoleUid);
    ASSERT_TRUE(logind.ready());
    helper.useBus(logind.address());
    helper.start();
    // One user opens 200 sessions of the application and sends nothing; four others fill the rest
    // of the room that users share.
    testing::IdleConnections crowd(helper.socketPath(), nobody, 200);
    std::vector<std::unique_ptr<testing::IdleConnections>> others;
    for (uid_t uid = 20001; uid <= 20004; ++uid)
        others.push_back(std::make_unique<testing::IdleConnections>(helper.socketPath(), uid, 4));

    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const auto asked = std::chrono::steady_clock::now();
    const pid_t console = testing::exchangeAs(helper.socketPath(), consoleUid,
                                              {{frameOf(FanHelperCommand::hello()), replyFrame(helloReply())},
                                               {fixedRequest, replyFrame(FanHelperReply::ok(30))}},
                                              ready[1]);
    close(ready[1]);
    pollfd entry{.fd = ready[0], .events = POLLIN, .revents = 0};
    ASSERT_EQ(poll(&entry, 1, 30000), 1) << "the console user was not served";
    const auto served = std::chrono::steady_clock::now() - asked;
    close(ready[0]);
    std::cout << "console user served in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(served).count() << " ms\n";
    EXPECT_EQ(helper.fanManual(0), "1");

    // The sessions beyond the uid's four end at once, the four after their idle limit.
    const auto ends = crowd.ends();
    EXPECT_EQ(ends.connected, 200);
    EXPECT_EQ(ends.closedAtOnce, 196);
    ASSERT_TRUE(ends.last) << "idle sessions were kept";
    EXPECT_GE(*ends.last, 5s);
    // Served while the crowd still held the room, not once its idle sessions were closed: a console
    // user who had to wait for the room would be served after the crowd saw its last session end,
    // however slow the machine (its connects alone can take seconds beside other work).
    ASSERT_TRUE(ends.lastAt);
    EXPECT_LT(asked + served, *ends.lastAt)
        << "the console user was served only once the idle sessions were closed";
    std::cout << "idle sessions closed " << ends.last->count() << " ms after the last connect\n";
    // The console user's session is not idle: it owns the fans, and its lease watches it.
    EXPECT_EQ(helper.fanManual(0), "1");
    kill(console, SIGKILL);
    EXPECT_EQ(statusOf(console), 128 + SIGKILL);
    EXPECT_EQ(helper.waitForExit(5s), 0);
    EXPECT_EQ(helper.fanManual(0), "0");

    // Each refusal is logged, ten a minute for one uid.
    const auto lines = helper.log();
    EXPECT_EQ(countStarting(lines, "<5>refused peer: uid 65534, pid "), 10u);
    EXPECT_EQ(countStarting(lines, "<5>refused peer: uid 20004, pid "), 4u);
}

TEST(FanHelperDaemonRealTimeTests, AConnectionPastAFullRoomWaitsForLogindWithoutHoldingUpRoot) {
    constexpr uid_t consoleUid = 4242;
    Helper helper;
    test::FakeLogind logind(helper.folder(), consoleUid);
    ASSERT_TRUE(logind.ready());
    helper.useBus(logind.address());
    helper.start();
    // The helper past its own call to logind (its sleep inhibitor); then logind stops answering
    // before anything of the console was asked, so the next admission past the full room has to
    // ask it.
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         logind.inhibitors() < 1 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(logind.inhibitors(), 1);
    logind.freeze();
    std::vector<std::unique_ptr<testing::IdleConnections>> crowd;
    for (uid_t uid = 20001; uid <= 20004; ++uid)
        crowd.push_back(std::make_unique<testing::IdleConnections>(helper.socketPath(), uid, 4));
    Session root(helper.socketPath());
    ASSERT_EQ(root.ask(FanHelperCommand::hello()), helloReply());

    // The console user's connection waits for logind: root, on its session and on a new one
    // (accepted after the waiting one), is served on, and the user's next connection meanwhile is
    // refused.
    testing::IdleConnections waiting(helper.socketPath(), consoleUid, 1);
    const pid_t another = testing::sendEachTimeAs(helper.socketPath(), consoleUid, fixedRequest, 1);
    Session late(helper.socketPath());
    EXPECT_EQ(late.ask(FanHelperCommand::hello()), helloReply());
    EXPECT_EQ(root.ask(FanHelperCommand::restoreAutomatic()), FanHelperReply::ok(0));
    const auto served = std::chrono::steady_clock::now();
    EXPECT_EQ(statusOf(another), 0);

    // logind's question unanswered: the waiting connection counts as another user's, refused.
    testing::expectRefusedOnceLogindLeftItUnanswered(waiting.ends(), served, ConsoleWatch::patience, another,
                                                     [&] { return helper.log(); });

    // logind answers again: the console user is admitted past the full room and takes the fans.
    logind.thaw();
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t console = testing::exchangeAs(helper.socketPath(), consoleUid,
                                              {{fixedRequest, replyFrame(FanHelperReply::ok(30))}}, ready[1]);
    close(ready[1]);
    pollfd entry{.fd = ready[0], .events = POLLIN, .revents = 0};
    EXPECT_EQ(poll(&entry, 1, 30000), 1) << "the console user was not served";
    close(ready[0]);
    EXPECT_EQ(helper.fanManual(0), "1");
    kill(console, SIGKILL);
    EXPECT_EQ(statusOf(console), 128 + SIGKILL);
}

TEST(FanHelperDaemonRealTimeTests, ASessionLogindClosesWithoutASignalIsNoLongerAtTheConsole) {
    // logind's files of seats and sessions, in this test's own mount namespace (the helper's too).
    if (!fs::is_directory("/run/systemd")) GTEST_SKIP() << "no /run/systemd to mount over";
    ASSERT_EQ(unshare(CLONE_NEWNS), 0);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ASSERT_EQ(mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=0755"), 0);
    fs::create_directory("/run/systemd/seats");
    fs::create_directory("/run/systemd/sessions");
    {
        Helper helper;
        test::FakeLogind logind(helper.folder(), 0);
        ASSERT_TRUE(logind.ready());
        helper.useBus(logind.address());
        helper.start();
        Session session(helper.socketPath());
        EXPECT_EQ(session.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))),
                  FanHelperReply::ok(30));

        // The console user logs out: logind rewrites the session's file, and sends no signal.
        logind.closeActiveSession();
        std::ofstream("/run/systemd/sessions/.#1") << "STATE=closing\n";
        fs::rename("/run/systemd/sessions/.#1", "/run/systemd/sessions/1");
        EXPECT_EQ(session.ask(FanHelperCommand::renewLease()),
                  FanHelperReply::failure(FanHelperError{Kind::notConsoleUser}));
    }
    umount2("/run/systemd", MNT_DETACH);
}

TEST(FanHelperDaemonRealTimeTests, OneUsersBadFramesAcrossTheHelpersProcessesAddTenLines) {
    Helper helper;
    auto hello = FanHelperRequest(FanHelperCommand::hello()).toMessage();
    const auto extraKey = frameOf(std::move(hello).appending("extra", MessageTree::boolean(true)));
    // A helper ends when idle and its socket starts the next: three processes in a row, seven bad
    // frames each.
    for (int process = 0; process < 3; ++process) {
        fs::remove(helper.socketPath());
        helper.start();
        EXPECT_EQ(statusOf(testing::sendEachTimeAs(helper.socketPath(), 65534, extraKey, 7)), 0);
        helper.signal(SIGTERM);
        EXPECT_EQ(helper.waitForExit(5s), 0) << process;
    }
    const auto lines = helper.log();
    EXPECT_EQ(countStarting(lines, "<5>invalid message: session cancelled"), 10u);
    EXPECT_EQ(countStarting(lines, "<6>started: "), 3u);
}

TEST(FanHelperDaemonRealTimeTests, TheRunsOneUserCausesAddTenLinesBesideItsOwn) {
    Helper helper;
    auto hello = FanHelperRequest(FanHelperCommand::hello()).toMessage();
    const auto extraKey = frameOf(std::move(hello).appending("extra", MessageTree::boolean(true)));
    // Each connection to a helper that has ended starts the next: five runs in a row, one bad
    // frame each, then the restore after the end.
    for (int run = 0; run < 5; ++run) {
        fs::remove(helper.socketPath());
        helper.start();
        EXPECT_EQ(statusOf(testing::sendEachTimeAs(helper.socketPath(), 65534, extraKey, 1)), 0);
        helper.signal(SIGTERM);
        EXPECT_EQ(helper.waitForExit(5s), 0) << run;
    }
    EXPECT_EQ(helper.runToEnd({"--restore-automatic"}), 0);
    std::vector<std::string> runs;
    std::size_t invalid = 0;
    for (const auto& line : helper.log()) {
        if (line == "<5>invalid message: session cancelled")
            ++invalid;
        else
            runs.push_back(line.substr(0, 12));
    }
    // A run: its start, the restores at its start and at SIGTERM, leaving; ten lines in all.
    EXPECT_EQ(runs, (std::vector<std::string>{"<6>started: ", "<6>every fan", "<6>every fan", "<6>leaving",
                                              "<6>started: ", "<6>every fan", "<6>every fan", "<6>leaving",
                                              "<6>started: ", "<6>every fan"}));
    EXPECT_EQ(invalid, 5u);
}

TEST(FanHelperDaemonRealTimeTests, TenThousandBadFramesOfOneUserAddAFewLines) {
    Helper helper;
    test::FakeLogind logind(helper.folder(), 0);
    ASSERT_TRUE(logind.ready());
    helper.useBus(logind.address());
    helper.start();
    // A fan under manual control keeps the helper up for its lease, however long the flood takes.
    Session owner(helper.socketPath());
    EXPECT_EQ(owner.ask(FanHelperCommand::setFan(0, FanModeRequest::fixed(3000))), FanHelperReply::ok(30));
    const auto before = helper.log().size();
    auto hello = FanHelperRequest(FanHelperCommand::hello()).toMessage();
    const auto extraKey = frameOf(std::move(hello).appending("extra", MessageTree::boolean(true)));
    const auto started = std::chrono::steady_clock::now();
    const pid_t flood = testing::sendEachTimeAs(helper.socketPath(), 65534, extraKey, 10'000);
    // The owner renews its lease meanwhile, as the application does, every 8 s.
    std::atomic<bool> flooding = true;
    std::thread renewals([&] {
        auto next = std::chrono::steady_clock::now() + 8s;
        while (flooding) {
            std::this_thread::sleep_for(50ms);
            if (std::chrono::steady_clock::now() < next) continue;
            EXPECT_EQ(owner.ask(FanHelperCommand::renewLease()), FanHelperReply::ok(30));
            next += 8s;
        }
    });
    EXPECT_EQ(statusOf(flood), 0);
    flooding = false;
    renewals.join();
    const auto took = std::chrono::steady_clock::now() - started;
    std::cout << "10,000 bad frames in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    // Ten lines a minute of one uid: a flood that a busy machine stretches past a minute has each
    // further minute's ten, after a line counting those suppressed.
    const auto minutes = static_cast<std::size_t>(std::chrono::ceil<std::chrono::minutes>(took).count());
    const auto lines = helper.log();
    const std::size_t invalid = countStarting(lines, "<5>invalid message: session cancelled");
    EXPECT_GE(invalid, 10u);
    EXPECT_LE(invalid, 10 * minutes);
    // Nothing else of the flood: every line after the fixed speed is one of those, a count of the
    // suppressed ones or the owner's.
    EXPECT_LE(lines.size() - before - invalid, 2u + (minutes - 1));
    EXPECT_EQ(owner.ask(FanHelperCommand::renewLease()), FanHelperReply::ok(30));
}

}  // namespace helper_daemon_real_time_tests
}  // namespace varnel
