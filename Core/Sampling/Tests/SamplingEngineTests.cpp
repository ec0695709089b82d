/*
 * Drives SamplingEngine through two ManualExecutors, so every command, pass and event happens at a
 * chosen virtual instant. The engine posts commands to the sampling executor, where its loop runs
 * passes, and each batch comes back to the main executor to be put into the MetricsStore before
 * onSample runs. The tests check that start, stop, demand, configuration, conditions and
 * external-deadline changes send a new loop input only when it would differ, that commands reach
 * the loop in the order issued, and that a stop or a destruction drops events not yet handled.
 */
#include "Core/Sampling/SamplingEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Core/Sampling/Tests/Support/FakeExtension.h"
#include "Core/Sampling/Tests/Support/FakeReaders.h"
#include "Foundation/ManualExecutor.h"

namespace varnel {
namespace sampling_engine_tests {

using namespace std::chrono_literals;
using testing::CallLog;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeExtensionFactory;
using testing::FakeReaders;

SamplingConfiguration standardConfiguration() { return SamplingConfiguration(2s, 1s, 2.5, 5, 8, 3s, 10s); }

/// The engine between two virtual-time executors: the test plays the main thread, `sampling`
/// serves the loop. Both clocks move together. Commands the engine issued and the loop has not
/// run yet are the jobs queued on `sampling`.
class SamplingEngineTests : public ::testing::Test {
protected:
    // Wall-clock origin; wallNow adds the virtual time elapsed since start, so wall dates move
    // with the sampling clock.
    static constexpr Date wallStart = Date(1'700'000'001s);

    ManualExecutor main;
    ManualExecutor sampling;
    const ContinuousInstant start = main.now();
    MetricsStore store;
    CallLog log = std::make_shared<std::vector<std::string>>();
    FakeReaders fakes{log};
    std::optional<SamplingEngine> engine;
    std::vector<sampling::SampleBatch> batches;
    // What the engine's externalSchedule callback returns, with counters for how often it was
    // asked and how often onExternalDeadline ran.
    std::optional<ExternalDeadline> scheduleAnswer;
    int scheduleAsked = 0;
    int deadlinesCame = 0;

    SamplingEngineTests() {
        // The clock callback gives the engine wall dates that follow the virtual clocks rather
        // than real time.
        engine.emplace(store, standardConfiguration(), main, sampling, fakes.take(),
                       [this] { return wallNow(); });
        engine->onSample = [this](const sampling::SampleBatch& batch) { batches.push_back(batch); };
    }

    void TearDown() override {
        if (!engine) return;
        engine->stop();
        flush();
        // Fires up to ten more sampling timers so that a loop told to stop can finish its pass.
        // The engine is destroyed only if its loop has stopped looping; otherwise the check below
        // fails.
        for (int i = 0; i < 10 && sampling.advanceToNextTimer(); ++i)
            flush();
        if (!engine->loop()->isLooping()) engine.reset();
        EXPECT_FALSE(engine.has_value()) << "the loop ends after stop";
    }

    Date wallNow() const { return wallStart + (sampling.now() - start); }

    /// Runs the work of both sides until neither has any left; time does not move.
    void flush() {
        // Repeats until a round in which neither executor ran a job, since work on one side can
        // queue work on the other.
        while (sampling.runUntilIdle() + main.runUntilIdle() > 0) {
        }
    }

    /// Moves both clocks to `instant`, one sampling timer at a time, handling events as they come.
    void advanceTo(ContinuousInstant instant) {
        flush();
        // Steps from one sampling deadline to the next, flushing at each, so every timer fires at
        // its own instant and sees what earlier timers queued.
        while (const std::optional<ContinuousInstant> next = sampling.nextDeadline()) {
            if (*next > instant) break;
            main.advanceTo(*next);
            sampling.advanceTo(*next);
            flush();
        }
        main.advanceTo(instant);
        sampling.advanceTo(instant);
        flush();
    }

    std::size_t pendingCommands() const { return sampling.jobCount(); }

    void useSchedule() {
        engine->externalSchedule = [this] {
            ++scheduleAsked;
            return scheduleAnswer;
        };
        engine->onExternalDeadline = [this] { ++deadlinesCame; };
    }
};

TEST_F(SamplingEngineTests, StartSendsOneFirstInputAndEveryBatchIsIngestedBeforeOnSample) {
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    std::vector<bool> storedFirst;
    engine->onSample = [this, &storedFirst](const sampling::SampleBatch& batch) {
        storedFirst.push_back(store.lastUpdate() == batch.timestamp && store.cpu() &&
                              store.cpu()->timestamp == batch.timestamp);
        batches.push_back(batch);
    };

    engine->start();
    engine->start();
    EXPECT_TRUE(engine->isRunning());
    // The first start queued one command; the second, made while already running, queued none.
    EXPECT_EQ(pendingCommands(), 1U) << "the second start does nothing";
    ASSERT_TRUE(engine->sent().has_value());
    EXPECT_EQ(engine->sent()->idleReleaseTolerance, 60s);

    flush();
    EXPECT_EQ(batches.size(), 1U) << "the first pass runs at once";
    advanceTo(start + 4s);
    EXPECT_EQ(batches.size(), 3U);
    // Batches at 0 s, 2 s and 4 s: at each one the store already held the batch's timestamp when
    // onSample ran.
    EXPECT_THAT(storedFirst, ElementsAre(true, true, true));
}

TEST_F(SamplingEngineTests, StopThenStartReachTheLoopInThatOrder) {
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    engine->start();
    flush();
    ASSERT_EQ(batches.size(), 1U);

    engine->stop();
    EXPECT_FALSE(engine->sent().has_value());
    EXPECT_FALSE(store.onDemandChange) << "stop clears the store's demand callback";
    engine->start();
    // Stop and start are both queued; flushing runs them in the order issued.
    EXPECT_EQ(pendingCommands(), 2U);
    flush();
    EXPECT_TRUE(engine->loop()->isStarted()) << "the start command ran after the stop command";
    EXPECT_EQ(batches.size(), 2U) << "a new start samples at once";
}

TEST_F(SamplingEngineTests, StopDropsEventsNotYetHandled) {
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    engine->start();
    sampling.runUntilIdle();  // the first pass has run; its batch waits for the main thread
    ASSERT_EQ(main.jobCount(), 1U);

    engine->stop();
    engine->start();  // a new run does not take over the old run's events
    // The old run's batch now runs on main but is discarded: neither onSample nor the store sees
    // it.
    main.runUntilIdle();
    EXPECT_TRUE(batches.empty());
    EXPECT_FALSE(store.lastUpdate().has_value()) << "not even ingested";

    flush();
    EXPECT_EQ(batches.size(), 1U) << "the new run's own first pass";
}

TEST_F(SamplingEngineTests, DemandChangesSendAnInputOnlyWhenThePlanChanges) {
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    engine->start();
    flush();
    ASSERT_EQ(batches.size(), 1U);

    // Adding detail demand changes the plan, so one input is sent and the loop passes at once.
    store.addDemand(Demand::detail, ModuleID::cpu);
    EXPECT_EQ(pendingCommands(), 1U);
    flush();
    EXPECT_EQ(batches.size(), 2U) << "newly shown parts are sampled at once";

    store.removeDemand(Demand::menuBar, ModuleID::cpu);
    EXPECT_EQ(pendingCommands(), 1U) << "a smaller demand is sent";
    flush();
    EXPECT_EQ(batches.size(), 2U) << "but waits for the next planned pass";
    // After the flush the loop holds exactly the input the engine last sent.
    EXPECT_EQ(engine->loop()->loopInput(), engine->sent());

    engine->setConditions(SamplingConditions{.isDisplayAsleep = true, .isSessionActive = true});
    flush();
    const std::size_t before = batches.size();
    store.setDemand(Demand::menuBar, ModuleID::memory);  // the user is away: the plan drops it anyway
    // With the display asleep, the new memory demand leaves the plan unchanged, so no command is
    // queued and no pass runs.
    EXPECT_EQ(pendingCommands(), 0U);
    EXPECT_EQ(batches.size(), before);

    engine->stop();
    store.setDemand(Demand::menuBar, ModuleID::disks);
    EXPECT_EQ(pendingCommands(), 1U) << "only the stop command: demand is not followed while stopped";
}

TEST_F(SamplingEngineTests, ConfigurationAndConditionsResendOnlyWhenTheyChange) {
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    engine->start();
    flush();
    ASSERT_EQ(batches.size(), 1U);

    engine->setConfiguration(standardConfiguration());
    engine->setConditions(SamplingConditions{.isSessionActive = true});
    EXPECT_EQ(pendingCommands(), 0U) << "equal values send nothing";

    engine->setConditions(SamplingConditions{.isSessionActive = true, .isBatteryLow = true});
    EXPECT_EQ(pendingCommands(), 1U);
    flush();
    EXPECT_EQ(batches.size(), 2U) << "with an immediate pass";

    SamplingConfiguration slower = standardConfiguration();
    slower.setInterval(5s);
    engine->setConfiguration(slower);
    flush();
    EXPECT_EQ(batches.size(), 3U);
    // The slower bar interval reached the loop as it was sent.
    EXPECT_EQ(engine->sent()->plan.barInterval, engine->loop()->loopInput()->plan.barInterval);

    engine->stop();
    flush();
    engine->setConditions(SamplingConditions{.isSessionActive = true});
    engine->setConfiguration(standardConfiguration());
    EXPECT_EQ(pendingCommands(), 0U) << "while stopped the values are only stored";
    engine->start();
    flush();
    EXPECT_EQ(engine->loop()->loopInput()->plan.barInterval, 2s) << "the next start uses them";
}

TEST_F(SamplingEngineTests, AnExternalDeadlineIsReportedOnceAndTheNextOneAskedFor) {
    useSchedule();
    scheduleAnswer = ExternalDeadline{start + 5s, 500ms};
    engine->start();
    flush();
    EXPECT_EQ(scheduleAsked, 1);
    EXPECT_EQ(engine->sent()->external, scheduleAnswer);

    scheduleAnswer = ExternalDeadline{start + 2s, 200ms};  // 3 s in the past when asked at 5 s
    advanceTo(start + 5s);
    EXPECT_EQ(deadlinesCame, 1);
    EXPECT_EQ(scheduleAsked, 2);
    // The past answer is pushed to now plus 1 s (6 s) with its tolerance kept, and the loop holds
    // the same deadline.
    EXPECT_EQ(engine->sent()->external, (ExternalDeadline{start + 6s, 200ms})) << "moved to now + 1 s";
    EXPECT_EQ(engine->loop()->loopInput()->external, engine->sent()->external);

    scheduleAnswer.reset();
    advanceTo(start + 6s);
    EXPECT_EQ(deadlinesCame, 2);
    EXPECT_FALSE(engine->sent()->external.has_value());
    EXPECT_EQ(pendingCommands(), 0U) << "an absent answer sends nothing";

    // With no demand and no external deadline, nothing fires between 6 s and 60 s and the loop has
    // ended.
    advanceTo(start + 60s);
    EXPECT_EQ(deadlinesCame, 2);
    EXPECT_FALSE(engine->loop()->isLooping()) << "no demand and no deadline: the loop ended";
}

TEST_F(SamplingEngineTests, AStopInTheDeadlineCallbackSendsNoNextDeadline) {
    useSchedule();
    scheduleAnswer = ExternalDeadline{start + 5s, 0s};
    // Stopping inside the callback must leave no input behind, so no next deadline is sent
    // afterwards.
    engine->onExternalDeadline = [this] {
        ++deadlinesCame;
        engine->stop();
    };
    engine->start();
    advanceTo(start + 5s);
    EXPECT_EQ(deadlinesCame, 1);
    EXPECT_FALSE(engine->sent().has_value());
    EXPECT_FALSE(engine->loop()->isStarted());
}

TEST_F(SamplingEngineTests, ExternalScheduleChangesAreSentAsAnswered) {
    useSchedule();
    scheduleAnswer = ExternalDeadline{start + 30s, 1s};
    engine->start();
    flush();

    // Each call asks the schedule again and sends only when the answer differs from the one last
    // sent.
    engine->externalScheduleChanged();
    EXPECT_EQ(pendingCommands(), 0U) << "an unchanged answer sends nothing";

    scheduleAnswer->tolerance = 2s;
    engine->externalScheduleChanged();
    EXPECT_EQ(pendingCommands(), 1U) << "a changed tolerance alone is sent";

    // Unlike the path after a reported deadline, a past instant given here is sent unchanged, and
    // the loop reports it in the next flush.
    scheduleAnswer = ExternalDeadline{start - 3s, 0s};
    engine->externalScheduleChanged();
    EXPECT_EQ(engine->sent()->external, scheduleAnswer) << "a past instant is not moved on this path";
    flush();
    EXPECT_EQ(deadlinesCame, 1) << "the loop reports it at once";
}

TEST_F(SamplingEngineTests, RefreshAndWakeWhileStoppedSendNoInputButTheExtensionsHearOfTheWake) {
    FakeExtensionFactory sensors{"sensors", log};
    engine->registerExtension(ModuleID::sensors, sensors.factory());
    // Configured before the extension exists; the value must reach it once the first pass makes
    // it.
    engine->configureExtension(ModuleID::sensors, 7);
    store.setDemand(Demand::menuBar, ModuleID::sensors);
    engine->start();
    flush();
    ASSERT_NE(*sensors.last, nullptr);
    EXPECT_THAT((*sensors.last)->configured, ElementsAre(7)) << "the commands ran in the order issued";

    engine->refresh();
    EXPECT_EQ(pendingCommands(), 1U);
    flush();
    EXPECT_EQ(batches.size(), 2U) << "refresh samples at once";

    engine->stop();
    flush();
    log->clear();
    // While stopped, refresh queues nothing, but systemDidWake still queues a command that reaches
    // the extensions already made.
    engine->refresh();
    EXPECT_EQ(pendingCommands(), 0U);
    engine->systemDidWake();
    EXPECT_EQ(pendingCommands(), 1U) << "only the wake command";
    flush();
    EXPECT_THAT(*log, ElementsAre("sensors#1.systemDidWake"));
    // No pass ran for the wake: the batch count is unchanged.
    EXPECT_EQ(batches.size(), 2U);

    engine->suspendExtension(ModuleID::sensors);
    flush();
    EXPECT_THAT(*log, Contains("sensors#1.suspend"));
}

TEST_F(SamplingEngineTests, StopForExitWhileIdleLeavesTheSamplingSideRunningNothing) {
    engine->start();  // no demand and no deadline: the loop ends at once and holds nothing
    flush();
    ASSERT_FALSE(engine->loop()->isLooping());

    // The loop has already ended its cycle, so stopForExit finds no pass in progress.
    engine->stopForExit(100ms);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(pendingCommands(), 1U);
    EXPECT_EQ(sampling.runUntilIdle(), 0U) << "after the drain the sampling side runs nothing";
    EXPECT_TRUE(engine->loop()->isStarted());
}

TEST_F(SamplingEngineTests, DestroyingARunningEngineEndsTheLoopAndDropsItsEvents) {
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    engine->start();
    sampling.runUntilIdle();
    ASSERT_EQ(main.jobCount(), 1U) << "a batch waits for the main thread";
    // Keeps the loop alive past the engine so its state can be checked after destruction.
    const std::shared_ptr<SamplingLoop> loop = engine->loop();

    // Destroying the running engine ends the loop, leaves no timers, drops the queued batch and
    // clears the store's demand callback.
    engine.reset();
    flush();
    EXPECT_TRUE(batches.empty()) << "nothing reaches a destroyed engine";
    EXPECT_FALSE(store.lastUpdate().has_value());
    EXPECT_FALSE(loop->isStarted());
    EXPECT_FALSE(loop->isLooping());
    EXPECT_EQ(sampling.timerCount(), 0U);
    EXPECT_FALSE(store.onDemandChange);
}

}  // namespace sampling_engine_tests
}  // namespace varnel
