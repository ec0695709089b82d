// The energy helper's sessions against VarnelEnergyHelper as a real root process, socket-activated
// in a temporary folder without energy counters, so that it refuses what it is asked; this test program
// is its application, its own run loop the main executor.
#include "App/Energy/EnergyHelperAccess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Foundation/RunLoop.h"
#include "Platform/Service/ListeningSocket.h"
#include "Platform/Service/Tests/Support/ServiceTestSupport.h"

namespace varnel {
namespace energy_helper_access_real_time_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Runs `loop` until `done`, 10 s at most.
void runUntil(RunLoop& loop, const std::function<bool()>& done) {
    for (int turn = 0; turn < 1000 && !done(); ++turn) {
        loop.scheduleAt(loop.now() + 10ms, Duration(0), [&loop](bool) { loop.stop(); });
        loop.run();
    }
}

TEST(EnergyHelperAccessRealTimeTests, RepliesAndEndsReachTheMainExecutor) {
    testing::TemporaryFolder folder;
    std::ofstream(folder.path() / "energy-helper.json")
        << R"({"application": ")" << fs::canonical("/proc/self/exe").string() << R"(", "powercapRoot": ")"
        << (folder.path() / "no-powercap").string() << "\"}";
    const auto socket = (folder.path() / "energy.sock").string();
    const int listener = listeningSocket(socket).value();
    const int log = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t helper =
        testing::startSocketActivated(VARNEL_ENERGY_HELPER, {(folder.path() / "energy-helper.json").string()},
                                      listener, log, "unix:path=" + (folder.path() / "no-bus").string());
    ::close(listener);
    ::close(log);

    RunLoop main;
    ServiceEnergyHelperConnector connector(main, socket, Diagnostics::discarding());
    int closes = 0;
    auto session = connector.connect([&] { ++closes; });
    ASSERT_TRUE(session) << session.error();
    std::optional<EnergyHelperSession::Result> reply;
    (*session)->send(KeepEnergyCountersFresh{}, [&](EnergyHelperSession::Result result) { reply = result; });
    EXPECT_FALSE(reply);
    runUntil(main, [&] { return reply.has_value(); });
    EXPECT_EQ(reply, std::optional<EnergyHelperSession::Result>(
                         KeepEnergyCountersFreshReply::failure(EnergyHelperError::unsupportedSystem)));

    // The helper killed: onClose on the main thread, and a send fails before it returns.
    ::kill(helper, SIGKILL);
    EXPECT_EQ(testing::waitFor(helper), 128 + SIGKILL);
    runUntil(main, [&] { return closes == 1; });
    EXPECT_EQ(closes, 1);
    std::optional<EnergyHelperSession::Result> failed;
    (*session)->send(KeepEnergyCountersFresh{}, [&](EnergyHelperSession::Result result) { failed = result; });
    EXPECT_EQ(failed, std::optional<EnergyHelperSession::Result>(
                          std::unexpected(EnergyHelperTransportFailure::failed)));
}

}  // namespace energy_helper_access_real_time_tests
}  // namespace varnel
