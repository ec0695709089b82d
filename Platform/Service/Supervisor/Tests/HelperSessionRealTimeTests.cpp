// The application's sessions with a helper: VarnelHelper on the simulated controller, started by
// varnel-services as a real root process in a temporary folder; this test program is the
// application, its own run loop the main executor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FanHelperProtocol/FanHelperReply.h"
#include "FanHelperProtocol/FanHelperRequest.h"
#include "Fans/ServiceFanHelper.h"
#include "Platform/Service/HelperSession.h"
#include "Platform/Service/Supervisor/Tests/Support/SupervisedHelper.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace helper_session_real_time_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::fanService;
using testing::MainThread;
using testing::SupervisedHelper;

MessageTree request(FanHelperCommand command) { return FanHelperRequest(std::move(command)).toMessage(); }

std::optional<FanHelperReply> decoded(const HelperSession::Result& result) {
    if (!result) return std::nullopt;
    auto reply = FanHelperReply::fromMessage(*result);
    return reply ? std::optional(*reply) : std::nullopt;
}

// The simulated controller's two fans, which the helper drives, as its fixture has them.
const FanHelperReply helloReply = FanHelperReply::hello(
    "unknown", FanHelperProtocol::version,
    FanHelperReply::Fans{2, true, {{0, 1200.0f, 6000.0f, 1800.0f}, {1, 1200.0f, 6000.0f, 2100.0f}}});

TEST(HelperSessionRealTimeTests, RepliesReachTheMainExecutorInOrderAndNoneAfterClose) {
    SupervisedHelper helper;
    MainThread main;
    HelperConnector connector(main.loop, helper.socket(), Diagnostics::discarding());
    int closes = 0;
    auto session = connector.connect([&] {
        EXPECT_TRUE(main.onThisThread());
        ++closes;
    });
    ASSERT_TRUE(session) << session.error();
    std::vector<std::optional<FanHelperReply>> replies;
    const auto keep = [&](HelperSession::Result result) {
        EXPECT_TRUE(main.onThisThread());
        replies.push_back(decoded(result));
    };
    (*session)->send(request(FanHelperCommand::hello()), keep);
    (*session)->send(request(FanHelperCommand::restoreAutomatic()), keep);
    EXPECT_TRUE(replies.empty()) << "results only come through the main executor";
    main.runUntil([&] { return replies.size() == 2; });
    EXPECT_EQ(replies, (std::vector<std::optional<FanHelperReply>>{helloReply, FanHelperReply::ok(0)}));

    // Asked, then closed before the main executor ran: the reply is dropped; onClose still comes.
    (*session)->send(request(FanHelperCommand::hello()), keep);
    (*session)->close();
    main.runUntil([&] { return closes == 1; });
    main.runFor(100ms);
    EXPECT_EQ(replies.size(), 2u);
    EXPECT_EQ(closes, 1);

    // A send on a closed session fails before it returns.
    bool failed = false;
    (*session)->send(request(FanHelperCommand::hello()), [&](HelperSession::Result result) {
        failed = result.error() == HelperTransportError::transport;
    });
    EXPECT_TRUE(failed);
    EXPECT_EQ((*session)->sendAndWait(request(FanHelperCommand::hello())),
              std::unexpected(HelperTransportError::transport));
}

