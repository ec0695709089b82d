// VarnelEnergyHelper as a real root process: started by socket activation on a socket in a
// temporary folder, running a copy of the built sampler (or a stand-in) on a copy of a powercap
// tree. This test program is the configured application; a stand-in logind on a private bus puts
// its user (root) at the console where a test needs one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EnergyProtocol/EnergyHelperProtocol.h"
#include "EnergyProtocol/KeepEnergyCountersFresh.h"
#include "EnergyProtocol/KeepEnergyCountersFreshReply.h"
#include "FanHelper/Tests/Support/FakeLogind.h"
#include "Foundation/MessageFrames.h"
#include "Platform/Service/ConsoleUser.h"
#include "Platform/Service/ListeningSocket.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"
#include "Platform/Service/Tests/Support/WaitingConnectionChecks.h"

namespace varnel {
namespace energy_helper_daemon_real_time_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Reply = KeepEnergyCountersFreshReply;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

Bytes frameOf(const MessageTree& tree) { return messageFrame(tree).value(); }
Bytes requestFrame(std::uint32_t version = 1) {
    return frameOf(KeepEnergyCountersFresh{version}.toMessage());
}

const Reply granted = Reply::ok("unknown", 1, 30);
const std::string refreshing = "<6>refreshing the energy counters";
const std::string cannotRun =
    "<3>varnel-energy-sampler cannot run here (missing, not trusted, or spawn failed)";

const Lines fixtureZones = {
    "intel-rapl-mmio:0 package-0 71234000001 262143328850", "intel-rapl:0 package-0 71234567890 262143328850",
    "intel-rapl:0:1 uncore 1234567 262143328850",           "intel-rapl:0:2 dram 9876543210 65712999613",
    "intel-rapl:1 psys 123456789012 262143328850",
};

std::int64_t bootTime() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

Lines linesOf(const fs::path& file) {
    std::ifstream stream(file);
    Lines lines;
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

/// Waits up to `limit` for `done`.
template <class Condition>
bool eventually(std::chrono::milliseconds limit, Condition done) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

/// A helper process over its own folder: the powercap tree, the tools, the configuration, the
/// socket, the snapshot's folder and the log.
class EnergyHelper {
public:
    EnergyHelper() {
        fs::copy(VARNEL_POWERCAP_FIXTURE, folder_ / "powercap", fs::copy_options::recursive);
        for (const char* sub : {"bin", "run"}) {
            fs::create_directory(folder_ / sub);
            fs::permissions(folder_ / sub, fs::perms(0755));
        }
        fs::copy_file(VARNEL_ENERGY_SAMPLER, folder_ / "bin/varnel-energy-sampler");
        writeFile(folder_ / "bin/varnel-energy-sampler.json",
                  R"({"powercapRoot": ")" + (folder_ / "powercap").string() + R"(", "snapshot": ")" +
                      snapshot().string() + R"("})");
        configure(folder_ / "bin/varnel-energy-sampler");
    }
    ~EnergyHelper() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    /// Writes the helper's configuration: the tool and the powercap folder it is judged by.
    void configure(const fs::path& sampler, const fs::path& powercap = {}) const {
        writeFile(folder_ / "energy-helper.json",
                  R"({"application": ")" + fs::canonical("/proc/self/exe").string() + R"(", "sampler": ")" +
                      sampler.string() + R"(", "powercapRoot": ")" +
                      (powercap.empty() ? folder_ / "powercap" : powercap).string() + R"(", "logLimits": ")" +
                      (folder_ / "log-limits").string() + R"("})");
    }

    /// A root-owned shell script `name` in the folder `sub` (made with `mode`), as the tool.
    fs::path tool(const std::string& name, const std::string& body, const std::string& sub = "bin",
                  fs::perms mode = fs::perms(0755)) const {
        fs::create_directories(folder_ / sub);
        fs::permissions(folder_ / sub, mode);
        const auto path = folder_ / sub / name;
        writeFile(path, "#!/bin/sh\n" + body + "\n", fs::perms(0755));
        configure(path);
        return path;
    }

    /// Starts the helper as systemd would (socket activation); its standard error into the log
    /// file, or into `log` when given.
    void start(int log = -1) {
        const int listener = listeningSocket(socketPath()).value();
        const bool ownLog = log < 0;
        if (ownLog)
            log = open((folder_ / "helper.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        pid_ = testing::startSocketActivated(
            VARNEL_ENERGY_HELPER, {(folder_ / "energy-helper.json").string()}, listener, log,
            busAddress_.empty() ? "unix:path=" + (folder_ / "no-bus").string() : busAddress_);
        close(listener);
        if (ownLog) close(log);
        started_ = Clock::now();
    }

    /// The exit status, or nullopt when it has not ended within `limit`.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        std::optional<int> result;
        eventually(limit, [&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
            pid_ = -1;
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        });
        return result;
    }

    void signal(int number) const { kill(pid_, number); }
    Lines log() const { return linesOf(folder_ / "helper.log"); }
    /// Waits up to `limit` for the log to hold `count` lines.
    Lines logOf(std::size_t count, std::chrono::milliseconds limit = 20s) const {
        eventually(limit, [&] { return log().size() >= count; });
        return log();
    }

    std::string socketPath() const { return (folder_ / "energy.sock").string(); }
    fs::path snapshot() const { return folder_ / "run/energy-counters"; }
    const fs::path& folder() const { return folder_; }
    Clock::time_point started() const { return started_; }
    void useBus(std::string address) { busAddress_ = std::move(address); }

    static void writeFile(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
        std::ofstream(path) << text;
        fs::permissions(path, mode);
    }

