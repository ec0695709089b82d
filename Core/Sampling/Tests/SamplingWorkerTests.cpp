/*
 * These tests drive a SamplingWorker on a ManualExecutor with fake readers and fake extensions.
 * Each pass runs in virtual time, and the tests check three things: the order of reader and
 * extension calls in a shared log, the batch the pass returns, and the cadence, slot and idle
 * state the worker records. The fixture derives wall-clock dates from the executor's continuous
 * clock, so a pass at a given offset has a known date and background slot. A pass is spawned as a
 * task. runUntilIdle carries it up to any settle, and firing timers lets it finish. TrafficTests
 * adds a network reader whose totals grow linearly with time, and a per-process traffic reader
 * that can repeat a cached sample.
 */
#include "Core/Sampling/SamplingWorker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Core/Sampling/BackgroundSchedule.h"
#include "Core/Sampling/Tests/Support/FakeExtension.h"
#include "Core/Sampling/Tests/Support/FakeReaders.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace sampling_worker_tests {

using namespace std::chrono_literals;
using testing::CallLog;
using ::testing::ElementsAre;
using testing::FakeExtension;
using testing::FakeExtensionFactory;
using testing::FakeReaders;
using ::testing::IsEmpty;

// The session conditions every plan here is built with. Fields other than isSessionActive keep
// their default member values.
constexpr SamplingConditions present{.isSessionActive = true};

// Returns a fresh value on each call, so a test can change its own copy through setters without
// touching the plans of other tests.
SamplingConfiguration standardConfiguration() { return SamplingConfiguration(2s, 1s, 2.5, 5, 8, 3s, 10s); }

// Builds a plan for the given demand under the `present` conditions. The configuration defaults to
// the standard one, so most tests pass only the demand.
SamplingPlan planFor(const DemandMap& demand,
                     const SamplingConfiguration& configuration = standardConfiguration()) {
    return SamplingPlan(demand, configuration, present);
}

// Runs one pass as a coroutine and stores its batch in `out`. While the pass waits on a settle,
// `out` stays empty, which lets tests see a pass that has not finished. `out` is a reference, so
// it must outlive the spawned task.
Task<void> passInto(SamplingWorker& worker, SamplingPlan plan, std::optional<sampling::SampleBatch>& out) {
    out = co_await worker.performPass(std::move(plan));
}

