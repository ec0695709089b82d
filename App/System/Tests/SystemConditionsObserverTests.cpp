// The conditions observer over fake centres and readers, the sleep and wake observer, and the
// own-CPU reader on injected clocks.
#include "App/System/SystemConditionsObserver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/Sampling/OwnCPUUseReader.h"
#include "App/System/SleepWakeObserver.h"
#include "Foundation/ManualExecutor.h"

namespace varnel {
namespace system_conditions_observer_tests {

namespace N = SystemNotification;

// The readers return whatever the test puts in these fields. ManualExecutor holds each delivery
// until runUntilIdle.
struct ObserverFixture {
    NotificationCenter workspace, distributed, process;
    ManualExecutor main;
    BatteryWarningLevel level = BatteryWarningLevel::none;
    bool lowPower = false;
    SessionState session;
    std::vector<SamplingConditions> reports;

    // The readers capture this, so the fixture must outlive any observer built from them.
    // areScreensAsleep is always false here.
    SystemConditionsObserver::Readers readers() {
        return {.isLowPowerMode = [this] { return lowPower; },
                .batteryWarning = [this] { return level; },
                .session = [this] { return session; },
                .areScreensAsleep = [] { return false; }};
    }
    SystemConditionsObserver make() {
        return SystemConditionsObserver(
            SystemCenters{workspace, distributed, process}, readers(),
            [this](const SamplingConditions& c) { reports.push_back(c); }, main);
    }
    // Sends each notification to the centre the observer listens on. Screen sleep and wake and the
    // session changes go to workspace, the power state goes to process, and everything else goes
    // to distributed.
    NotificationCenter& centerOf(std::string_view name) {
        if (name == N::screensDidSleep || name == N::screensDidWake || name == N::sessionDidResignActive ||
            name == N::sessionDidBecomeActive)
            return workspace;
        if (name == N::powerStateDidChange) return process;
        return distributed;
    }
    void post(std::string_view name) {
        centerOf(name).post(std::string(name));
        // Running the executor after each post delivers the notification before the next step
        // changes the readers.
        main.runUntilIdle();
    }
};

// The baseline: the session is active and nothing else is set.
SamplingConditions present() { return SamplingConditions{.isSessionActive = true}; }

TEST(SystemConditionsObserverTests, first_conditions_from_the_readers) {
    struct Case {
        SessionState session;
        BatteryWarningLevel level;
        bool lowPower;
        SamplingConditions expected;
    };
    // The readers alone give the first conditions. An early warning sets low, and a final warning
    // sets both low and critical.
    const std::vector<Case> cases{
        {{}, BatteryWarningLevel::none, false, present()},
        {{true, false}, BatteryWarningLevel::none, false, {.isScreenLocked = true, .isSessionActive = false}},
        {{false, true},
         BatteryWarningLevel::early,
         true,
         {.isSessionActive = true, .isLowPowerMode = true, .isBatteryLow = true}},
        {{},
         BatteryWarningLevel::final,
         false,
         {.isSessionActive = true, .isBatteryLow = true, .isBatteryCritical = true}},
    };
    for (const Case& c : cases) {
        ObserverFixture f;
        f.session = c.session;
        f.level = c.level;
        f.lowPower = c.lowPower;
        SystemConditionsObserver observer = f.make();
        EXPECT_EQ(observer.conditions(), c.expected);
        // Construction never reports; only later changes do.
        EXPECT_TRUE(f.reports.empty());
    }
}

// Each case: a sequence of notifications (with reader changes before them) and the reports expected.
TEST(SystemConditionsObserverTests, events_report_only_changes) {
    struct Step {
        std::string_view name;
        BatteryWarningLevel level = BatteryWarningLevel::none;
        bool lowPower = false;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<SamplingConditions> expected;
    };
    const SamplingConditions asleep{.isDisplayAsleep = true, .isSessionActive = true};
    const SamplingConditions locked{.isScreenLocked = true, .isSessionActive = true};
    const SamplingConditions low{.isSessionActive = true, .isBatteryLow = true};
    const SamplingConditions critical{
        .isSessionActive = true, .isBatteryLow = true, .isBatteryCritical = true};
    // A report comes only when the combined conditions change. The display stays asleep while
    // either the saver runs or the screens sleep, so in the second case the stopped saver reports
    // nothing. Repeated lock, resign or low-power notifications with no change add no report.
    const std::vector<Case> cases{
        {"saver with screens awake",
         {{N::screenSaverDidStart}, {N::screenSaverDidStop}},
         {asleep, present()}},
        {"saver and screens asleep, the saver stops",
         {{N::screensDidSleep}, {N::screenSaverDidStart}, {N::screenSaverDidStop}},
         {asleep}},
        {"screens wake while the saver still runs",
         {{N::screenSaverDidStart}, {N::screensDidSleep}, {N::screensDidWake}, {N::screenSaverDidStop}},
         {asleep, present()}},
        {"a lock twice reports once",
         {{N::screenIsLocked}, {N::screenIsLocked}, {N::screenIsUnlocked}},
         {locked, present()}},
        {"session resigns and comes back",
         {{N::sessionDidResignActive}, {N::sessionDidResignActive}, {N::sessionDidBecomeActive}},
         {SamplingConditions{}, present()}},
        {"an unchanged warning reports nothing", {{N::powerSourcesChanged}, {N::powerSourcesLowBattery}}, {}},
        {"none, early, final",
         {{N::powerSourcesLowBattery, BatteryWarningLevel::early},
          {N::powerSourcesChanged, BatteryWarningLevel::early},
          {N::powerSourcesChanged, BatteryWarningLevel::final},
          {N::powerSourcesChanged, BatteryWarningLevel::none}},
         {low, critical, present()}},
        {"low power mode",
         {{N::powerStateDidChange, {}, true}, {N::powerStateDidChange, {}, true}},
         {{.isSessionActive = true, .isLowPowerMode = true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObserverFixture f;
        SystemConditionsObserver observer = f.make();
        for (const Step& step : c.steps) {
            // Each step resets the readers, so a step without a level goes back to none. This
            // happens before the post because the observer reads the readers on delivery.
            f.level = step.level;
            f.lowPower = step.lowPower;
            f.post(step.name);
        }
        EXPECT_EQ(f.reports, c.expected);
    }
}

TEST(SystemConditionsObserverTests, stop_removes_every_observation_and_drops_queued_deliveries) {
    ObserverFixture f;
    auto observer = std::make_unique<SystemConditionsObserver>(
        SystemCenters{f.workspace, f.distributed, f.process}, f.readers(),
        [&](const SamplingConditions& c) { f.reports.push_back(c); }, f.main);
    // The observer registers 11 observations across the three centres.
    EXPECT_EQ(f.workspace.observerCount() + f.distributed.observerCount() + f.process.observerCount(), 11u);
    // The delivery is queued on the manual executor; stop has to drop it before it ever runs.
    f.distributed.post(std::string(N::screenIsLocked));  // queued, not yet delivered
    observer->stop();
    observer.reset();
    // Running the queue after the observer is destroyed shows that the dropped delivery never
    // calls back.
    f.main.runUntilIdle();
    EXPECT_TRUE(f.reports.empty());
    EXPECT_EQ(f.workspace.observerCount() + f.distributed.observerCount() + f.process.observerCount(), 0u);
}

TEST(SleepWakeObserverTests, delivers_on_main_and_releases_the_sleep_delay_after_the_callback) {
    NotificationCenter workspace;
    ManualExecutor main;
    std::vector<std::string> calls;
    // The shared int stands for the sleep delay and is carried in the notification's userInfo. The
    // weak pointer shows when the last owner lets go: still held inside the callback, released
    // once runUntilIdle returns.
    auto delay = std::make_shared<int>(0);
    std::weak_ptr<int> watch = delay;
    SleepWakeObserver observer(
        workspace, [&] { calls.push_back("wake"); },
        [&] { calls.push_back(watch.expired() ? "sleep, delay released" : "sleep, delay held"); }, main);
    Notification sleep;
    sleep.name = std::string(N::willSleep);
    sleep.userInfo.emplace(std::string(N::sleepDelayKey), std::move(delay));
    workspace.post(std::move(sleep));
    // Nothing is called before the executor runs.
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(watch.expired());
    main.runUntilIdle();
    EXPECT_TRUE(watch.expired());
    workspace.post(std::string(N::didWake));
    main.runUntilIdle();
    EXPECT_EQ(calls, (std::vector<std::string>{"sleep, delay held", "wake"}));
    observer.stop();
    EXPECT_EQ(workspace.observerCount(), 0u);
}

struct FakeClock {
    // Uptime starts at 10 s and CPU time at 0; both closures read these fields, so pass moves what
    // the reader sees.
    Duration uptime = std::chrono::seconds(10);
    Duration cpu{};
    OwnCPUUseReader make(bool enabled) {
        return OwnCPUUseReader(
            std::chrono::seconds(10), enabled, [this] { return uptime; },
            [this] {
                return OwnCPUUsage::Mark{uptime, cpu};
            });
    }
    void pass(Duration wall, Duration used) {
        uptime += wall;
        cpu += used;
    }
};

// Trace: from launch, 59 s and 30 s pass while away, and nothing starts. Coming back does not
// start it either; the next sample does. Then 400 s of wall time with 40 s of CPU, an away stretch
// that is not counted, and 400 s with 40 s again. That gives 80 s over 800 s, which is 10 percent
// over 800 active seconds.
TEST(OwnCPUUseReaderTests, starts_only_when_present_and_sixty_seconds_after_launch) {
    using std::chrono::seconds;
    FakeClock clock;
    OwnCPUUseReader reader = clock.make(true);
    reader.setUserAway(true);  // launched while locked
    clock.pass(seconds(59), seconds(1));
    reader.sample();
    clock.pass(seconds(30), seconds(1));
    reader.sample();
    EXPECT_FALSE(reader.usage().hasStarted()) << "away";
    reader.setUserAway(false);
    EXPECT_FALSE(reader.usage().hasStarted()) << "coming back alone does not start it";
    reader.sample();
    ASSERT_TRUE(reader.usage().hasStarted());
    // Right after starting, the reading is not yet reliable.
    EXPECT_EQ(reader.read(), OwnCPUUseState::notYetReliable());

    clock.pass(seconds(400), seconds(40));
    reader.setUserAway(true);
    clock.pass(seconds(1000), seconds(1000));  // not counted
    reader.setUserAway(false);
    clock.pass(seconds(400), seconds(40));
    const auto average = reader.read().value().averageValue();
    ASSERT_TRUE(average);
    EXPECT_NEAR(average->percent, 10, 1e-9);
    EXPECT_EQ(average->activeSeconds, 800);
}

TEST(OwnCPUUseReaderTests, before_sixty_seconds_nothing_starts) {
    FakeClock clock;
    OwnCPUUseReader reader = clock.make(true);
    // Uptime was already 10 s at creation, so the limit is measured from launch: 59 s passed is
    // not enough, and one more second starts the usage.
    clock.pass(std::chrono::seconds(59), {});
    reader.sample();
    EXPECT_FALSE(reader.usage().hasStarted());
    clock.pass(std::chrono::seconds(1), {});
    reader.sample();
    EXPECT_TRUE(reader.usage().hasStarted());
}

TEST(OwnCPUUseReaderTests, a_measurement_run_never_measures_and_reads_none) {
    FakeClock clock;
    // A reader made with enabled false never starts and always reads nullopt, whatever the clocks
    // and the away state do.
    OwnCPUUseReader reader = clock.make(false);
    clock.pass(std::chrono::seconds(3600), std::chrono::seconds(10));
    reader.sample();
    reader.setUserAway(true);
    reader.setUserAway(false);
    reader.sample();
    EXPECT_FALSE(reader.usage().hasStarted());
    EXPECT_EQ(reader.read(), std::nullopt);
}

}  // namespace system_conditions_observer_tests
}  // namespace varnel