private:
    testing::TemporaryFolder temporary_;
    const fs::path& folder_ = temporary_.path();
    std::string busAddress_;
    pid_t pid_ = -1;
    Clock::time_point started_;
};

/// A session of this program (the application) with the helper.
class Session {
public:
    explicit Session(const std::string& path) : fd_(testing::connectTo(path)) {}
    ~Session() { close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool send(const Bytes& bytes) const {
        return fd_ >= 0 &&
               ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    /// The reply to a request of `version`, or nullopt when none comes within 5 s.
    std::optional<Reply> ask(std::uint32_t version = 1) {
        if (!send(requestFrame(version))) return std::nullopt;
        return next();
    }

    /// The next reply, or nullopt when none comes within 5 s.
    std::optional<Reply> next() {
        while (true) {
            if (auto frame = reader_.next()) {
                if (!frame->has_value()) return std::nullopt;
                auto reply = Reply::fromMessage(**frame);
                return reply ? std::optional(*reply) : std::nullopt;
            }
            pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
            if (poll(&entry, 1, 5000) != 1) return std::nullopt;
            std::uint8_t buffer[4096];
            const auto count = recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0) return std::nullopt;
            reader_.append(std::span(buffer, static_cast<std::size_t>(count)));
        }
    }

    int descriptor() const noexcept { return fd_; }

    /// Whether the helper ends the session without sending one byte.
    bool endsWithoutAByte() const {
        std::uint8_t byte = 0;
        pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
        return poll(&entry, 1, 5000) == 1 && recv(fd_, &byte, 1, 0) == 0;
    }

private:
    int fd_ = -1;
    MessageFrameReader reader_;
};

/// The helper with a stand-in logind that puts this program's user (root) at the console.
class AtTheConsole : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logind_.ready());
        helper_.useBus(logind_.address());
    }

    EnergyHelper helper_;
    test::FakeLogind logind_{helper_.folder(), 0};
};

/// How many of `lines` begin with `prefix`.
std::size_t countStarting(const Lines& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& line) { return line.starts_with(prefix); }));
}

/// Waits (20 s at most) until the helper is past its own call to logind, its sleep inhibitor: a
/// logind frozen then has been asked nothing of the console.
bool pastItsInhibitor(const test::FakeLogind& logind) {
    return eventually(20s, [&] { return logind.inhibitors() >= 1; });
}

