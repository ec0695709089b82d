/*
 * Drives the sampling worker on a manual executor, so each pass runs on the calling thread.
 * Virtual time moves one bar interval. The pass is spawned as a coroutine that writes its batch
 * into a local optional, and the executor runs until idle. The constructor runs three passes, 20
 * ms apart, so later passes find their baselines taken.
 */
#include "Support/SteadyPasses.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "Foundation/TaskHandle.h"
#include "Platform/Linux/LinuxReaders.h"

namespace varnel::bench {

namespace {

using namespace std::chrono_literals;

SamplingPlan steadyPlan() {
    const DemandMap demand{{ModuleID::cpu, {Demand::menuBar, Demand::perCore}},
                           {ModuleID::memory, Demand::menuBar},
                           {ModuleID::network, Demand::menuBar},
                           {ModuleID::disks, {Demand::menuBar, Demand::diskSpace}},
                           {ModuleID::battery, Demand::menuBar}};
    return SamplingPlan(demand, SamplingConfiguration(2s, 1s, 2.5, 5, 8, 3s, 10s),
                        SamplingConditions{.isSessionActive = true});
}

// Wraps performPass so its result lands in `out`; the caller learns from `out` whether the pass
// has finished.
Task<void> runPass(SamplingWorker& worker, const SamplingPlan& plan,
                   std::optional<sampling::SampleBatch>& out) {
    out = co_await worker.performPass(plan);
}

}  // namespace

SteadyPasses::SteadyPasses()
    : worker_(executor_, makeLinuxReaders("/", &notifiers_).takeSamplingReaders()), plan_(steadyPlan()) {
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(20ms);
        (void)pass();
    }
}

sampling::SampleBatch SteadyPasses::pass() {
    // A whole bar interval makes every module due, so this pass reads them all.
    executor_.advance(plan_.barInterval);
    std::optional<sampling::SampleBatch> out;
    const TaskHandle handle = spawn(executor_, runPass(worker_, plan_, out));
    executor_.runUntilIdle();
    // A pass that took baselines waits for the settle on virtual time.
    for (int turn = 0; !out && turn < 100; ++turn)
        executor_.advance(SamplingWorker::settleTime);
    // After 100 settle steps without a batch, the program aborts rather than return an unfinished
    // pass.
    if (!out) {
        std::fputs("steady passes: a pass did not finish\n", stderr);
        std::abort();
    }
    return std::move(*out);
}

}  // namespace varnel::bench
