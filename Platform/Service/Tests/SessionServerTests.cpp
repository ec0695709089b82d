#include "Platform/Service/SessionServer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>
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
        handlers.invalid = [this](std::uint64_t id) { note("invalid", id); };
        handlers.ended = [this](std::uint64_t id) { note("ended", id); };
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
    /// `wait` is set, it reads nothing for that long first, and with `hold` it stays connected
    /// that long after reading.
    ClientRun client(const Bytes& bytes, std::size_t expected, std::chrono::milliseconds wait = 0ms,
                     std::chrono::milliseconds hold = 0ms) {
        int report[2];
        EXPECT_EQ(pipe(report), 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socketPath_.copy(address.sun_path, socketPath_.size());
        const pid_t pid = fork();
        if (pid == 0) {
            // Only system calls from here: other threads of the test may hold the allocator's locks.
            close(report[0]);
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
            for (std::size_t sent = 0; sent < bytes.size();) {
                const auto count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (count <= 0) break;
                sent += static_cast<std::size_t>(count);
            }
            if (wait > 0ms) usleep(static_cast<useconds_t>(wait.count() * 1000));
            static std::uint8_t buffer[1 << 16];
            std::size_t total = 0;
            bool endOfFile = false;
            while (total < expected) {
                const auto count = recv(fd, buffer + (total < sizeof buffer ? total : 0),
                                        total < sizeof buffer ? sizeof buffer - total : sizeof buffer, 0);
                if (count <= 0) {
                    endOfFile = true;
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
    std::vector<std::string> events() {
        // The loop handles the end of a session after the client saw its end of stream.
        std::this_thread::sleep_for(100ms);
        std::scoped_lock lock(mutex_);
        return events_;
    }

    testing::TemporaryFolder folder_;
    std::string socketPath_;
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
    EXPECT_EQ(events(), (std::vector<std::string>{"ended 1", "ended 2"}));
}

TEST_F(SessionServerTests, AnswersARequestLaterInItsOrderAndNotAfterTheSessionEnded) {
    start();
    const auto expected = concatenated({frameOf(request("late")), frameOf(replyFor(1))});
    const auto run =
        client(concatenated({frameOf(request("later")), frameOf(request("release"))}), expected.size());
    EXPECT_EQ(run.received, expected);
    EXPECT_EQ(events(), (std::vector<std::string>{"ended 1"}));
    std::promise<bool> replied;
    loop_.post([&] { replied.set_value(server_->reply(1, request("late"))); });
    EXPECT_FALSE(replied.get_future().get());
}

TEST_F(SessionServerTests, RefusesAPeerThatIsNotTheApplicationBeforeReading) {
    start({}, testing::python3Path());
    const auto run = client(frameOf(request()), 1);
    EXPECT_TRUE(run.endOfFile);
    EXPECT_TRUE(run.received.empty());
    EXPECT_TRUE(events().empty());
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
        const auto seen = events();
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
    const auto run = client(many, std::size_t{1} << 30, 1500ms);
    EXPECT_TRUE(run.endOfFile);
    EXPECT_EQ(events(), (std::vector<std::string>{"invalid 1", "ended 1"}));
}

TEST_F(SessionServerTests, RefusesConnectionsBeyondTheSessionLimit) {
    SessionServer::Limits limits;
    limits.sessions = 1;
    start(limits);
    auto holder = std::async(std::launch::async, [&] {
        return client(frameOf(request()), frameOf(replyFor(1)).size(), 0ms, 1500ms);
    });
    std::this_thread::sleep_for(500ms);
    const auto refused = client(frameOf(request()), 1);
    EXPECT_TRUE(refused.endOfFile);
    EXPECT_TRUE(refused.received.empty());
    EXPECT_EQ(holder.get().received, frameOf(replyFor(1)));
    const auto after = client(frameOf(request()), frameOf(replyFor(2)).size());
    EXPECT_EQ(after.received, frameOf(replyFor(2)));
}

}  // namespace session_server_tests
}  // namespace varnel