TEST(EnergyHelperDaemonRealTimeTests, ASessionThatNeverSendsLeavesAfterTenSeconds) {
    EnergyHelper helper;
    helper.start();
    Session session(helper.socketPath());
    // Never before ten seconds; how much later is up to a loaded machine.
    EXPECT_EQ(helper.waitForExit(30s), 0);
    EXPECT_GE(Clock::now() - helper.started(), 9500ms);
    EXPECT_EQ(helper.log(), (Lines{"<6>leaving"}));
}

TEST(EnergyHelperDaemonRealTimeTests, RefusalsWithoutAConsoleOrCounters) {
    // Nobody at the console: no logind on the (missing) system bus.
    EnergyHelper helper;
    helper.start();
    Session session(helper.socketPath());
    EXPECT_EQ(session.ask(), Reply::failure(EnergyHelperError::notConsoleUser));
    EXPECT_EQ(session.ask(2), Reply::failure(EnergyHelperError::unsupportedProtocol));
    EXPECT_EQ(helper.logOf(2),
              (Lines{"<5>request rejected: notConsoleUser", "<5>request rejected: unsupportedProtocol"}));

    // A machine without a package zone is not supported, whoever asks.
    EnergyHelper bare;
    fs::create_directory(bare.folder() / "empty");
    bare.configure(bare.folder() / "bin/varnel-energy-sampler", bare.folder() / "empty");
    bare.start();
    Session other(bare.socketPath());
    EXPECT_EQ(other.ask(), Reply::failure(EnergyHelperError::unsupportedSystem));
    EXPECT_EQ(bare.logOf(1), (Lines{"<5>request rejected: unsupportedSystem"}));
}