TEST(HelperSessionRealTimeTests, SendAndWaitNeedsNoMainThreadAndGivesUpAfterItsDeadline) {
    SupervisedHelper helper;
    MainThread main;
    HelperConnector connector(main.loop, helper.socket(), Diagnostics::discarding());
    int closes = 0;
    auto session = connector.connect([&] { ++closes; });
    ASSERT_TRUE(session) << session.error();
    // The main executor never runs here.
    // The helper's start, as slow as a loaded machine makes it, is not what the deadline is about.
    EXPECT_EQ(decoded((*session)->sendAndWait(request(FanHelperCommand::hello()), 20s)), helloReply);

    const auto pids = helper.helperPids();
    ASSERT_EQ(pids.size(), 1u);
    kill(pids[0], SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ((*session)->sendAndWait(request(FanHelperCommand::hello())),
              std::unexpected(HelperTransportError::timedOut));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    kill(pids[0], SIGCONT);
    // The late reply belongs to the request that gave up; the next one gets its own.
    EXPECT_EQ(decoded((*session)->sendAndWait(request(FanHelperCommand::restoreAutomatic()), 20s)),
              FanHelperReply::ok(0));

    // The helper killed: what waits fails, onClose comes on the main thread.
    kill(pids[0], SIGSTOP);
    std::optional<HelperSession::Result> waited;
    std::thread waiter([&] { waited = (*session)->sendAndWait(request(FanHelperCommand::hello()), 30s); });
    std::this_thread::sleep_for(50ms);
    kill(pids[0], SIGKILL);
    waiter.join();
    EXPECT_EQ(waited, std::optional<HelperSession::Result>(std::unexpected(HelperTransportError::transport)));
    EXPECT_EQ(closes, 0);
    main.runUntil([&] { return closes == 1; });
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE((*session)->isOpen());
}

TEST(HelperSessionRealTimeTests, TheFanHelpersSessionSpeaksItsProtocol) {
    SupervisedHelper helper;
    MainThread main;
    ServiceFanHelperConnector connector(main.loop, helper.socket(), Diagnostics::discarding());
    int closes = 0;
    auto session = connector.connect([&] { ++closes; });
    ASSERT_TRUE(session);
    std::optional<FanHelperSession::Result> reply;
    (*session)->send(FanHelperRequest(FanHelperCommand::hello()), [&](FanHelperSession::Result result) {
        EXPECT_TRUE(main.onThisThread());
        reply = result;
    });
    main.runUntil([&] { return reply.has_value(); });
    EXPECT_EQ(reply, std::optional<FanHelperSession::Result>(helloReply));
    EXPECT_EQ((*session)->sendAndWait(FanHelperRequest(FanHelperCommand::restoreAutomatic())),
              FanHelperReply::ok(0));
    (*session)->close();
    main.runUntil([&] { return closes == 1; });
    EXPECT_EQ(closes, 1);
    EXPECT_EQ((*session)->sendAndWait(FanHelperRequest(FanHelperCommand::hello())), std::nullopt);

    // No helper there: unavailable, and onClose never runs.
    ServiceFanHelperConnector nowhere(main.loop, helper.path("run/none.sock"), Diagnostics::discarding());
    EXPECT_EQ(nowhere.connect([&] { ++closes; }), std::unexpected(FanHelperConnectError::unavailable));
    main.runFor(20ms);
    EXPECT_EQ(closes, 1);
}

/// A socket at `folder`/helper.sock bound by this (root) process and listened on by a child as
/// `uid`, which answers every connection with a byte; the child's pid.
pid_t listenAs(const std::string& folder, uid_t uid) {
    const std::string socketPath = folder + "/helper.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    chmod(socketPath.c_str(), 0666);
    const pid_t pid = fork();
    if (pid == 0) {
        if (uid != 0 && (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)) _exit(126);
        if (listen(fd, 4) != 0) _exit(125);
        for (int client; (client = accept(fd, nullptr, nullptr)) >= 0;) {
            const std::uint8_t byte = 0;
            (void)::send(client, &byte, 1, MSG_NOSIGNAL);
        }
        _exit(0);
    }
    ::close(fd);
    return pid;
}

TEST(HelperSessionRealTimeTests, AHelperSocketNotRootsAloneGivesNoSession) {
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t listener;
        const char* reason;
    };
    const Case cases[] = {
        {"the folder writable by others", 0777, 0, "is writable by others than root"},
        {"the folder writable by its group", 0775, 0, "is writable by others than root"},
        {"nobody listening on root's socket", 0755, 65534, "does not run as root"},
        {"root's own", 0755, 0, ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        testing::TemporaryFolder folder;
        const auto run = folder.path() / "run";
        fs::create_directory(run);
        chmod(run.c_str(), entry.folderMode);
        const pid_t listener = listenAs(run.string(), entry.listener);
        ASSERT_TRUE(SupervisedHelper::eventually([&] {
            const int probe = testing::connectTo(run.string() + "/helper.sock");
            if (probe >= 0) ::close(probe);
            return probe >= 0;
        }));
        MainThread main;
        std::vector<std::pair<DiagnosticLevel, std::string>> lines;
        HelperConnector connector(main.loop, run.string() + "/helper.sock",
                                  Diagnostics([&](DiagnosticLevel level, std::string_view line) {
                                      lines.emplace_back(level, std::string(line));
                                  }));
        bool closed = false;
        auto session = connector.connect([&] { closed = true; });
        if (*entry.reason == 0) {
            EXPECT_TRUE(session);
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_FALSE(session);
            EXPECT_NE(session.error().find(entry.reason), std::string::npos) << session.error();
            // One line per change: the same refusal again says nothing new.
            EXPECT_FALSE(connector.connect({}));
            ASSERT_EQ(lines.size(), 1u) << lines.back().second;
            EXPECT_EQ(lines[0].second, "no helper session: " + session.error());
        }
        // The listener's end ends the session it opened; a refused one never had one to end.
        kill(listener, SIGKILL);
        testing::waitFor(listener);
        if (*entry.reason == 0) main.runUntil([&] { return closed; });
        main.runFor(20ms);
        EXPECT_EQ(closed, *entry.reason == 0);
    }
}

TEST(HelperSessionRealTimeTests, NoHelperListeningGivesNoSession) {
    testing::TemporaryFolder folder;
    MainThread main;
    HelperConnector connector(main.loop, helperSocketPath(fanService, folder.path().string()),
                              Diagnostics::discarding());
    const auto session = connector.connect({});
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error(),
              folder.path().string() + "/com.ostrand.VarnelZuvuz.helper.sock cannot be connected to");
}

}  // namespace helper_session_real_time_tests
}  // namespace varnel