class SamplingWorkerTests : public ::testing::Test {
protected:
    // One second after a wall-clock multiple of 2, 5 and 10 s, so background slots are predictable.
    static constexpr Date wallStart = Date(1'700'000'001s);

    // The only clock in these tests. Nothing moves unless a test runs, advances or fires timers on
    // it.
    ManualExecutor executor;
    // Declared after `executor`, so it is initialised from the executor's clock at construction.
    // Every offset in the tests is measured from it.
    const ContinuousInstant start = executor.now();
    // One log shared by the fake readers, the extension factories and the tests. Calls from all of
    // them interleave in the order they happen.
    CallLog log = std::make_shared<std::vector<std::string>>();
    // Declared before `worker` because the worker's initialiser calls `fakes.take()`, which must
    // run on a constructed FakeReaders.
    FakeReaders fakes{log};
    // The worker's wall clock is derived from virtual time through wallNow, so dates and
    // continuous instants move together.
    SamplingWorker worker{executor, fakes.take(), [this] { return wallNow(); }};
    FakeExtensionFactory sensors{"sensors", log};
    // Set by runPass. It stays 0ns for a pass that needed no settle.
    Duration lastPassTook{};

    // Example: at start + 250ms this returns wallStart + 250ms.
    Date wallNow() const { return wallStart + (executor.now() - start); }

    // Runs one pass to its end, moving virtual time through its settle when it takes one.
    sampling::SampleBatch runPass(const SamplingPlan& plan) {
        // Filled in by the pass when it completes. Empty means the pass is still suspended.
        std::optional<sampling::SampleBatch> out;
        const ContinuousInstant began = executor.now();
        TaskHandle handle = spawn(executor, passInto(worker, plan, out));
        // Runs everything ready, which carries the pass to its end or to the point where it waits
        // on a timer such as its settle.
        executor.runUntilIdle();
        // Fires timers one at a time until the pass has produced its batch or no timer is left.
        // The loop body is empty on purpose.
        while (!out && executor.advanceToNextTimer()) {
        }
        lastPassTook = executor.now() - began;
        // A pass that never finished fails the test, and an empty batch is returned so the caller
        // can go on.
        EXPECT_TRUE(out.has_value());
        return out.value_or(sampling::SampleBatch{});
    }

    // Runs a pass at `at` after the start of the test.
    sampling::SampleBatch runPassAt(Duration at, const SamplingPlan& plan) {
        // `at` is an offset from the start of the test, not from the current time. Successive
        // calls in a test therefore pass growing offsets.
        executor.advanceTo(start + at);
        return runPass(plan);
    }

    // Returns the entries logged so far and leaves the log empty, so each check sees only the
    // calls since the previous takeLog.
    std::vector<std::string> takeLog() { return std::exchange(*log, {}); }
};

TEST_F(SamplingWorkerTests, TheFirstPassTakesEveryBaselineAndSettlesOnce) {
    SamplingConfiguration configuration = standardConfiguration();
    configuration.setNetworkProcesses(true);
    const SamplingPlan plan =
        planFor({{ModuleID::cpu, {Demand::menuBar, Demand::detail, Demand::processes}},
                 {ModuleID::memory, Demand::menuBar},
                 {ModuleID::network, {Demand::menuBar, Demand::detail, Demand::processes}},
                 {ModuleID::disks, Demand::menuBar},
                 {ModuleID::battery, Demand::menuBar},
                 {ModuleID::sensors, Demand::menuBar}},
                configuration);
    // Every built-in reader that needs a baseline gets one here. Memory, battery and gpu stay
    // without one.
    fakes.cpu->usesBaseline = fakes.network->usesBaseline = fakes.disks->usesBaseline = true;
    fakes.processes->usesBaseline = fakes.networkProcesses->usesBaseline = true;
    // setUp runs on each extension the factory makes, so the sensors extension asks for a baseline
    // from its first use.
    sensors.setUp = [](FakeExtension& extension) { extension.wantsBaseline = true; };
    worker.registerExtension(ModuleID::sensors, sensors.factory());

    // The pass is spawned by hand rather than through runPass, so the state between the baselines
    // and the settle can be checked.
    std::optional<sampling::SampleBatch> out;
    TaskHandle handle = spawn(executor, passInto(worker, plan, out));
    executor.runUntilIdle();
    // The extension's baseline is logged before the built-in readers' baselines.
    EXPECT_THAT(takeLog(),
                ElementsAre("sensors#1.takeBaseline", "cpu.takeBaseline", "network.takeBaseline",
                            "disks.takeBaseline", "processes.takeBaseline", "networkProcesses.takeBaseline"));
    EXPECT_FALSE(out.has_value()) << "the pass waits for its settle";
    // Six baselines are taken, yet the executor holds a single timer.
    EXPECT_EQ(executor.timerCount(), 1U) << "one settle, whatever the number of baselines";
    EXPECT_EQ(executor.nextDeadline(), start + 250ms);

    // Firing the 250 ms settle lets the pass take its reads, all with the instant and date after
    // the settle.
    executor.advance(250ms);
    ASSERT_TRUE(out.has_value());
    EXPECT_THAT(takeLog(),
                ElementsAre("cpu.sample", "memory.sample", "network.sample", "disks.sample", "battery.sample",
                            "processes.sample", "networkProcesses.sample", "gpu.sample", "sensors#1.sample"));
    EXPECT_EQ(out->timestamp, wallStart + 250ms) << "the date after the settle";
    EXPECT_EQ(fakes.cpu->sampleContexts.back().instant, start + 250ms);
    // The baseline context keeps the instant before the settle, while the sample context has the
    // instant 250 ms later.
    EXPECT_EQ(fakes.cpu->baselineContexts.back().instant, start);
    EXPECT_TRUE(out->cpu && out->memory && out->network && out->disks && out->battery && out->processes &&
                out->networkProcesses && out->gpu);
    EXPECT_EQ(out->extensions.keys(), ModuleSet{ModuleID::sensors});
    EXPECT_TRUE(out->unavailable.isEmpty());
    EXPECT_EQ(out->expectedInterval, 1.0);
    EXPECT_EQ(out->barInterval, 2.0);
    EXPECT_EQ(executor.timerCount(), 0U);

    // One second later the baselines are fresh: no settle, and the bar modules are not due yet.
    executor.advance(750ms);
    // Each fake refreshed its baseline when it sampled 750 ms earlier, so no reader needs a new
    // one.
    const sampling::SampleBatch second = runPass(plan);
    // No settle was awaited, so the pass finished without any timer firing.
    EXPECT_EQ(lastPassTook, 0ns);
    EXPECT_EQ(second.timestamp, wallStart + 1s);
    EXPECT_THAT(takeLog(), ElementsAre("cpu.sample", "network.sample", "processes.sample",
                                       "networkProcesses.sample", "gpu.sample", "sensors#1.sample"));
}

// wallStart lies 1 s past a 5 s boundary. An offset of 3 s is therefore 4 s past the boundary,
// still in the first slot, and an offset of 4 s is 5 s past it, which starts the next slot.
TEST_F(SamplingWorkerTests, ABackgroundModuleIsReadOncePerSlot) {
    const SamplingPlan plan = planFor({{ModuleID::memory, Demand::background}});
    ASSERT_TRUE(plan.isBackgroundOnly);

    const sampling::SampleBatch first = runPass(plan);
    EXPECT_TRUE(first.memory.has_value());
    EXPECT_EQ(first.backgroundReads, ModuleSet{ModuleID::memory});
    EXPECT_EQ(first.backgroundInterval, 5.0);
    // The worker records the slot it read in, as BackgroundSchedule computes it for the pass date
    // and a 5 s period.
    EXPECT_EQ(worker.lastBackgroundSlot(ModuleID::memory), BackgroundSchedule::slot(wallStart, 5s));
    EXPECT_TRUE(fakes.memory->sampleContexts.back().demand == Demand::background)
        << "a background-only read keeps its background bit";
    takeLog();

    const sampling::SampleBatch second = runPassAt(3s, plan);  // 4 s past the boundary: the same slot
    EXPECT_THAT(takeLog(), IsEmpty()) << "nothing is read twice in one slot";
    EXPECT_FALSE(second.memory.has_value());
    EXPECT_TRUE(second.backgroundReads.isEmpty());
    EXPECT_EQ(second.backgroundInterval, std::nullopt);
    EXPECT_TRUE(second.unavailable.isEmpty());

    const sampling::SampleBatch third = runPassAt(4s, plan);  // the next slot
    EXPECT_TRUE(third.memory.has_value());
    EXPECT_EQ(third.backgroundReads, ModuleSet{ModuleID::memory});
}

// A read that gives nothing leaves no recorded slot. The next pass, 1 s later and still in the
// same slot, reads memory again.
TEST_F(SamplingWorkerTests, AnEmptyBackgroundReadIsRetriedInTheSameSlot) {
    const SamplingPlan plan = planFor({{ModuleID::memory, Demand::background}});
    fakes.memory->produce = [](const SampleContext&) { return std::nullopt; };
    const sampling::SampleBatch first = runPass(plan);
    EXPECT_EQ(first.unavailable, ModuleSet{ModuleID::memory});
    EXPECT_EQ(worker.lastBackgroundSlot(ModuleID::memory), std::nullopt);
    // Clearing `produce` restores the fake's default sample, so the retry succeeds.
    fakes.memory->produce = nullptr;
    EXPECT_TRUE(runPassAt(1s, plan).memory.has_value());
}

TEST_F(SamplingWorkerTests, GPUUseAloneIsReadAboutEveryFiveSeconds) {
    // gpuUsage alone never makes cpu due; memory sets the pass interval to 2 s, so GPU use is due
    // once 5 s − 1 s have passed since the last GPU read.
    const SamplingPlan plan =
        planFor({{ModuleID::cpu, Demand::gpuUsage}, {ModuleID::memory, Demand::menuBar}});
    ASSERT_EQ(plan.interval, 2s);
    struct Step {
        Duration at;
        bool readsGPU;
    };
    // Trace with reads at 0 s, 4 s and 8 s. At 2 s and 3999 ms less than 4 s has passed since the
    // read at 0 s. At 6 s only 2 s has passed since the read at 4 s.
    const Step steps[] = {{0s, true}, {2s, false}, {3999ms, false}, {4s, true}, {6s, false}, {8s, true}};
    for (const Step& step : steps) {
        const sampling::SampleBatch batch = runPassAt(step.at, plan);
        EXPECT_EQ(batch.gpu.has_value(), step.readsGPU) << "at " << step.at.count();
        EXPECT_FALSE(batch.cpu.has_value());
        // A GPU-only pass neither reads cpu nor lists it as unavailable.
        EXPECT_FALSE(batch.unavailable.contains(ModuleID::cpu));
    }
    EXPECT_EQ(worker.lastGPURead(), start + 8s);
    EXPECT_TRUE(fakes.gpu->sampleContexts.back().demand.isEmpty()) << "gpuUsage is not handed to the reader";
}

// The first pass falls in a new background slot, so the GPU is read with cpu as a background part.
TEST_F(SamplingWorkerTests, TheCPUBackgroundSlotAddsTheGPUAsABackgroundPart) {
    const SamplingPlan plan = planFor({{ModuleID::cpu, {Demand::menuBar, Demand::background}}});
    const sampling::SampleBatch first = runPass(plan);
    EXPECT_TRUE(first.cpu && first.gpu);
    EXPECT_EQ(first.backgroundParts, ModuleSet{ModuleID::cpu});
    EXPECT_TRUE(first.backgroundReads.isEmpty());
    EXPECT_EQ(first.backgroundInterval, 5.0);
    EXPECT_TRUE(fakes.cpu->sampleContexts.back().demand == Demand::menuBar)
        << "background is not handed to a reader that is not background-only";

    // 2 s in is 3 s past the 5 s boundary, so the slot recorded by the first pass still holds and
    // the GPU is not read.
    const sampling::SampleBatch second = runPassAt(2s, plan);
    EXPECT_TRUE(second.cpu.has_value());
    EXPECT_FALSE(second.gpu.has_value()) << "the slot is taken";
    EXPECT_TRUE(second.backgroundParts.isEmpty());
    EXPECT_EQ(second.backgroundInterval, std::nullopt);

    // 4 s in is 5 s past the boundary, which is the next slot, so the GPU is read again.
    EXPECT_TRUE(runPassAt(4s, plan).gpu.has_value());
}

// Full reads fall on the 2 s base cadence at 0, 2 and 4 s. The background part comes only at 0 s
// and 4 s, the two offsets that open a new 5 s slot given wallStart's 1 s offset.
TEST_F(SamplingWorkerTests, SensorsReadFullyAtTheirCadenceAndLiveOnlyInBetween) {
    worker.registerExtension(ModuleID::sensors, sensors.factory());
    const SamplingPlan plan =
        planFor({{ModuleID::sensors, {Demand::menuBar, Demand::live, Demand::background}}});
    ASSERT_EQ(plan.interval, 500ms);
    ASSERT_EQ(plan.baseInterval, 2s);
    struct Step {
        Duration at;
        bool full;
        bool backgroundPart;
    };
    const Step steps[] = {{0ms, true, true},      {500ms, false, false}, {1000ms, false, false},
                          {1500ms, false, false}, {2000ms, true, false}, {2500ms, false, false},
                          {4000ms, true, true}};
    for (const Step& step : steps) {
        const sampling::SampleBatch batch = runPassAt(step.at, plan);
        // The extension the factory made. The pointer is read on each step, yet the same instance
        // is expected every time.
        FakeExtension& extension = **sensors.last;
        const SampleContext& context = extension.sampleContexts.back();
        SCOPED_TRACE(step.at.count());
        // `&step - steps` is the step's index, so after the n-th pass the extension must have n
        // contexts.
        EXPECT_EQ(extension.sampleContexts.size(), static_cast<std::size_t>(&step - steps) + 1)
            << "every pass reads sensors";
        EXPECT_EQ(batch.extensions.keys(), ModuleSet{ModuleID::sensors});
        EXPECT_EQ(context.isLiveOnly, !step.full);
        EXPECT_EQ(batch.liveOnly.contains(ModuleID::sensors), !step.full);
        EXPECT_EQ(batch.readsOnlyLiveParts(), !step.full);
        EXPECT_EQ(context.demand.contains(Demand::background), step.backgroundPart);
        EXPECT_EQ(batch.backgroundParts.contains(ModuleID::sensors), step.backgroundPart);
        EXPECT_TRUE(context.demand.contains(Demand::live));
        // The instant of the most recent full read at or before this step. Live-only reads must
        // not move it.
        const Duration lastFull = step.at >= 4s ? 4s : step.at >= 2s ? 2s : 0s;
        EXPECT_EQ(worker.lastBarRead(ModuleID::sensors), start + lastFull)
            << "live-only reads leave it alone";
    }
}

// An extension whose sample returns a null payload adds no entry to the batch. It is not marked
// live-only, has no background part, is not unavailable, and records no background slot.
TEST_F(SamplingWorkerTests, APayloadLessExtensionReadAddsNothing) {
    sensors.setUp = [](FakeExtension& extension) { extension.returnsPayload = false; };
    worker.registerExtension(ModuleID::sensors, sensors.factory());
    const SamplingPlan plan =
        planFor({{ModuleID::sensors, {Demand::menuBar, Demand::live, Demand::background}}});
    for (Duration at : {0ms, 500ms}) {
        const sampling::SampleBatch batch = runPassAt(at, plan);
        EXPECT_TRUE(batch.extensions.isEmpty());
        EXPECT_TRUE(batch.liveOnly.isEmpty());
        EXPECT_TRUE(batch.backgroundParts.isEmpty());
        EXPECT_TRUE(batch.unavailable.isEmpty());
    }
    EXPECT_EQ(worker.lastBackgroundSlot(ModuleID::sensors), std::nullopt);
}

// Checks that a command posted while a pass waits on its settle runs during the wait, and that the
// reads after the settle see its effect.
TEST_F(SamplingWorkerTests, ACommandPostedDuringTheSettleRunsBeforeTheReads) {
    worker.registerExtension(ModuleID::sensors, sensors.factory());
    FakeExtensionFactory weather{"weather", log};
    worker.registerExtension(ModuleID::weather, weather.factory());
    fakes.cpu->usesBaseline = true;
    const SamplingPlan plan = planFor({{ModuleID::cpu, Demand::menuBar},
                                       {ModuleID::sensors, Demand::menuBar},
                                       {ModuleID::weather, Demand::menuBar}});

    std::optional<sampling::SampleBatch> out;
    TaskHandle handle = spawn(executor, passInto(worker, plan, out));
    executor.runUntilIdle();
    ASSERT_FALSE(out.has_value());
    takeLog();

    FakeExtensionFactory replacement{"replacement", log};
    // Posted onto the executor, this runs during the settle. It suspends sensors and swaps
    // weather's factory for `replacement`.
    executor.post([&] {
        log->push_back("command");
        worker.suspendExtension(ModuleID::sensors);
        worker.registerExtension(ModuleID::weather, replacement.factory());
    });
    executor.runUntilIdle();
    // Only sensors logs a call. The replaced weather extension logs nothing.
    EXPECT_THAT(takeLog(), ElementsAre("command", "sensors#1.suspend")) << "ran while the pass waits";

    executor.advance(250ms);
    ASSERT_TRUE(out.has_value());
    EXPECT_THAT(takeLog(), ElementsAre("cpu.sample"))
        << "an extension suspended or replaced during the settle is not read";
    EXPECT_TRUE(out->extensions.isEmpty());

    // Both are read again in the next pass; the replaced one is made anew from the new factory.
    executor.advance(2s);
    // 2 s later cpu's bar cadence is due again. Sensors is read again and weather is made from the
    // replacement factory.
    runPass(plan);
    EXPECT_THAT(takeLog(), ElementsAre("cpu.sample", "replacement#1.sample", "sensors#1.sample"));
    // Sensors was suspended, not replaced, so its extension was made once and reused.
    EXPECT_EQ(*sensors.made, 1);
}

TEST_F(SamplingWorkerTests, ExtensionsArePausedWhenDemandGoesReleasedAfterIdlingAndWoken) {
    // The extension reports that it may release only from 60 s on. Its releaseIdle clears the
    // deadline once it is reached.
    sensors.setUp = [this](FakeExtension& extension) { extension.releaseDeadline = start + 60s; };
    worker.registerExtension(ModuleID::sensors, sensors.factory());
    // The value 5 reaches the extension as a std::any holding an int, which the fake records.
    worker.configureExtension(ModuleID::sensors, 5);
    const SamplingPlan withSensors = planFor({{ModuleID::sensors, Demand::menuBar}});
    const SamplingPlan without = planFor({{ModuleID::memory, Demand::menuBar}});

    runPass(withSensors);
    FakeExtension& extension = **sensors.last;
    EXPECT_THAT(extension.configured, ElementsAre(5));
    EXPECT_EQ(worker.extensions().active(), ModuleSet{ModuleID::sensors});
    takeLog();

    // The next pass without sensors demand pauses it at the pass's instant, once.
    runPassAt(2s, without);
    // Removing sensors demand pauses the extension and asks it to release in the same pass, before
    // memory is read.
    EXPECT_THAT(takeLog(), ElementsAre("sensors#1.pause", "sensors#1.releaseIdle", "memory.sample"));
    EXPECT_THAT(extension.pausedAt, ElementsAre(start + 2s));
    EXPECT_EQ(worker.extensions().paused(), ModuleSet{ModuleID::sensors});
    // The worker reports the paused extension's own release deadline as its next idle deadline.
    EXPECT_EQ(worker.nextIdleDeadline(), start + 60s);

    // Paused, it is asked to release at every reconciliation, but releases only at its deadline.
    runPassAt(4s, without);
    EXPECT_THAT(takeLog(), ElementsAre("sensors#1.releaseIdle", "memory.sample"));
    // Reconciling at 5 s, still before the deadline, returns the same 60 s deadline.
    EXPECT_EQ(worker.reconcileExtensions(without.demand, start + 5s), start + 60s);
    // At 60 s the fake clears its deadline, so no idle deadline remains and the extension is no
    // longer listed as paused.
    EXPECT_EQ(worker.releaseIdleExtensions(start + 60s), std::nullopt);
    EXPECT_TRUE(worker.extensions().paused().isEmpty());
    takeLog();

    // Released but held: woken with the others, and read again (not made again) when due.
    worker.systemDidWake();
    EXPECT_THAT(takeLog(), ElementsAre("sensors#1.systemDidWake"));
    const sampling::SampleBatch back = runPassAt(61s, withSensors);
    EXPECT_EQ(back.extensions.keys(), ModuleSet{ModuleID::sensors});
    EXPECT_EQ(*sensors.made, 1);
    EXPECT_EQ(worker.extensions().active(), ModuleSet{ModuleID::sensors});
}

// A pass that has sensors demand again reads the paused extension with no call other than sample,
// and the extension is no longer listed as paused.
TEST_F(SamplingWorkerTests, DemandReturningWhilePausedResumesWithoutAnyCall) {
    sensors.setUp = [this](FakeExtension& extension) { extension.releaseDeadline = start + 60s; };
    worker.registerExtension(ModuleID::sensors, sensors.factory());
    const SamplingPlan withSensors = planFor({{ModuleID::sensors, Demand::menuBar}});
    runPass(withSensors);
    // Reconciling with empty demand pauses sensors. takeLog below drops the calls this logs.
    worker.reconcileExtensions({}, start + 1s);
    takeLog();
    runPassAt(2s, withSensors);
    EXPECT_THAT(takeLog(), ElementsAre("sensors#1.sample"));
    EXPECT_TRUE(worker.extensions().paused().isEmpty());
}

TEST_F(SamplingWorkerTests, ExtensionsAreReadWhenTheirModuleIsDue) {
    FakeExtensionFactory weather{"weather", log};
    FakeExtensionFactory cpuExtension{"cpuExtension", log};
    worker.registerExtension(ModuleID::weather, weather.factory());
    worker.registerExtension(ModuleID::cpu, cpuExtension.factory());
    // cpu has its own 2 s cadence in a 1 s pass; weather is read whenever it has an entry.
    const SamplingPlan plan = planFor({{ModuleID::cpu, Demand::menuBar},
                                       {ModuleID::memory, Demand::detail},
                                       {ModuleID::weather, Demand::menuBar}});
    ASSERT_TRUE(plan.hasOwnCadence(ModuleID::cpu));
    // Weather has no cadence of its own and is read on every pass. The cpu extension follows cpu's
    // 2 s cadence, so it is read at 0 s and 2 s but not at 1 s.
    EXPECT_EQ(runPass(plan).extensions.keys(), (ModuleSet{ModuleID::cpu, ModuleID::weather}));
    EXPECT_EQ(runPassAt(1s, plan).extensions.keys(), ModuleSet{ModuleID::weather});
    EXPECT_EQ(runPassAt(2s, plan).extensions.keys(), (ModuleSet{ModuleID::cpu, ModuleID::weather}));
    EXPECT_EQ(worker.lastBarRead(ModuleID::weather), std::nullopt) << "weather has no cadence of its own";

    // A module with demand but no factory has no payload and is not unavailable.
    const sampling::SampleBatch unregistered = runPassAt(3s, planFor({{ModuleID::sensors, Demand::menuBar}}));
    EXPECT_TRUE(unregistered.extensions.isEmpty());
    EXPECT_TRUE(unregistered.unavailable.isEmpty());
}

TEST_F(SamplingWorkerTests, OnlyAMachineKnownToHaveNoBatteryListsItUnavailable) {
    const SamplingPlan plan = planFor({{ModuleID::battery, Demand::menuBar}});
    fakes.battery->produce = [](const SampleContext&) { return std::nullopt; };
    struct Case {
        std::optional<bool> hasBattery;
        bool unavailable;
    };
    // Only an explicit false from hasBattery marks an empty battery read unavailable. Unknown
    // (nullopt) and true do not.
    const Case cases[] = {{std::nullopt, false}, {true, false}, {false, true}};
    Duration at = 0s;
    for (const Case& c : cases) {
        fakes.battery->hasBatteryValue = c.hasBattery;
        const sampling::SampleBatch batch = runPassAt(at, plan);
        // Each case runs 2 s after the one before, so battery's bar cadence is due on every pass.
        at += 2s;
        EXPECT_FALSE(batch.battery.has_value());
        EXPECT_EQ(batch.unavailable.contains(ModuleID::battery), c.unavailable)
            << (c.hasBattery ? (*c.hasBattery ? "true" : "false") : "unknown");
    }
}

TEST_F(SamplingWorkerTests, ADueModuleThatGivesNothingWaitsForItsNextCadence) {
    // memory has its own 2 s cadence in a 1 s pass.
    const SamplingPlan plan = planFor({{ModuleID::memory, Demand::menuBar}, {ModuleID::cpu, Demand::detail}});
    fakes.memory->produce = [](const SampleContext&) { return std::nullopt; };
    EXPECT_EQ(runPass(plan).unavailable, ModuleSet{ModuleID::memory});
    // The failed read still counts as the bar read at start, so memory waits a full cadence before
    // it is retried.
    EXPECT_EQ(worker.lastBarRead(ModuleID::memory), start);
    EXPECT_EQ(worker.lastBarRead(ModuleID::cpu), std::nullopt) << "read every pass: no cadence of its own";
    const sampling::SampleBatch next = runPassAt(1s, plan);
    EXPECT_FALSE(next.unavailable.contains(ModuleID::memory)) << "not retried before its cadence";
    EXPECT_EQ(fakes.memory->sampleContexts.size(), 1U);
    // At 2 s memory is due again, fails again, and is listed as unavailable again.
    EXPECT_EQ(runPassAt(2s, plan).unavailable, ModuleSet{ModuleID::memory});
}

// The plan pushes the configuration into the reader settings and builds each reader's
// SampleContext.
TEST_F(SamplingWorkerTests, ReaderSettingsAndContextsComeFromThePlan) {
    SamplingConfiguration configuration = standardConfiguration();
    configuration.setTopProcessCount(5);
    configuration.setProcessInterval(4s);
    configuration.setDiskSpaceVolume("/home");
    configuration.setNetworkProcesses(true);
    configuration.setNetworkProcessesAnswerTimeout(250ms);
    const SamplingPlan plan = planFor({{ModuleID::cpu, {Demand::detail, Demand::processes, Demand::gpuUsage}},
                                       {ModuleID::disks, {Demand::menuBar, Demand::diskSpace}},
                                       {ModuleID::network, {Demand::detail, Demand::processes}}},
                                      configuration);
    runPass(plan);
    EXPECT_EQ(fakes.processes->limit(), 5);
    EXPECT_EQ(fakes.processes->minimumInterval(), 4s);
    // Disks demand here lacks `processes`, so the process reader is not told to read storage.
    EXPECT_FALSE(fakes.processes->readsStorage()) << "the disks entry does not show its process list";
    EXPECT_EQ(fakes.disks->spaceVolume(), "/home");
    EXPECT_EQ(fakes.networkProcesses->limit(), 5);
    EXPECT_EQ(fakes.networkProcesses->minimumInterval(), 4s);
    EXPECT_EQ(fakes.networkProcesses->answerTimeout(), 250ms);

    const SampleContext& cpu = fakes.cpu->sampleContexts.back();
    EXPECT_TRUE(cpu.demand == (Demand{Demand::detail, Demand::processes})) << "without gpuUsage";
    EXPECT_EQ(cpu.maxBaselineAge, plan.maxBaselineAge(ModuleID::cpu));
    EXPECT_FALSE(cpu.isLiveOnly);
    EXPECT_EQ(cpu.date, wallStart);
    EXPECT_EQ(cpu.instant, start);
    const SampleContext& lists = fakes.processes->sampleContexts.back();
    EXPECT_TRUE(lists.demand == Demand::detail);
    // The process list's context uses the plan's default baseline age, not one tied to a module.
    EXPECT_EQ(lists.maxBaselineAge, plan.maxBaselineAge(std::nullopt));
    EXPECT_TRUE(fakes.networkProcesses->sampleContexts.back().demand ==
                (Demand{Demand::detail, Demand::processes}))
        << "the traffic read has the network module's context";
    EXPECT_TRUE(fakes.disks->sampleContexts.back().demand == (Demand{Demand::menuBar, Demand::diskSpace}));

    // With disks detail and processes demand, the process reader is told to read storage.
    runPass(planFor({{ModuleID::disks, {Demand::detail, Demand::processes}}}, configuration));
    EXPECT_TRUE(fakes.processes->readsStorage()) << "the disks dropdown shows the list by disk traffic";
}

TEST_F(SamplingWorkerTests, ProcessListsAreReadOnlyWhenAModuleShowingThemIsDue) {
    // The live sensors cadence makes the pass interval 0.5 s, so memory's 1 s detail cadence is its own.
    const SamplingPlan plan = planFor({{ModuleID::memory, {Demand::detail, Demand::processes}},
                                       {ModuleID::sensors, {Demand::menuBar, Demand::live}}});
    ASSERT_EQ(plan.interval, 500ms);
    ASSERT_TRUE(plan.wantsProcesses());
    // Memory's 1 s cadence in a 0.5 s pass makes it due on every other pass. The process lists are
    // read only when memory is read.
    const bool expected[] = {true, false, true, false};
    for (int step = 0; step < 4; ++step) {
        const sampling::SampleBatch batch = runPassAt(step * 500ms, plan);
        EXPECT_EQ(batch.memory.has_value(), expected[step]) << step;
        EXPECT_EQ(batch.processes.has_value(), expected[step]) << step;
    }

    // The network module's processes stand for per-process traffic, not for the lists.
    const sampling::SampleBatch network =
        runPassAt(3s, planFor({{ModuleID::network, {Demand::detail, Demand::processes}}}));
    EXPECT_TRUE(network.network.has_value());
    EXPECT_FALSE(network.processes.has_value());
    EXPECT_FALSE(network.networkProcesses.has_value()) << "per-process traffic is not allowed";
}

class TrafficTests : public SamplingWorkerTests {
protected:
    // Runs after the fixture's constructor, so the fake readers already exist and the changes
    // below apply before any pass.
    void SetUp() override {
        configuration.setNetworkProcesses(true);
        fakes.networkProcesses->usesBaseline = true;
        // eth0 moves 1000 B/s in and 100 B/s out; the tunnel never counts.
        fakes.network->produce = [this](const SampleContext& context) {
            const auto elapsed = static_cast<std::uint64_t>((context.instant - start) / 1ms);
            sampling::NetworkSample sample;
            sample.timestamp = context.date;
            sample.interfaces = {
                interface("eth0", sampling::NetworkInterfaceKind::ethernet, elapsed, elapsed / 10),
                interface("tun0", sampling::NetworkInterfaceKind::tunnel, 5 * elapsed, 0)};
            return sample;
        };
        // Each read answers with a new sample whose window began at the read before.
        fakes.networkProcesses->produce = [this](const SampleContext& context) {
            sampling::NetworkProcessSample sample;
            if (cacheNext && cached) return cached;
            sample.timestamp = context.date;
            fakes.networkProcesses->windowStart = previousRead;
            previousRead = context.date;
            cached = sample;
            return std::optional(sample);
        };
    }

