// The D-Bus sources against fake login, power-profile, power-supply and screen-saver services on
// a private bus started by the test: what reaches the conditions and sleep observers, and the
// sleep delay inhibitor's release after the sleep-time write.
#include "Platform/Linux/Desktop/LinuxSystemEvents.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/System/SleepWakeObserver.h"
#include "App/System/SystemConditionsObserver.h"
#include "App/System/Tests/Support/PrivateBus.h"
#include "App/TestSupport/QtTestApplication.h"
#include "UI/Qt/QtMainExecutor.h"

namespace varnel {
namespace linux_system_events_real_time_tests {

using namespace std::chrono_literals;
using testing::contains;
using testing::hasPythonDBus;
using testing::PipedChild;
using testing::PrivateBus;
using testing::pumpUntil;
using testing::python;

// The fake services script sits in a Support folder beside the fixtures folder, found through the
// parent of VARNEL_FIXTURES.
const std::string fakeServices =
    (std::filesystem::path(VARNEL_FIXTURES).parent_path() / "Support" / "fake_system_services.py").string();
class LinuxSystemEventsRealTimeTests : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureApplication();
        // Both skips leave the test passing without running it on machines lacking python D-Bus
        // bindings or dbus-daemon.
        if (!hasPythonDBus()) GTEST_SKIP() << "needs /usr/bin/python3 with python3-dbus and python3-gi";
        if (bus.address.empty()) GTEST_SKIP() << "needs dbus-daemon";
    }

    // Starts the fake with its system bus address pointed at the private bus. FAKE_PROFILE sets
    // its starting power profile. The function waits for the fake's "ready" line, so its services
    // exist before LinuxSystemEvents connects.
    std::unique_ptr<PipedChild> startFake(const std::string& profile = "balanced") {
        auto fake = std::make_unique<PipedChild>(
            std::vector<std::string>{python, fakeServices},
            std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address, "FAKE_PROFILE=" + profile});
        EXPECT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return contains(fakeLines, "ready"); }));
        return fake;
    }

    // Each call gets a new name from the static counter. Qt hands back the existing connection
    // when a name is reused, so distinct names give separate connections.
    QDBusConnection connection() {
        static std::atomic<int> count{0};
        return bus.connect(QStringLiteral("varnel-test-%1").arg(++count));
    }

    PrivateBus bus;
    std::vector<std::string> fakeLines;
    NotificationCenter workspace, distributed, process;
    // centers holds references to the three centres declared just above it, so they must come
    // first in the member order.
    SystemCenters centers{workspace, distributed, process};
};