TEST(EnergyHelperDaemonRealTimeTests, CancelsASessionWhoseMessageDoesNotDecode) {
    EnergyHelper helper;
    helper.start();
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"an extra key",
         frameOf(KeepEnergyCountersFresh{}.toMessage().appending("extra", MessageTree::boolean(true)))},
        {"an empty dictionary", frameOf(MessageTree::dictionary({}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = helper.log().size();
        Session session(helper.socketPath());
        session.send(c.bytes);
        EXPECT_TRUE(session.endsWithoutAByte());
        EXPECT_EQ(helper.logOf(before + 1).back(), "<5>invalid message: session cancelled");
    }
}

TEST(EnergyHelperDaemonRealTimeTests, RefusesAnotherExecutableBeforeReadingIt) {
    EnergyHelper helper;
    helper.start();
    EXPECT_EQ(testing::bytesAnotherExecutableGets(helper.socketPath(), requestFrame()), 0);
    Session session(helper.socketPath());
    EXPECT_EQ(session.ask(), Reply::failure(EnergyHelperError::notConsoleUser));
    const auto lines = helper.logOf(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("<5>refused peer: uid 0, pid ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(", program " + testing::python3Path() + ": not the application"))
        << lines[0];
    EXPECT_EQ(lines[1], "<5>request rejected: notConsoleUser");
}

TEST(EnergyHelperDaemonRealTimeTests, OtherUsersNeitherCrowdOutTheConsoleUserNorKeepIdleSessions) {
    constexpr uid_t consoleUid = 4242;
    EnergyHelper helper;
    test::FakeLogind logind(helper.folder(), consoleUid);
    ASSERT_TRUE(logind.ready());
    helper.useBus(logind.address());
    helper.start();
    testing::IdleConnections crowd(helper.socketPath(), 65534, 200);
    std::vector<std::unique_ptr<testing::IdleConnections>> others;
    for (uid_t uid = 20001; uid <= 20004; ++uid)
        others.push_back(std::make_unique<testing::IdleConnections>(helper.socketPath(), uid, 4));
    // The console user's request is answered at once (the tool then runs until its lease ends).
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const auto asked = Clock::now();
    const pid_t console = testing::exchangeAs(helper.socketPath(), consoleUid,
                                              {{requestFrame(), frameOf(granted.toMessage())}}, ready[1]);
    close(ready[1]);
    pollfd entry{.fd = ready[0], .events = POLLIN, .revents = 0};
    ASSERT_EQ(poll(&entry, 1, 30000), 1) << "the console user was not served";
    const auto served = Clock::now() - asked;
    close(ready[0]);
    std::cout << "console user served in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(served).count() << " ms\n";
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
    kill(console, SIGKILL);
    testing::waitFor(console);
    EXPECT_EQ(std::ranges::count_if(helper.log(),
                                    [](const std::string& line) {
                                        return line.starts_with("<5>refused peer: uid 65534, pid ");
                                    }),
              10);
}

TEST(EnergyHelperDaemonRealTimeTests, AConnectionPastAFullRoomWaitsForLogindWithoutHoldingUpRoot) {
    constexpr uid_t consoleUid = 4242;
    EnergyHelper helper;
    test::FakeLogind logind(helper.folder(), consoleUid);
    ASSERT_TRUE(logind.ready());
    helper.useBus(logind.address());
    helper.start();
    ASSERT_TRUE(pastItsInhibitor(logind));
    // Nothing of the console is kept: the next admission past the full room has to ask logind.
    logind.freeze();
    std::vector<std::unique_ptr<testing::IdleConnections>> crowd;
    for (uid_t uid = 20001; uid <= 20004; ++uid)
        crowd.push_back(std::make_unique<testing::IdleConnections>(helper.socketPath(), uid, 4));
    Session root(helper.socketPath());
    ASSERT_EQ(root.ask(2), Reply::failure(EnergyHelperError::unsupportedProtocol));

    // The console user's connection waits for logind: root, on its session and on a new one
    // (accepted after the waiting one), is served on, and the user's next connection meanwhile is
    // refused.
    testing::IdleConnections waiting(helper.socketPath(), consoleUid, 1);
    const pid_t another = testing::sendEachTimeAs(helper.socketPath(), consoleUid, requestFrame(), 1);
    Session late(helper.socketPath());
    EXPECT_EQ(late.ask(2), Reply::failure(EnergyHelperError::unsupportedProtocol));
    EXPECT_EQ(root.ask(2), Reply::failure(EnergyHelperError::unsupportedProtocol));
    const auto served = Clock::now();
    EXPECT_EQ(testing::waitFor(another), 0);

    // logind's question unanswered: the waiting connection counts as another user's, refused.
    testing::expectRefusedOnceLogindLeftItUnanswered(waiting.ends(), served, ConsoleWatch::patience, another,
                                                     [&] { return helper.log(); });

    // logind answers again: the console user is admitted past the full room and served.
    logind.thaw();
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t console = testing::exchangeAs(helper.socketPath(), consoleUid,
                                              {{requestFrame(), frameOf(granted.toMessage())}}, ready[1]);
    close(ready[1]);
    pollfd entry{.fd = ready[0], .events = POLLIN, .revents = 0};
    EXPECT_EQ(poll(&entry, 1, 30000), 1) << "the console user was not served";
    close(ready[0]);
    kill(console, SIGKILL);
    testing::waitFor(console);
}

TEST_F(AtTheConsole, AnotherUserIsNotTheConsoleUser) {
    helper_.start();
    const auto request = requestFrame();
    const auto expected = frameOf(Reply::failure(EnergyHelperError::notConsoleUser).toMessage());
    const auto path = helper_.socketPath();
    // Only system calls in the child, on bytes prepared here.
    const pid_t pid = fork();
    if (pid == 0) {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
        const int fd = testing::connectTo(path);
        if (fd < 0) _exit(3);
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) _exit(4);
        static std::uint8_t buffer[4096];
        std::size_t got = 0;
        while (got < expected.size()) {
            const auto count = recv(fd, buffer + got, expected.size() - got, 0);
            if (count <= 0) _exit(5);
            got += static_cast<std::size_t>(count);
        }
        _exit(memcmp(buffer, expected.data(), got) == 0 ? 0 : 6);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(helper_.snapshot()));
}

TEST_F(AtTheConsole, JudgesEachRequestByLogindsLatestAnswerWithoutAskingItAgain) {
    helper_.start();
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(), granted);
    const auto firstReads = logind_.propertyReads();
    EXPECT_GE(firstReads, 4) << "the seat's active session, its owner, class and state";
    // Within a second of the last request the answer is rateLimited, after the console check.
    for (int request = 0; request < 3; ++request)
        EXPECT_EQ(session.ask(), Reply::failure(EnergyHelperError::rateLimited));
    EXPECT_EQ(logind_.propertyReads(), firstReads) << "nothing changed at the console";

    logind_.switchUser(4242);
    EXPECT_EQ(session.ask(), Reply::failure(EnergyHelperError::notConsoleUser));
    EXPECT_GT(logind_.propertyReads(), firstReads);
    const auto afterSwitch = logind_.propertyReads();
    EXPECT_EQ(session.ask(), Reply::failure(EnergyHelperError::notConsoleUser));
    EXPECT_EQ(logind_.propertyReads(), afterSwitch);
}

TEST_F(AtTheConsole, ASilentLoginManagerHoldsUpNoOtherSessionAndIsNotTakenForARefusal) {
    helper_.start();
    ASSERT_TRUE(pastItsInhibitor(logind_));
    logind_.freeze();
    Session asking(helper_.socketPath());
    const auto asked = Clock::now();
    ASSERT_TRUE(asking.send(requestFrame()));
    ASSERT_TRUE(asking.send(requestFrame(2)));
    // Another session (root's) is answered while the question is out, not after it.
    Session other(helper_.socketPath());
    EXPECT_EQ(other.ask(2), Reply::failure(EnergyHelperError::unsupportedProtocol));
    pollfd entry{.fd = asking.descriptor(), .events = POLLIN, .revents = 0};
    EXPECT_EQ(poll(&entry, 1, 0), 0) << "the other session was answered only once logind's answer was";

    // The question unanswered: nothing granted, and the application is told to send again, not that
    // its user is not at the console; the session's next request is answered after it.
    EXPECT_EQ(asking.next(), Reply::failure(EnergyHelperError::rateLimited));
    const auto took = Clock::now() - asked;
    EXPECT_GE(took, ConsoleWatch::patience);
    std::cout << "answered " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after logind was asked\n";
    EXPECT_EQ(asking.next(), Reply::failure(EnergyHelperError::unsupportedProtocol));
    EXPECT_FALSE(fs::exists(helper_.snapshot()));
    const auto lines = helper_.log();
    EXPECT_EQ(countStarting(lines, "<5>request from uid 0, pid " + std::to_string(getpid()) +
                                       " rejected: rateLimited (the login manager did not answer"),
              1u);
    EXPECT_EQ(std::ranges::count(lines, refreshing), 0);
    EXPECT_EQ(std::ranges::count(lines, "<5>request rejected: notConsoleUser"), 0);

    // logind answers again: so does the helper.
    logind_.thaw();
    EXPECT_EQ(asking.ask(), granted);
}

TEST_F(AtTheConsole, OneRequestPublishesTheCountersUntilTheLeaseRunsOut) {
    helper_.start();
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(), granted);
    const auto grantedAt = Clock::now();
    ASSERT_TRUE(eventually(20s, [&] { return fs::exists(helper_.snapshot()); }));
    const auto lines = linesOf(helper_.snapshot());
    ASSERT_EQ(lines.size(), 1 + fixtureZones.size());
    std::istringstream header(lines[0]);
    std::string magic;
    int format = 0;
    std::int64_t at = 0;
    std::uint64_t sample = 0;
    header >> magic >> format >> at >> sample;
    EXPECT_EQ(magic, "varnel-energy");
    EXPECT_EQ(format, 1);
    EXPECT_LE(at, bootTime());
    EXPECT_GT(at, bootTime() - 5'000'000'000LL);
    EXPECT_GE(sample, 1u);
    EXPECT_EQ(Lines(lines.begin() + 1, lines.end()), fixtureZones);
    struct stat status {};
    ASSERT_EQ(stat(helper_.snapshot().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(status.st_uid, 0u);
    ASSERT_EQ(stat(helper_.snapshot().parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0022, 0u) << "only root may write the snapshot's folder";

    // No renewal: the lease runs out after 30 s, the sampler is stopped and takes its snapshot
    // with it, and the helper leaves 10 s later.
    EXPECT_EQ(helper_.logOf(2, 35s), (Lines{refreshing, "<6>stopped: noLease"}));
    EXPECT_GE(Clock::now() - grantedAt, 29s);
    EXPECT_TRUE(eventually(20s, [&] { return !fs::exists(helper_.snapshot()); }));
    EXPECT_EQ(helper_.waitForExit(30s), 0);
    EXPECT_GE(Clock::now() - grantedAt, 39s);
    EXPECT_EQ(helper_.log(), (Lines{refreshing, "<6>stopped: noLease", "<6>leaving"}));
}

TEST_F(AtTheConsole, AToolThatKeepsFailingIsGivenUpAfterTwoRetries) {
    // Each run notes the boot time it started at and ends well before its time.
    const auto runs = helper_.folder() / "runs";
    helper_.tool("quits", "/bin/cat /proc/uptime >> " + runs.string() + "\n/bin/sleep 0.1\nexit 0");
    helper_.start();
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(), granted);
    const std::string ended = "<3>varnel-energy-sampler ended unexpectedly: exited(code: 0), ";
    const Lines expected = {refreshing, ended + "1 in 5 min", ended + "2 in 5 min", ended + "3 in 5 min",
                            "<3>3 failures in 5 min: not relaunching until the daemon exits"};
    EXPECT_EQ(helper_.logOf(expected.size(), 15s), expected);
    std::vector<double> starts;
    for (const auto& line : linesOf(runs))
        starts.push_back(std::stod(line));
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_GE(starts[1] - starts[0], 4.9);
    EXPECT_GE(starts[2] - starts[1], 4.9);
    EXPECT_EQ(session.ask(), Reply::failure(EnergyHelperError::unavailable));
    EXPECT_EQ(helper_.waitForExit(30s), 0);
    EXPECT_EQ(helper_.log().size(), expected.size() + 2);
    EXPECT_EQ(helper_.log().back(), "<6>leaving");
}

TEST_F(AtTheConsole, AToolThatIgnoresSIGTERMIsKilledTwoSecondsLater) {
    const auto pidFile = helper_.folder() / "tool.pid";
    // The pid is written once SIGTERM is ignored.
    helper_.tool("stubborn", "trap '' TERM\necho $$ > " + pidFile.string() + "\nexec /bin/sleep 60");
    helper_.start();
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(), granted);
    ASSERT_TRUE(eventually(20s, [&] { return linesOf(pidFile).size() == 1; }));
    const auto tool = "/proc/" + linesOf(pidFile)[0];
    session.close();
    const auto closed = Clock::now();
    EXPECT_EQ(helper_.logOf(2), (Lines{refreshing, "<6>stopped: noLease"}));
    // The helper reaps the run once SIGKILL ended it.
    EXPECT_TRUE(eventually(20s, [&] { return !fs::exists(tool); }));
    EXPECT_GE(Clock::now() - closed, 1900ms);
    EXPECT_EQ(helper_.waitForExit(30s), 0);
    EXPECT_EQ(helper_.log(), (Lines{refreshing, "<6>stopped: noLease", "<6>leaving"})) << "no failure";
}

TEST_F(AtTheConsole, AToolOthersCanReplaceNeverRuns) {
    const auto ran = helper_.folder() / "ran";
    helper_.tool("open", "/bin/touch " + ran.string(), "open", fs::perms(0777));
    helper_.start();
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(), Reply::failure(EnergyHelperError::unavailable));
    EXPECT_EQ(helper_.logOf(2), (Lines{refreshing, cannotRun})) << "and no request rejected";
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_EQ(helper_.waitForExit(30s), 0);
}

TEST_F(AtTheConsole, TheToolStartsWithNothingOfTheHelper) {
    fs::copy_file(VARNEL_SPAWN_PROBE, helper_.folder() / "bin/probe");
    helper_.configure(helper_.folder() / "bin/probe");
    helper_.start();
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(), granted);
    const auto report = helper_.folder() / "bin/spawn-contract";
    ASSERT_TRUE(eventually(20s, [&] { return linesOf(report).size() >= 14; }));
    const auto probe = (helper_.folder() / "bin/probe").string();
    EXPECT_EQ(linesOf(report),
              (Lines{"arg " + probe, "arg --samplers", "arg cpu_power", "arg -i", "arg 2000", "arg -n",
                     "arg 60", "cwd /", "fd 0 /dev/null", "fd 1 /dev/null", "fd 2 /dev/null", "nice 10",
                     "SigBlk:\t0000000000000000", "SigIgn:\t0000000000000000"}));
}

