#include "Platform/Service/SessionServer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "Platform/Service/ListeningSocket.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace session_server_tests {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

struct ClientRun {
    Bytes received;
    bool endOfFile = false;
};

Bytes frameOf(const MessageTree& tree) { return messageFrame(tree).value(); }

Bytes concatenated(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

MessageTree request(std::string text = "hello") {
    return MessageTree::dictionary({}).appending("request", MessageTree::string(std::move(text)));
}

MessageTree replyFor(std::uint64_t session) {
    return MessageTree::dictionary({}).appending("session", MessageTree::unsignedInteger(session));
}

/// A server on its own loop thread whose requests are answered with the session's id, and a
/// client forked from this test program (so that the program itself is the application).
class SessionServerTests : public ::testing::Test {
protected:
    void start(SessionServer::Limits limits = {}, std::string application = {}) {
        if (application.empty()) application = std::filesystem::canonical("/proc/self/exe").string();
        socketPath_ = (folder_.path() / "helper.sock").string();
        auto listener = listeningSocket(socketPath_);
        ASSERT_TRUE(listener) << listener.error();
        SessionServer::Handlers handlers;
        handlers.request = [this](std::uint64_t id, const PeerCredentials&,
                                  const MessageTree& tree) -> SessionServer::Answer {
            if (tree == request("cancel")) return SessionServer::Answer::cancel();
            if (tree == request("later")) return {};
            // The answer the "later" request waited for goes first.
            if (tree == request("release") && !server_->reply(id, request("late"))) return {};
            if (tree == request("large"))
                return MessageTree::dictionary({}).appending("filler",
                                                             MessageTree::string(std::string(4000, 'x')));
            return replyFor(id);
        };
        handlers.invalid = [this](std::uint64_t id, const PeerCredentials&) { note("invalid", id); };
        handlers.ended = [this](std::uint64_t id) { note("ended", id); };
        handlers.refused = [this](const PeerRefusal& refusal) {
            std::scoped_lock lock(mutex_);
            refusals_.push_back(refusal);
        };
        handlers.privileged = [this](uid_t uid, std::function<void(bool)> later) -> std::optional<bool> {
            if (uid != slowUid && uid != otherSlowUid) return uid == consoleUid;
            // Answered once the test says so, as logind answers a question asked without waiting.
            if (later) {
                std::scoped_lock lock(mutex_);
                later_[uid] = std::move(later);
            }
            return std::nullopt;
        };
        handlers.holding = [this](std::uint64_t) {
            return std::chrono::steady_clock::now() < holdUntil_.load();
        };
        server_ = std::make_unique<SessionServer>(loop_, *listener, application, std::move(handlers), limits);
        ASSERT_TRUE(server_->start());
        thread_ = std::thread([this] { loop_.run(); });
    }

    void TearDown() override {
        if (thread_.joinable()) {
            std::promise<void> done;
            loop_.post([&] {
                server_.reset();
                done.set_value();
            });
            done.get_future().wait();
            loop_.stop();
            thread_.join();
        }
    }

    /// Connects, sends `bytes`, then reads until `expected` bytes or the end of the stream; when
    /// `unread` is given, it reads nothing until `unread` (run in this process) returns, and with
    /// `hold` it stays connected that long after reading. A read that waits 30 s ends it.
    ClientRun client(const Bytes& bytes, std::size_t expected, const std::function<void()>& unread = {},
                     std::chrono::milliseconds hold = 0ms) {
        int report[2];
        int go[2];
        EXPECT_EQ(pipe(report), 0);
        EXPECT_EQ(pipe(go), 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath_.copy(address.sun_path, socketPath_.size());
        const pid_t pid = fork();
        if (pid == 0) {
            // Only system calls from here: other threads of the test may hold the allocator's locks.
            testing::closeInheritedDescriptors({report[1], go[0]});
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            const timeval patience{.tv_sec = 30, .tv_usec = 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
            for (std::size_t sent = 0; sent < bytes.size();) {
                const auto count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (count <= 0) break;
                sent += static_cast<std::size_t>(count);
            }
            char signal = 0;
            (void)!read(go[0], &signal, 1);
            static std::uint8_t buffer[1 << 16];
            std::size_t total = 0;
            bool endOfFile = false;
            while (total < expected) {
                const auto count = recv(fd, buffer + (total < sizeof buffer ? total : 0),
                                        total < sizeof buffer ? sizeof buffer - total : sizeof buffer, 0);
                if (count <= 0) {
                    endOfFile = count == 0 || errno != EAGAIN;
                    break;
                }
                total += static_cast<std::size_t>(count);
            }
            if (hold > 0ms) usleep(static_cast<useconds_t>(hold.count() * 1000));
            const std::size_t kept = total < 4096 ? total : 4096;
            (void)!write(report[1], buffer, kept);
            _exit(endOfFile ? 1 : 0);
        }
        close(report[1]);
        close(go[0]);
        if (unread) unread();
        (void)!write(go[1], "", 1);
        close(go[1]);
        ClientRun run;
        std::uint8_t buffer[4096];
        for (ssize_t count; (count = read(report[0], buffer, sizeof buffer)) > 0;)
            run.received.insert(run.received.end(), buffer, buffer + count);
        close(report[0]);
        run.endOfFile = testing::waitFor(pid) == 1;
        return run;
    }

    void note(const char* what, std::uint64_t id) {
        std::scoped_lock lock(mutex_);
        events_.push_back(std::string(what) + " " + std::to_string(id));
    }
    void clearEvents() {
        std::scoped_lock lock(mutex_);
        events_.clear();
    }
    /// The events once there are `count` of them (20 s at most): the loop handles the end of a
    /// session after the client saw its end of stream, as late as a loaded machine runs it.
    std::vector<std::string> events(std::size_t count) {
        for (const auto end = std::chrono::steady_clock::now() + 20s;; std::this_thread::sleep_for(5ms)) {
            std::scoped_lock lock(mutex_);
            if (events_.size() >= count || std::chrono::steady_clock::now() >= end) return events_;
        }
    }
    /// The server's number of sessions, read on its loop.
    std::size_t sessionCount() {
        std::promise<std::size_t> count;
        loop_.post([&] { count.set_value(server_->sessionCount()); });
        return count.get_future().get();
    }

    /// Whether the `privileged` handler was given `later` for a connection of `uid` (20 s at most):
    /// that connection then waits for it.
    bool parked(uid_t uid) {
        for (const auto end = std::chrono::steady_clock::now() + 20s;; std::this_thread::sleep_for(5ms)) {
            std::scoped_lock lock(mutex_);
            if (later_.contains(uid) || std::chrono::steady_clock::now() >= end) return later_.contains(uid);
        }
    }
    /// Tells the waiting connection of `uid` its answer, on the loop.
    void answerParked(uid_t uid, bool privileged) {
        std::function<void(bool)> later;
        {
            std::scoped_lock lock(mutex_);
            later = std::move(later_.at(uid));
            later_.erase(uid);
        }
        loop_.post([later = std::move(later), privileged] { later(privileged); });
    }

    std::vector<PeerRefusal> refusals() {
        std::scoped_lock lock(mutex_);
        return refusals_;
    }

    static constexpr uid_t consoleUid = 4242;
    static constexpr uid_t nobody = 65534;
    // Uids whose answer the `privileged` handler has only later.
    static constexpr uid_t slowUid = 30003;
    static constexpr uid_t otherSlowUid = 30004;
    std::map<uid_t, std::function<void(bool)>> later_;
    testing::TemporaryFolder folder_;
    std::string socketPath_;
    std::atomic<std::chrono::steady_clock::time_point> holdUntil_{};
    std::vector<PeerRefusal> refusals_;
    RunLoop loop_;
    std::unique_ptr<SessionServer> server_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> events_;
};

TEST_F(SessionServerTests, NumbersSessionsFromOneAndRepliesInOrder) {
    start();
    const auto both = concatenated({frameOf(request()), frameOf(request())});
    const auto expected = concatenated({frameOf(replyFor(1)), frameOf(replyFor(1))});
    const auto first = client(both, expected.size());
    EXPECT_FALSE(first.endOfFile);
    EXPECT_EQ(first.received, expected);
    const auto second = client(frameOf(request()), frameOf(replyFor(2)).size());
    EXPECT_EQ(second.received, frameOf(replyFor(2)));
    EXPECT_EQ(events(2), (std::vector<std::string>{"ended 1", "ended 2"}));
}

TEST_F(SessionServerTests, AnswersARequestLaterInItsOrderAndNotAfterTheSessionEnded) {
    start();
    const auto expected = concatenated({frameOf(request("late")), frameOf(replyFor(1))});
    const auto run =
        client(concatenated({frameOf(request("later")), frameOf(request("release"))}), expected.size());
    EXPECT_EQ(run.received, expected);
    EXPECT_EQ(events(1), (std::vector<std::string>{"ended 1"}));
    std::promise<bool> replied;
    loop_.post([&] { replied.set_value(server_->reply(1, request("late"))); });
    EXPECT_FALSE(replied.get_future().get());
}

TEST_F(SessionServerTests, RefusesAPeerThatIsNotTheApplicationBeforeReading) {
    start({}, testing::python3Path());
    const auto run = client(frameOf(request()), 1);
    EXPECT_TRUE(run.endOfFile);
    EXPECT_TRUE(run.received.empty());
    // Refused before it became a session: no session to end, however long one waits.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(events(0).empty());
}

TEST_F(SessionServerTests, CancelsABrokenSessionWithoutReplyAndServesTheNext) {
    SessionServer::Limits limits;
    limits.partialFrame = 300ms;
    start(limits);
    const auto valid = frameOf(request());
    Bytes undecodable = {3, 0, 0, 0, 0xff, 0xff, 0xff};
    Bytes zeroLength = {0, 0, 0, 0};
    Bytes tooLong = {0x70, 0x11, 0x01, 0x00};  // 70,000 bytes
    Bytes partial(valid.begin(), valid.end() - 1);
    const struct {
        const char* name;
        Bytes bytes;
        bool reported = true;  // the server calls `invalid`; a handler that cancels says it itself
    } cases[] = {              // A valid request after the broken frame gets no reply either.
                 {"undecodable tree", concatenated({undecodable, valid})},
                 {"zero length", concatenated({zeroLength, valid})},
                 {"frame above the limit", concatenated({tooLong, valid})},
                 {"frame left incomplete", partial},
                 {"request the handler refuses", concatenated({frameOf(request("cancel")), valid}), false}};
    std::uint64_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = client(c.bytes, 1);
        EXPECT_TRUE(run.endOfFile);
        EXPECT_TRUE(run.received.empty());
        const auto next = client(valid, frameOf(replyFor(id + 1)).size());
        EXPECT_EQ(next.received, frameOf(replyFor(id + 1)));
        auto expected =
            std::vector<std::string>{"invalid " + std::to_string(id), "ended " + std::to_string(id),
                                     "ended " + std::to_string(id + 1)};
        if (!c.reported) expected.erase(expected.begin());
        const auto seen = events(expected.size());
        ASSERT_GE(seen.size(), expected.size());
        EXPECT_EQ(std::vector(seen.end() - static_cast<std::ptrdiff_t>(expected.size()), seen.end()),
                  expected);
        clearEvents();
        id += 2;
    }
}

TEST_F(SessionServerTests, CancelsASessionThatLeavesItsRepliesUnread) {
    start();
    Bytes many;
    const auto large = frameOf(request("large"));
    for (int i = 0; i < 600; ++i)
        many.insert(many.end(), large.begin(), large.end());
    // The client reads nothing until the server has given the session up.
    std::vector<std::string> seen;
    const auto run = client(many, std::size_t{1} << 30, [&] { seen = events(2); });
    EXPECT_EQ(seen, (std::vector<std::string>{"invalid 1", "ended 1"}));
    EXPECT_TRUE(run.endOfFile);
}

TEST_F(SessionServerTests, RefusesConnectionsBeyondTheSessionLimit) {
    SessionServer::Limits limits;
    limits.sessions = 1;
    start(limits);
    // The first session holds the one place for 3 s after its reply; the next connection comes once
    // the server has it.
    auto holder = std::async(std::launch::async,
                             [&] { return client(frameOf(request()), frameOf(replyFor(1)).size(), {}, 3s); });
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         sessionCount() == 0 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(sessionCount(), 1u);
    const auto refused = client(frameOf(request()), 1);
    EXPECT_TRUE(refused.endOfFile);
    EXPECT_TRUE(refused.received.empty());
    EXPECT_EQ(holder.get().received, frameOf(replyFor(1)));
    const auto after = client(frameOf(request()), frameOf(replyFor(2)).size());
    EXPECT_EQ(after.received, frameOf(replyFor(2)));
}

TEST_F(SessionServerTests, KeepsRoomForTheConsoleUserWhateverOtherUidsHold) {
    SessionServer::Limits limits;
    limits.sessions = 3;
    limits.sessionsPerUid = 2;
    limits.idle = 3s;
    start(limits);
    // One uid gets its own limit, a second the rest of the total, a third nothing.
    testing::IdleConnections crowd(socketPath_, nobody, 6);
    testing::IdleConnections second(socketPath_, 20001, 2);
    const auto third = testing::exchangeAs(socketPath_, 20002, {{frameOf(request()), frameOf(replyFor(9))}});
    // Refused: the total is reached. The server ends the connection at once, before the request is
    // sent (4) or before a reply came (5), as the two processes happen to run.
    const int thirdEnd = testing::waitFor(third);
    EXPECT_TRUE(thirdEnd == 4 || thirdEnd == 5) << "exit " << thirdEnd;
    // The user at the console is served all the same, and root beyond any limit of its uid.
    const auto console =
        testing::exchangeAs(socketPath_, consoleUid, {{frameOf(request()), frameOf(replyFor(4))}});
    EXPECT_EQ(testing::waitFor(console), 0);
    const auto ends = crowd.ends();
    EXPECT_EQ(ends.connected, 6);
    EXPECT_EQ(ends.closedAtOnce, 4);
    ASSERT_TRUE(ends.last);
    EXPECT_GE(*ends.last, 2500ms) << "the sessions admitted end idle";
    const auto refused = refusals();
    ASSERT_EQ(refused.size(), 6u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(refused[i].uid, nobody);
        EXPECT_EQ(refused[i].reason, "too many sessions of its uid");
    }
    EXPECT_EQ(refused[4].uid, 20001u);
    EXPECT_EQ(refused[4].reason, "too many sessions");
    EXPECT_EQ(refused[5].uid, 20002u);
    EXPECT_EQ(refusalText(refused[5]).rfind("refused peer: uid 20002, pid ", 0), 0u)
        << refusalText(refused[5]);
}

TEST_F(SessionServerTests, ConnectionsWhoseAnswerComesLaterWaitOnePerUidAndAreJudgedByIt) {
    SessionServer::Limits limits;
    limits.sessions = 1;
    start(limits);
    // Every session is kept however idle, so that the room stays full for the whole test.
    holdUntil_ = std::chrono::steady_clock::now() + 120s;
    testing::IdleConnections crowd(socketPath_, nobody, 1);
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         sessionCount() == 0 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(sessionCount(), 1u);

    // Two users' connections wait for their answers beside each other, neither holding a place.
    const auto admitted =
        testing::exchangeAs(socketPath_, slowUid, {{frameOf(request()), frameOf(replyFor(3))}});
    ASSERT_TRUE(parked(slowUid));
    const auto refused =
        testing::exchangeAs(socketPath_, otherSlowUid, {{frameOf(request()), frameOf(replyFor(9))}});
    ASSERT_TRUE(parked(otherSlowUid)) << "another user's waiting connection shut this one out";
    EXPECT_EQ(sessionCount(), 1u) << "a waiting connection holds a place";
    // Meanwhile the loop serves on: a console user whose answer is known at once is admitted, and
    // the first user's next connection is refused at once (one of a uid waits at a time).
    const auto console =
        testing::exchangeAs(socketPath_, consoleUid, {{frameOf(request()), frameOf(replyFor(2))}});
    EXPECT_EQ(testing::waitFor(console), 0);
    const auto second =
        testing::exchangeAs(socketPath_, slowUid, {{frameOf(request()), frameOf(replyFor(9))}});
    const int secondEnd = testing::waitFor(second);
    EXPECT_TRUE(secondEnd == 4 || secondEnd == 5) << "exit " << secondEnd;

    // Each judged by its answer: one admitted past the full room and served, one refused (its
    // stream ends without a reply, 5).
    answerParked(slowUid, true);
    EXPECT_EQ(testing::waitFor(admitted), 0);
    answerParked(otherSlowUid, false);
    EXPECT_EQ(testing::waitFor(refused), 5);
    // Reported just after the connection is closed.
    for (const auto end = std::chrono::steady_clock::now() + 20s;
         refusals().size() < 2 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(5ms);
    const auto refusedPeers = refusals();
    ASSERT_EQ(refusedPeers.size(), 2u);
    EXPECT_EQ(refusedPeers[0].uid, slowUid);
    EXPECT_EQ(refusedPeers[1].uid, otherSlowUid);
    for (const auto& refusal : refusedPeers)
        EXPECT_EQ(refusal.reason, "too many sessions");
    holdUntil_ = std::chrono::steady_clock::time_point{};
}

TEST_F(SessionServerTests, ClosesASessionIdlePastTheLimitUnlessItHoldsSomething) {
    SessionServer::Limits limits;
    limits.idle = 1s;
    start(limits);
    {
        testing::IdleConnections idle(socketPath_, nobody, 1);
        const auto ends = idle.ends();
        ASSERT_TRUE(ends.last);
        EXPECT_GE(*ends.last, 800ms);
    }
    // A request every 150 ms keeps a session, however long it lasts.
    std::vector<testing::Exchange> steady(10, {frameOf(request("slow")), frameOf(replyFor(2)), 150ms});
    const auto client = testing::exchangeAs(socketPath_, nobody, steady);
    EXPECT_EQ(testing::waitFor(client), 0);
    // One that holds something is kept until it no longer does: 2 s after it connected, however
    // late a loaded machine makes that.
    holdUntil_ = std::chrono::steady_clock::time_point::max();
    testing::IdleConnections held(socketPath_, nobody, 1);
    holdUntil_ = std::chrono::steady_clock::now() + 2s;
    const auto ends = held.ends();
    ASSERT_TRUE(ends.last);
    EXPECT_GE(*ends.last, 1800ms);
}

TEST_F(SessionServerTests, EndsASessionWhoseRequestAnotherProcessWrote) {
    start();
    // The checked process connects and hands the socket to a child (as one that then executes
    // the application would); the child's request is not read, and nothing is answered.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath_.copy(address.sun_path, socketPath_.size());
    const auto hello = frameOf(request());
    int childPid[2];
    ASSERT_EQ(pipe2(childPid, O_CLOEXEC), 0);
    const pid_t checked = fork();
    if (checked == 0) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
        const pid_t writer = fork();
        if (writer == 0) {
            if (send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size()))
                _exit(3);
            std::uint8_t byte = 0;
            _exit(recv(fd, &byte, 1, 0) <= 0 ? 0 : 4);
        }
        (void)!write(childPid[1], &writer, sizeof writer);
        int status = 0;
        waitpid(writer, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 5);
    }
    close(childPid[1]);
    pid_t writer = 0;
    EXPECT_EQ(read(childPid[0], &writer, sizeof writer), static_cast<ssize_t>(sizeof writer));
    close(childPid[0]);
    EXPECT_EQ(testing::waitFor(checked), 0) << "the writer got a reply";
    const auto refused = refusals();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].pid, writer);
    EXPECT_EQ(refused[0].reason, "a request written by another process than pid " + std::to_string(checked));
    EXPECT_EQ(events(1), (std::vector<std::string>{"ended 1"}));
    // The checked process's own requests are served.
    const auto run = client(hello, frameOf(replyFor(2)).size());
    EXPECT_EQ(run.received, frameOf(replyFor(2)));
}

}  // namespace session_server_tests
}  // namespace varnel
