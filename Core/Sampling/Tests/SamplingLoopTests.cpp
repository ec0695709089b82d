/*
 * Exercises SamplingLoop on a ManualExecutor, reached through LateTimers so each timer can be made
 * to fire a chosen time after its deadline while the test moves the manual clock itself. The
 * fixture posts every call into the loop as a job on that executor and runs whatever is due. The
 * loop's callback records each LoopEvent with the manual time it arrived, so batch and
 * external-deadline times are compared as offsets from start. The wall clock handed to the loop
 * moves in step with the manual clock from wallStart, which makes background slots predictable.
 * Two table tests check the static helpers sleepTarget and nextSampleAfterPass; the fixture tests
 * cover cadence, overlapping passes, stop, external and idle deadlines, background-only plans and
 * the traffic reader.
 */
#include "Core/Sampling/SamplingLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "Core/Sampling/BackgroundSchedule.h"
#include "Core/Sampling/Tests/Support/FakeExtension.h"
#include "Core/Sampling/Tests/Support/FakeReaders.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace sampling_loop_tests {

using namespace std::chrono_literals;
using testing::CallLog;
using ::testing::ElementsAre;
using testing::FakeExtension;
using testing::FakeExtensionFactory;
using testing::FakeReaders;

// Only the session flag is set, so plans built with these conditions see the user as present, with
// none of the low-power or battery flags.
constexpr SamplingConditions present{.isSessionActive = true};

// Bar 2 s, detail 1 s, factors 2.5 and 5, eight processes every 3 s (10 s stretched), background 5
// s; the tests below rely on the 2 s interval and 1 s tolerance this gives a menu-bar plan.
SamplingConfiguration standardConfiguration() { return SamplingConfiguration(2s, 1s, 2.5, 5, 8, 3s, 10s); }

// Every input gets a freshly built plan under present conditions; the 60 s idleReleaseTolerance is
// the tolerance sleepTarget gives an idle wake-up, as the "idle with its own tolerance" case
// checks.
LoopInput inputFor(const DemandMap& demand, std::optional<ExternalDeadline> external = std::nullopt,
                   bool isUserAway = false) {
    return LoopInput{.plan = SamplingPlan(demand, standardConfiguration(), present),
                     .external = external,
                     .isUserAway = isUserAway,
                     .idleReleaseTolerance = 60s};
}

// Gives a plan with a 2 s interval and a 1 s tolerance, which the tests assert before relying on
// them.
const DemandMap cpuInBar{{ModuleID::cpu, Demand::menuBar}};

/// A manual executor whose timers fire `lateness` after their deadline, as a real one may when
/// the machine is busy or asleep; it also counts the timers asked for.
class LateTimers final : public Executor {
public:
    explicit LateTimers(ManualExecutor& manual) : manual_(manual) {}

    void post(Job job) override { manual_.post(std::move(job)); }
    // Each call consumes the front of upcoming if there is one, otherwise uses lateness, and
    // shifts only the deadline. With upcoming {300ms}, a timer for 2 s is registered at 2.3 s, and
    // the next one at its own deadline plus lateness.
    TimerID scheduleAt(ContinuousInstant deadline, Duration leeway, TimerCallback callback) override {
        ++scheduled;
        Duration late = lateness;
        if (!upcoming.empty()) {
            late = upcoming.front();
            upcoming.pop_front();
        }
        return manual_.scheduleAt(deadline + late, leeway, std::move(callback));
    }
    bool cancelTimer(TimerID id) override { return manual_.cancelTimer(id); }
    ContinuousInstant now() const override { return manual_.now(); }
    bool drain(Duration timeout) override { return manual_.drain(timeout); }
    bool isCurrent() const override { return manual_.isCurrent(); }

    /// How late the next timers fire, one entry per timer, before `lateness` applies again.
    std::deque<Duration> upcoming;
    /// How late every other timer fires.
    Duration lateness{};
    // Counts every scheduleAt call, including timers later cancelled, so a test can tell whether
    // an apply rescheduled the loop.
    int scheduled = 0;

private:
    ManualExecutor& manual_;
};