TEST_F(AtTheConsole, SIGTERMDuringARunStopsItThenLeaves) {
    struct Case {
        const char* name;
        bool stubborn;  // a tool ignoring SIGTERM instead of the sampler
        std::chrono::milliseconds atLeast;
    };
    const Case cases[] = {{"the sampler", false, 0ms}, {"a tool ignoring SIGTERM", true, 1900ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnergyHelper helper;
        test::FakeLogind logind(helper.folder(), 0);
        ASSERT_TRUE(logind.ready());
        helper.useBus(logind.address());
        // Running: the sampler has published; the tool ignores SIGTERM from then on.
        const auto running = c.stubborn ? helper.folder() / "ignoring" : helper.snapshot();
        if (c.stubborn)
            helper.tool("tool", "trap '' TERM\n/bin/touch " + running.string() + "\nexec /bin/sleep 60");
        helper.start();
        Session session(helper.socketPath());
        EXPECT_EQ(session.ask(), granted);
        ASSERT_TRUE(eventually(20s, [&] { return fs::exists(running); }));
        const auto signaled = Clock::now();
        helper.signal(SIGTERM);
        EXPECT_EQ(helper.waitForExit(20s), 0);
        EXPECT_GE(Clock::now() - signaled, c.atLeast);
        EXPECT_EQ(helper.log(), (Lines{refreshing, "<6>stopped: terminated", "<6>leaving"}));
        EXPECT_FALSE(fs::exists(helper.snapshot())) << "the sampler removed it";
    }
}

TEST_F(AtTheConsole, SleepIsAllowedBeforeTheRunIsStopped) {
    // The log is a one-page pipe that the test fills before the sleep: the helper blocks on its
    // next line, so whatever it did before that line is all that can have happened.
    int log[2];
    ASSERT_EQ(pipe2(log, O_CLOEXEC), 0);
    ASSERT_GT(fcntl(log[1], F_SETPIPE_SZ, 4096), 0);
    helper_.start(log[1]);
    Session session(helper_.socketPath());
    EXPECT_EQ(session.ask(), granted);
    ASSERT_TRUE(eventually(20s, [&] { return fs::exists(helper_.snapshot()); }));
    EXPECT_EQ(logind_.inhibitors(), 1);
    int queued = 0;
    ASSERT_EQ(ioctl(log[0], FIONREAD, &queued), 0);
    const std::string filler(static_cast<std::size_t>(fcntl(log[1], F_GETPIPE_SZ) - queued - 1), 'x');
    ASSERT_EQ(write(log[1], (filler + "\n").data(), filler.size() + 1),
              static_cast<ssize_t>(filler.size() + 1));
    close(log[1]);
    std::promise<void> released;
    logind_.onInhibitorReleased([&] { released.set_value(); });
    logind_.prepareForSleep();
    EXPECT_EQ(released.get_future().wait_for(20s), std::future_status::ready)
        << "released while the log is full";
    EXPECT_TRUE(fs::exists(helper_.snapshot())) << "the run was not stopped yet";
    std::string text;
    char buffer[8192];
    for (ssize_t count; (count = read(log[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    close(log[0]);
    EXPECT_EQ(helper_.waitForExit(20s), 0);
    EXPECT_EQ(text, refreshing + "\n" + filler + "\n<6>stopped: sleep\n<6>leaving\n");
    EXPECT_FALSE(fs::exists(helper_.snapshot()));
}

}  // namespace energy_helper_daemon_real_time_tests
}  // namespace varnel