TEST_F(LinuxSystemEventsRealTimeTests, lock_sleep_wake_profile_and_warning_reach_the_observers) {
    const auto fake = startFake();
    QtMainExecutor main;
    std::vector<std::string> diagnostics;
    LinuxSystemEvents events(
        centers, connection(), connection(), 2s,
        Diagnostics([&](DiagnosticLevel, std::string_view line) { diagnostics.emplace_back(line); }));
    EXPECT_EQ(events.sessionPath(), QStringLiteral("/org/freedesktop/login1/session/_31"));
    EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
    // The fake prints its inhibitor count. "inhibitors 1" means LinuxSystemEvents has taken the
    // sleep delay inhibitor.
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return contains(fakeLines, "inhibitors 1"); }));
    EXPECT_TRUE(events.holdsSleepInhibitor());

    // What the application controller does with them: one history write per present → away.
    std::vector<SamplingConditions> reports;
    int awayFlushes = 0;
    std::vector<std::string> sleepWake;
    SystemConditionsObserver observer(
        centers, events.readers(),
        [&](const SamplingConditions& c) {
            // The counter goes up only on a present-to-away transition. The first report counts
            // only if it is already away.
            if (!reports.empty() ? !reports.back().isUserAway() && c.isUserAway() : c.isUserAway())
                ++awayFlushes;
            reports.push_back(c);
        },
        main);
    SleepWakeObserver sleepObserver(
        workspace, [&] { sleepWake.push_back("wake"); },
        [&] {
            // The history write happens here: the fake must not have seen the inhibitor go yet.
            ::usleep(100000);
            for (std::string& line : fake->takeLines())
                fakeLines.push_back(std::move(line));
            sleepWake.push_back(contains(fakeLines, "inhibitors 0") ? "sleep after the release"
                                                                    : "sleep flush");
        },
        main);
    // The first conditions come from the readers alone, without any report.
    EXPECT_EQ(observer.conditions(), (SamplingConditions{.isSessionActive = true}));

    // Any earlier acknowledgement of the same line is erased first, so a repeated command such as
    // the second "lock" waits for its own "ok" line.
    const auto command = [&](const std::string& line) {
        std::erase(fakeLines, "ok " + line);
        fake->send(line);
        return pumpUntil(fake.get(), fakeLines, [&] { return contains(fakeLines, "ok " + line); });
    };

    ASSERT_TRUE(command("lock"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return !reports.empty(); }));
    EXPECT_TRUE(reports.back().isScreenLocked);
    // The second lock and the inactive session come while the user is already away, so awayFlushes
    // stays at 1.
    ASSERT_TRUE(command("lock"));
    ASSERT_TRUE(command("inactive"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return !reports.back().isSessionActive; }));
    EXPECT_EQ(awayFlushes, 1);
    ASSERT_TRUE(command("unlock"));
    ASSERT_TRUE(command("active"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return !reports.back().isUserAway(); }));
    EXPECT_EQ(awayFlushes, 1);

    // Clearing the lines means the sleep callback's search for "inhibitors 0" sees only lines from
    // this sleep onward.
    fakeLines.clear();
    ASSERT_TRUE(command("sleep"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return contains(fakeLines, "inhibitors 0"); }));
    // Only "sleep flush" is expected: the callback ran while the inhibitor was still held, and the
    // release followed it.
    EXPECT_EQ(sleepWake, std::vector<std::string>{"sleep flush"});
    ASSERT_TRUE(command("wake"));
    // After the wake the inhibitor is taken again.
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return contains(fakeLines, "inhibitors 1"); }));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return sleepWake.size() == 2; }));
    EXPECT_EQ(sleepWake.back(), "wake");
    EXPECT_TRUE(events.holdsSleepInhibitor());

    ASSERT_TRUE(command("profile power-saver"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return reports.back().isLowPowerMode; }));
    // In the fake, warning 3 gives a low battery that is not critical, and warning 5 gives a
    // critical one.
    ASSERT_TRUE(command("warning 3"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return reports.back().isBatteryLow; }));
    EXPECT_FALSE(reports.back().isBatteryCritical);
    ASSERT_TRUE(command("warning 5"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return reports.back().isBatteryCritical; }));

    // The screen saver puts the display to sleep, which is a second present-to-away transition, so
    // awayFlushes reaches 2 when the saver stops.
    ASSERT_TRUE(command("saver on"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return reports.back().isDisplayAsleep; }));
    ASSERT_TRUE(command("saver off"));
    ASSERT_TRUE(pumpUntil(fake.get(), fakeLines, [&] { return !reports.back().isDisplayAsleep; }));
    EXPECT_EQ(awayFlushes, 2);
}

TEST_F(LinuxSystemEventsRealTimeTests, power_saver_at_start_is_low_power) {
    const auto fake = startFake("power-saver");
    QtMainExecutor main;
    // QDBusConnection(QString()) names no open connection, so it is an unconnected second bus.
    LinuxSystemEvents events(centers, connection(), QDBusConnection(QString()), 2s,
                             Diagnostics::discarding());
    SystemConditionsObserver observer(centers, events.readers(), nullptr, main);
    // The power-saver profile the fake starts with is read at construction and gives low power
    // mode without any event.
    EXPECT_TRUE(observer.conditions().isLowPowerMode);
}

// No fake is started, so the private bus has none of the services and each source fails on its
// own.
TEST_F(LinuxSystemEventsRealTimeTests, an_empty_bus_gives_present_conditions_and_one_line_per_source) {
    QtMainExecutor main;
    std::vector<std::string> diagnostics;
    LinuxSystemEvents events(
        centers, connection(), QDBusConnection(QString()), 500ms,
        Diagnostics([&](DiagnosticLevel, std::string_view line) { diagnostics.emplace_back(line); }));
    SystemConditionsObserver observer(centers, events.readers(), nullptr, main);
    EXPECT_EQ(observer.conditions(), (SamplingConditions{.isSessionActive = true}));
    EXPECT_FALSE(events.holdsSleepInhibitor());
    // Each of the five sources writes exactly one line, in the order of the prefixes below.
    ASSERT_EQ(diagnostics.size(), 5u);
    const char* const prefixes[] = {
        "login session: ", "sleep notices: ", "screen saver: ", "power profiles: ", "battery warning: "};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(diagnostics[i].rfind(prefixes[i], 0), 0u) << diagnostics[i];

    diagnostics.clear();
    // Even with both connections unconnected there is still one line per source.
    LinuxSystemEvents noBus(
        centers, QDBusConnection(QString()), QDBusConnection(QString()), 500ms,
        Diagnostics([&](DiagnosticLevel, std::string_view line) { diagnostics.emplace_back(line); }));
    EXPECT_EQ(diagnostics.size(), 5u);
}

}  // namespace linux_system_events_real_time_tests
}  // namespace varnel