/// An extension whose idle-release deadline never passes by itself: it keeps reporting the same
/// instant however often it is asked to release.
class StubbornExtension final : public SamplingExtensionProvider {
public:
    // The vector is shared so the test can still read the releases after the loop's worker owns
    // the extension.
    StubbornExtension(std::shared_ptr<std::vector<ContinuousInstant>> releases, ContinuousInstant deadline)
        : releases_(std::move(releases)), deadline_(deadline) {}
    void configure(const ExtensionConfiguration&) override {}
    sampling::ExtensionPayload sample(const SampleContext&) override { return nullptr; }
    void pause(ContinuousInstant) override {}
    std::optional<ContinuousInstant> idleReleaseDeadline() const override { return deadline_; }
    // Records the instant but leaves deadline_ untouched, so once reached the deadline stays in
    // the past.
    void releaseIdle(ContinuousInstant now) override { releases_->push_back(now); }

private:
    std::shared_ptr<std::vector<ContinuousInstant>> releases_;
    ContinuousInstant deadline_;
};

class SamplingLoopTests : public ::testing::Test {
protected:
    // One second after a wall-clock multiple of 2, 5 and 10 s, so background slots are predictable.
    static constexpr Date wallStart = Date(1'700'000'001s);

    // An event paired with the manual time at which the loop delivered it.
    struct Received {
        ContinuousInstant at;
        LoopEvent event;
    };

    ManualExecutor manual;
    // The loop schedules through this wrapper while the test advances manual directly, so lateness
    // shows up as later firing on the manual clock.
    LateTimers executor{manual};
    // Captured before the loop starts; every expected time below is an offset from it.
    const ContinuousInstant start = manual.now();
    CallLog log = std::make_shared<std::vector<std::string>>();
    FakeReaders fakes{log};
    // Declared after fakes so fakes.take() can hand the readers over at construction; the lambda
    // ties the loop's wall clock to wallNow.
    std::shared_ptr<SamplingLoop> loop =
        std::make_shared<SamplingLoop>(executor, fakes.take(), [this] { return wallNow(); });
    std::vector<Received> events;

    // Stops the loop, then lets up to ten timers fire so a pass still waiting in its settle can
    // run to its end before the check.
    void TearDown() override {
        command([](SamplingLoop& running) { running.stop(); });
        for (int i = 0; i < 10 && manual.advanceToNextTimer(); ++i) {
        }
        EXPECT_FALSE(loop->isLooping()) << "a stopped loop ends";
    }

    // Starts at wallStart and advances exactly as far as the manual clock has moved since start.
    Date wallNow() const { return wallStart + (manual.now() - start); }

    // Runs `body` as a command on the loop's executor, with everything it starts that is due now.
    template <typename Body>
    void command(Body body) {
        // runUntilIdle runs this job and the jobs it posts, but fires no timer whose deadline
        // still lies ahead.
        manual.post([this, body] { body(*loop); });
        manual.runUntilIdle();
    }

    void startWith(LoopInput input) {
        command([this, input](SamplingLoop& running) {
            running.start(
                [this](LoopEvent event) {
                    // Timestamped with the manual clock, so events delivered within one run share
                    // the same instant.
                    events.push_back({manual.now(), std::move(event)});
                },
                input);
        });
    }

    void apply(LoopInput input, bool sampleNow) {
        command([input, sampleNow](SamplingLoop& running) { running.apply(input, sampleNow); });
    }

    // The offsets from start of the events that carry a batch, in delivery order; other events are
    // skipped.
    std::vector<Duration> batchTimes() const {
        std::vector<Duration> times;
        for (const Received& received : events) {
            if (received.event.batch()) times.push_back(received.at - start);
        }
        return times;
    }

    std::vector<Duration> externalDueTimes() const {
        std::vector<Duration> times;
        for (const Received& received : events) {
            if (received.event.isExternalDue()) times.push_back(received.at - start);
        }
        return times;
    }

    // Returns the calls so far and leaves the log empty, so the next check sees only new calls.
    std::vector<std::string> takeLog() { return std::exchange(*log, {}); }
};

// Each case pairs an input and an optional idle deadline with the wake-up window sleepTarget
// should give when the next pass is due at t0 + 2 s.
TEST(SamplingLoopSleepTarget, CombinesPassExternalAndIdleWakeUps) {
    const ContinuousInstant t0(1000s);
    const ExternalDeadline external{t0 + 1500ms, 200ms};
    struct Case {
        const char* name;
        LoopInput input;
        std::optional<ContinuousInstant> idle;
        std::optional<ExternalDeadline> expected;
    };
    const LoopInput bar = inputFor(cpuInBar);
    // Several expected windows below carry this 1 s tolerance of the 2 s plan.
    ASSERT_EQ(bar.plan.tolerance, 1s);
    // In the "cut" case the pass at 2 s with 1 s would run to 3 s, past the external window that
    // ends at 2.5 s, so its tolerance shrinks to 500 ms. With equal instants the pass keeps its
    // own 1 s rather than the external 3 s.
    const Case cases[] = {
        {"nothing wanted", inputFor({}), std::nullopt, std::nullopt},
        {"the pass alone", bar, std::nullopt, ExternalDeadline{t0 + 2s, 1s}},
        {"no demand: no pass", inputFor({}, external), std::nullopt, external},
        {"an earlier external wins", inputFor(cpuInBar, external), std::nullopt, external},
        {"the pass, cut to end within the external window",
         inputFor(cpuInBar, ExternalDeadline{t0 + 2500ms, 0s}), std::nullopt,
         ExternalDeadline{t0 + 2s, 500ms}},
        {"equal instants keep the pass", inputFor(cpuInBar, ExternalDeadline{t0 + 2s, 3s}), std::nullopt,
         ExternalDeadline{t0 + 2s, 1s}},
        {"idle with its own tolerance", inputFor({}), t0 + 30s, ExternalDeadline{t0 + 30s, 60s}},
        {"idle cuts the pass tolerance", bar, t0 + 2500ms, ExternalDeadline{t0 + 2s, 1s}},
        {"idle is ignored while the user is away", inputFor({}, std::nullopt, true), t0 + 30s, std::nullopt},
        {"the pass still counts while the user is away", inputFor(cpuInBar, std::nullopt, true), t0 + 1s,
         ExternalDeadline{t0 + 2s, 1s}},
    };
    // The second argument is the instant the next pass is due.
    for (const Case& c : cases) {
        EXPECT_EQ(SamplingLoop::sleepTarget(c.input, t0 + 2s, c.idle), c.expected) << c.name;
    }
}

TEST(SamplingLoopCadence, StaysOnTheGridUnlessAPassStartsMoreThanAnIntervalLate) {
    const ContinuousInstant due(1000s);
    struct Case {
        Duration startedAfterDue;
        Duration nextAfterDue;
    };
    // A pass started less than the 2 s interval after its due instant keeps the next at due + 2 s.
    // From 2 s late on, the next is its start + 2 s: 2.5 s late gives due + 4.5 s, and 7 s late
    // gives due + 9 s.
    const Case cases[] = {{0s, 2s}, {300ms, 2s}, {1999ms, 2s}, {2s, 4s}, {2500ms, 4500ms}, {7s, 9s}};
    for (const Case& c : cases) {
        EXPECT_EQ(SamplingLoop::nextSampleAfterPass(due, due + c.startedAfterDue, 2s), due + c.nextAfterDue)
            << "started " << c.startedAfterDue.count() << " ns late";
    }
}

TEST_F(SamplingLoopTests, LateWakeUpsDoNotMakeTheCadenceDrift) {
    const LoopInput input = inputFor(cpuInBar);
    ASSERT_EQ(input.plan.interval, 2s);
    // The wake-ups for the passes due at 2, 4 and 6 s come 0.3, 0.3 and 2.5 s late.
    executor.upcoming = {300ms, 300ms, 2500ms};
    startWith(input);
    // Before any timer fires, the loop sleeps toward the pass due at 2 s with the plan's
    // tolerance.
    EXPECT_EQ(loop->sleepingFor(), (ExternalDeadline{start + 2s, input.plan.tolerance}));
    EXPECT_EQ(manual.timerCount(), 1U);

    manual.advanceTo(start + 2300ms);  // due at 2 s, started at 2.3 s: the next is due at 4 s
    EXPECT_EQ(loop->nextSample(), start + 4s);
    // The pass due at 4 s started 0.3 s late, so the grid holds.
    manual.advanceTo(start + 4300ms);
    EXPECT_EQ(loop->nextSample(), start + 6s);

    manual.advanceTo(start + 8500ms);  // due at 6 s, started at 8.5 s: the schedule restarts there
    EXPECT_EQ(loop->nextSample(), start + 10500ms);

    // The first batch comes from the pass that start runs at once; the others come at the late
    // firing times.
    EXPECT_THAT(batchTimes(), ElementsAre(0s, 2300ms, 4300ms, 8500ms));
    EXPECT_EQ(manual.timerCount(), 1U) << "the loop holds one timer";
}

TEST_F(SamplingLoopTests, APassLongerThanTheIntervalIsFollowedAtOnceThenBackOnTheGrid) {
    fakes.cpu->usesBaseline = true;  // the first pass waits for its settle
    executor.upcoming = {1900ms};    // which ends 2.15 s after the pass began
    startWith(inputFor(cpuInBar));
    manual.advanceTo(start + 2150ms);
    // The first pass ends at 2.15 s, after the pass due at 2 s, so that pass runs at once and both
    // batches carry the same time.
    EXPECT_THAT(batchTimes(), ElementsAre(2150ms, 2150ms)) << "the pass due at 2 s follows at once";
    // It started 0.15 s after its due instant, less than the interval, so the next stays at 4 s.
    EXPECT_EQ(loop->nextSample(), start + 4s) << "back on the grid";
}

TEST_F(SamplingLoopTests, ApplyWithSampleNowDuringAPassRunsAnotherPassRightAfterIt) {
    fakes.cpu->usesBaseline = true;
    const LoopInput input = inputFor(cpuInBar);
    startWith(input);
    ASSERT_TRUE(loop->loopIsSampling()) << "the first pass waits in its settle";
    EXPECT_THAT(takeLog(), ElementsAre("cpu.takeBaseline"));

    // Asks for a pass now while the first one still waits in its settle.
    apply(input, true);
    EXPECT_THAT(takeLog(), ElementsAre()) << "no second pass while the first runs";
    // The new loop wants its pass at once, hence nextSample equals start.
    EXPECT_EQ(loop->nextSample(), start);

    manual.advanceTo(start + 250ms);
    EXPECT_THAT(takeLog(), ElementsAre("cpu.sample", "cpu.sample"))
        << "the first pass completes, then the new loop samples at once";
    EXPECT_THAT(batchTimes(), ElementsAre(250ms, 250ms)) << "both batches are sent";
    EXPECT_EQ(loop->nextSample(), start + 2s) << "the new loop scheduled from its own due instant";
    EXPECT_EQ(manual.timerCount(), 1U) << "the old loop ended without scheduling";

    manual.advanceTo(start + 2s);
    EXPECT_THAT(batchTimes(), ElementsAre(250ms, 250ms, 2s));
}

TEST_F(SamplingLoopTests, PassesRunOneAfterTheOther) {
    fakes.cpu->usesBaseline = true;
    const SamplingPlan plan = inputFor(cpuInBar).plan;
    std::vector<ContinuousInstant> ended;
    // Each task records the executor time once its sample call has completed.
    auto pass = [](SamplingLoop& target, SamplingPlan passPlan,
                   std::vector<ContinuousInstant>& ends) -> Task<void> {
        (void)co_await target.sample(std::move(passPlan));
        ends.push_back(target.executor().now());
    };
    TaskHandle first = spawn(executor, pass(*loop, plan, ended));
    TaskHandle second = spawn(executor, pass(*loop, plan, ended));
    // Starts both tasks: the first takes its baseline and waits out the settle, and the second
    // waits for the first.
    manual.runUntilIdle();
    EXPECT_TRUE(loop->passRunning());
    EXPECT_THAT(takeLog(), ElementsAre("cpu.takeBaseline")) << "the second pass waits for the first";

    manual.advanceTo(start + 250ms);
    EXPECT_THAT(takeLog(), ElementsAre("cpu.sample", "cpu.sample"));
    // Both finish at 250 ms, the second right after the first.
    EXPECT_THAT(ended, ElementsAre(start + 250ms, start + 250ms));
    EXPECT_FALSE(loop->passRunning());
}

TEST_F(SamplingLoopTests, StopDuringTheSettleSendsNoBatchAndIgnoresLaterInputs) {
    fakes.cpu->usesBaseline = true;
    startWith(inputFor(cpuInBar));
    ASSERT_TRUE(loop->loopIsSampling());

    // Stops while the pass is still in its settle.
    command([](SamplingLoop& running) { running.stop(); });
    EXPECT_FALSE(loop->isStarted());
    manual.advanceTo(start + 250ms);
    EXPECT_THAT(takeLog(), ElementsAre("cpu.takeBaseline", "networkProcesses.reset", "cpu.sample"))
        << "the pass completes";
    EXPECT_TRUE(events.empty()) << "but its batch is not sent";
    EXPECT_FALSE(loop->isLooping());
    EXPECT_EQ(manual.timerCount(), 0U);

    // After stop, this input must neither be stored nor start a pass.
    apply(inputFor(cpuInBar), true);
    manual.advanceTo(start + 10s);
    EXPECT_FALSE(loop->loopInput().has_value()) << "inputs after stop are ignored";
    EXPECT_TRUE(events.empty());
    EXPECT_THAT(takeLog(), ElementsAre());
}

TEST_F(SamplingLoopTests, AnInputBeforeStartIsIgnoredAndNoDemandHoldsNoTimer) {
    apply(inputFor(cpuInBar), true);
    EXPECT_FALSE(loop->loopInput().has_value());
    // The ignored apply left no job and no timer behind.
    EXPECT_EQ(manual.jobCount() + manual.timerCount(), 0U);

    // With no demand, no external deadline and no idle deadline, there is nothing to sleep toward.
    startWith(inputFor({}));
    EXPECT_TRUE(loop->loopInput().has_value());
    EXPECT_FALSE(loop->isLooping()) << "nothing to wait for: the loop ended";
    EXPECT_EQ(manual.timerCount(), 0U);
    EXPECT_TRUE(events.empty());

    manual.advanceTo(start + 5s);
    apply(inputFor(cpuInBar), false);  // the next input restarts it: its pass is overdue
    EXPECT_THAT(batchTimes(), ElementsAre(5s));
    // The restarted pass ran at 5 s, so the next is due 2 s after it.
    EXPECT_EQ(loop->sleepingFor()->instant, start + 7s);
}

TEST_F(SamplingLoopTests, AnExternalDeadlineIsReportedOnceThenTheLoopEnds) {
    startWith(inputFor({}, ExternalDeadline{start + 5s, 1s}));
    // The demand is empty, so the external deadline is the only wake-up.
    EXPECT_EQ(loop->sleepingFor(), (ExternalDeadline{start + 5s, 1s}));

    manual.advanceTo(start + 60s);
    // Delivered when its 5 s timer fired, and not again up to 60 s.
    EXPECT_THAT(externalDueTimes(), ElementsAre(5s));
    EXPECT_FALSE(loop->loopInput()->external.has_value()) << "cleared in the loop's input";
    EXPECT_FALSE(loop->isLooping());
    EXPECT_EQ(manual.timerCount(), 0U);

    // A deadline that has already passed is reported at once, and also only once.
    apply(inputFor(cpuInBar, ExternalDeadline{start + 30s, 0s}), false);
    manual.advanceTo(start + 65s);
    // The 30 s deadline had already passed when it was applied at 60 s, so it is reported then.
    // The new cpu demand also starts passes at 60 s on a 2 s grid.
    EXPECT_THAT(externalDueTimes(), ElementsAre(5s, 60s));
    EXPECT_THAT(batchTimes(), ElementsAre(60s, 62s, 64s));
}

TEST_F(SamplingLoopTests, AnUnchangedSleepTargetLeavesTheSleepingLoopAlone) {
    LoopInput input = inputFor(cpuInBar);
    startWith(input);
    // Timers scheduled so far, to tell whether the applies below reschedule.
    const int timers = executor.scheduled;

    input.idleReleaseTolerance = 30s;  // a different input, but no idle deadline: same wake-up
    apply(input, false);
    // The sleep target is unchanged, so no new timer is asked for.
    EXPECT_EQ(executor.scheduled, timers);

    input.external = ExternalDeadline{start + 2s, 100ms};  // same instant, smaller tolerance
    apply(input, false);
    EXPECT_EQ(executor.scheduled, timers + 1) << "a changed tolerance alone restarts the loop";
    EXPECT_EQ(loop->sleepingFor(), (ExternalDeadline{start + 2s, 100ms}));
    EXPECT_EQ(manual.timerCount(), 1U);
    EXPECT_THAT(batchTimes(), ElementsAre(0s)) << "a restart without sampleNow takes no pass";
}

TEST_F(SamplingLoopTests, ABackgroundOnlyPlanMovesPassesToWallClockSlots) {
    startWith(inputFor(cpuInBar));
    manual.advanceTo(start + 1s);  // the wall clock is 2 s past a multiple of 5 s

    const LoopInput background = inputFor({{ModuleID::cpu, Demand::background}});
    // The new plan must be background-only with a 5 s interval for the slot arithmetic below to
    // hold.
    ASSERT_TRUE(background.plan.isBackgroundOnly);
    ASSERT_EQ(background.plan.interval, 5s);
    apply(background, false);
    // The loop wakes one sixtieth of the background interval after a slot: 5 s / 60, about 83 ms.
    const Duration offset = Duration(5s) / 60;
    EXPECT_EQ(loop->nextSample(), start + 4s + offset) << "the next slot, a little late";
    // Cross-checks against BackgroundSchedule, with both the wall and continuous instants taken at
    // 1 s.
    EXPECT_EQ(loop->nextSample(), BackgroundSchedule::nextWake(wallStart + 1s, start + 1s, 5s));

    // From 4.083 s the next boundary is 4.917 s (rounded up to whole ms) away.
    manual.advanceTo(start + 10s);
    // Three batches: the menu-bar pass at 0 s, then two background slots.
    EXPECT_THAT(batchTimes(), ElementsAre(0s, 4s + offset, 4s + offset + 4917ms + offset));
}

TEST_F(SamplingLoopTests, ABackgroundOnlyPlanDuringAPassTakesOverAfterTheNextPass) {
    // The first pass waits in its settle, so the new plan arrives while that pass is running.
    fakes.cpu->usesBaseline = true;
    startWith(inputFor(cpuInBar));
    ASSERT_TRUE(loop->loopIsSampling());
    apply(inputFor({{ModuleID::cpu, Demand::background}}), false);
    const Duration offset = Duration(5s) / 60;
    // While the pass runs, the loop already reports the background slot.
    EXPECT_EQ(loop->nextSample(), start + 4s + offset);

    manual.advanceTo(start + 250ms);
    EXPECT_EQ(loop->nextSample(), start + 2s) << "scheduled from the plan the pass ran with";
    manual.advanceTo(start + 10s);
    EXPECT_THAT(batchTimes(), ElementsAre(250ms, 2s, 4s + offset, 4s + offset + 4917ms + offset))
        << "the pass at 2 s, 3 s before a boundary, aligns the next";
}

TEST_F(SamplingLoopTests, IdleReleaseWakesTheLoopOnlyWhileTheUserIsPresent) {
    FakeExtensionFactory sensors{"sensors", log};
    const ContinuousInstant releaseAt = start + 100s;
    // Every extension this factory creates reports this release deadline.
    sensors.setUp = [releaseAt](FakeExtension& extension) { extension.releaseDeadline = releaseAt; };
    command([&sensors](SamplingLoop& running) {
        running.worker().registerExtension(ModuleID::sensors, sensors.factory());
    });
    // Sensor demand makes the worker create the extension, which sensors.last exposes.
    startWith(inputFor({{ModuleID::sensors, Demand::menuBar}}));
    ASSERT_NE(*sensors.last, nullptr);

    manual.advanceTo(start + 1s);
    apply(inputFor({}, std::nullopt, true), false);  // demand gone while the user is away
    // With the demand gone, the extension's deadline becomes the loop's idle deadline.
    EXPECT_EQ(loop->idleDeadline(), releaseAt);
    EXPECT_FALSE(loop->isLooping()) << "an idle deadline alone does not wake an away user's machine";
    EXPECT_EQ(manual.timerCount(), 0U);
    takeLog();

    manual.advanceTo(start + 50s);
    EXPECT_THAT(takeLog(), ElementsAre());
    apply(inputFor({}), false);  // the user is back before the deadline
    // The 60 s tolerance is the input's idleReleaseTolerance.
    EXPECT_EQ(loop->sleepingFor(), (ExternalDeadline{releaseAt, 60s}));
    takeLog();

    manual.advanceTo(start + 200s);
    EXPECT_THAT(takeLog(), ElementsAre("sensors#1.releaseIdle")) << "once, at the deadline";
    EXPECT_FALSE(loop->idleDeadline().has_value());
    EXPECT_FALSE(loop->isLooping());
}

TEST_F(SamplingLoopTests, AnIdleDeadlineThatStaysInThePastIsRetriedEverySecond) {
    auto releases = std::make_shared<std::vector<ContinuousInstant>>();
    const ContinuousInstant deadline = start + 10s;
    command([releases, deadline](SamplingLoop& running) {
        running.worker().registerExtension(ModuleID::sensors, [releases, deadline] {
            return std::make_unique<StubbornExtension>(releases, deadline);
        });
    });
    startWith(inputFor({{ModuleID::sensors, Demand::menuBar}}));
    // Dropping the demand exposes the stubborn extension's 10 s deadline.
    apply(inputFor({}), false);
    ASSERT_EQ(loop->idleDeadline(), deadline);
    // Drops any releases made before the deadline test begins.
    releases->clear();

    manual.advanceTo(start + 13s);
    // Each release leaves the deadline at 10 s, already past, so the loop tries again a second
    // later: at 10, 11, 12 and 13 s, with the next try set for 14 s.
    EXPECT_THAT(*releases, ElementsAre(start + 10s, start + 11s, start + 12s, start + 13s));
    EXPECT_EQ(loop->idleDeadline(), start + 14s);
}

TEST_F(SamplingLoopTests, AfterEachPassTheTrafficReaderLearnsWhenTheNextIsDueWhileItsListIsWanted) {
    SamplingConfiguration configuration = standardConfiguration();
    configuration.setNetworkProcesses(true);
    // Network with detail and processes, and the list allowed by the configuration, so the plan
    // wants the network process list.
    const LoopInput traffic{
        .plan = SamplingPlan({{ModuleID::network, Demand{Demand::detail, Demand::processes}}}, configuration,
                             present),
        .external = {},
        .idleReleaseTolerance = 60s};
    ASSERT_TRUE(traffic.plan.wantsNetworkProcesses());
    startWith(traffic);
    ASSERT_EQ(batchTimes().size(), 1U);
    // Each entry is the (instant, interval) pair the traffic reader was prepared with after a
    // pass.
    const auto told = [&] { return fakes.networkProcesses->preparedFor; };
    ASSERT_EQ(told().size(), 1U);
    // After the first pass, the reader learns the next due instant and the plan interval.
    EXPECT_EQ(told().back(), std::make_pair(loop->nextSample(), traffic.plan.interval));

    // Fires the next pass and runs the jobs it posts.
    ASSERT_TRUE(manual.advanceToNextTimer());
    manual.runUntilIdle();
    ASSERT_EQ(told().size(), 2U);
    EXPECT_EQ(told().back().first, loop->nextSample());

    // A cpu-only plan no longer wants the list; the pass that follows still sends a batch.
    apply(inputFor(cpuInBar), false);
    ASSERT_TRUE(manual.advanceToNextTimer());
    manual.runUntilIdle();
    EXPECT_EQ(batchTimes().size(), 3U);
    EXPECT_EQ(told().size(), 2U) << "not told once the list is no longer wanted";
}

}  // namespace sampling_loop_tests
}  // namespace varnel