    static sampling::NetworkInterfaceSample interface(std::string id, sampling::NetworkInterfaceKind kind,
                                                      std::uint64_t in, std::uint64_t out) {
        sampling::NetworkInterfaceSample sample;
        sample.id = std::move(id);
        sample.kind = kind;
        sample.totalIn = in;
        sample.totalOut = out;
        return sample;
    }

    // Reads the fixture's current configuration on each call, so a test can change a setting and
    // see it in the next plan.
    SamplingPlan trafficPlan() {
        return planFor({{ModuleID::network, {Demand::menuBar, Demand::detail, Demand::processes}}},
                       configuration);
    }

    // Copied into each plan by trafficPlan. SetUp turns on per-process traffic here.
    SamplingConfiguration configuration = standardConfiguration();
    std::optional<Date> previousRead;
    std::optional<sampling::NetworkProcessSample> cached;
    bool cacheNext = false;
};

TEST_F(TrafficTests, TotalRatesNeedAWindowThatBeganAtTheRecordedTotals) {
    const sampling::SampleBatch first = runPass(trafficPlan());
    ASSERT_TRUE(first.networkProcesses.has_value());
    EXPECT_EQ(first.networkProcesses->totalInRate, std::nullopt) << "its window began at the baseline";
    ASSERT_TRUE(worker.listInterfaceBytes().has_value());
    EXPECT_EQ(worker.listInterfaceBytes()->date, first.networkProcesses->timestamp);
    EXPECT_EQ(worker.listInterfaceBytes()->bytes,
              (InterfaceByteTotals{{"eth0", {250, 25}}}));  // read after the 0.25 s settle

    // The window began at the first read, wallStart + 250ms, and this read is dated wallStart +
    // 2250ms. eth0 moved from 250 to 2250 in and from 25 to 225 out over 2 s, which gives 1000 B/s
    // in and 100 B/s out.
    const sampling::SampleBatch second = runPassAt(2250ms, trafficPlan());
    ASSERT_TRUE(second.networkProcesses.has_value());
    EXPECT_EQ(second.networkProcesses->totalInRate, 1000.0);
    EXPECT_EQ(second.networkProcesses->totalOutRate, 100.0);
    EXPECT_FALSE(second.networkProcessesUnavailable);

    // The same cached sample again: its totals are left as they are and nothing is recorded.
    cacheNext = true;
    const auto recorded = worker.listInterfaceBytes();
    const sampling::SampleBatch third = runPassAt(4250ms, trafficPlan());
    EXPECT_EQ(third.networkProcesses->totalInRate, std::nullopt);
    EXPECT_EQ(worker.listInterfaceBytes()->date, recorded->date);
    EXPECT_EQ(worker.listInterfaceBytes()->bytes, recorded->bytes);
}

TEST_F(TrafficTests, UnavailabilityIsCopiedAndTheReaderIsResetWhenTrafficIsNoLongerWanted) {
    runPass(trafficPlan());
    ASSERT_TRUE(fakes.networkProcesses->hasMonitor());
    // The fake now reports itself unavailable and returns nothing from every read.
    fakes.networkProcesses->unavailable = true;
    fakes.networkProcesses->produce = [](const SampleContext&) { return std::nullopt; };
    const sampling::SampleBatch unavailable = runPassAt(2250ms, trafficPlan());
    EXPECT_FALSE(unavailable.networkProcesses.has_value());
    EXPECT_TRUE(unavailable.networkProcessesUnavailable);
    takeLog();

    // A process count of 0 turns per-process traffic off: the reader is reset before anything else.
    configuration.setTopProcessCount(0);
    const sampling::SampleBatch off = runPassAt(4250ms, trafficPlan());
    // The reset is logged before the network read. It clears the monitor and the unavailability,
    // and the recorded interface totals are gone too.
    EXPECT_THAT(takeLog(), ElementsAre("networkProcesses.reset", "network.sample"));
    EXPECT_FALSE(off.networkProcessesUnavailable);
    EXPECT_FALSE(worker.listInterfaceBytes().has_value());

    // Without a monitor and not unavailable there is nothing to reset.
    runPassAt(6250ms, trafficPlan());
    EXPECT_THAT(takeLog(), ElementsAre("network.sample"));
}

}  // namespace sampling_worker_tests
}  // namespace varnel
