/*
 * Runs the sampling engine against this machine's Linux readers on its own sampling thread, while
 * the calling thread runs a loop until the asked number of batches has come or a deadline passes.
 * Each batch arrives through the engine's onSample on the loop's thread; it is handed to onBatch
 * and counted there. After the loop stops, the engine is stopped and the sampling thread is
 * drained before the readers, store and notifiers declared here go out of scope.
 */
#include "Tools/varnel-render/MachineSampling.h"

#include <cstdio>
#include <future>

#include "Core/Sampling/SamplingEngine.h"
#include "Core/Sampling/SamplingThread.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/LinuxReaders.h"
#include "Tools/SampleToolOptions.h"

namespace varnel::render {

bool sampleMachine(std::chrono::seconds interval, int batches,
                   const std::function<void(const sampling::SampleBatch&)>& onBatch) {
    SampleToolOptions options;
    options.barInterval = interval;
    options.diskSpace = true;
    options.perCore = true;  // the cores graph
    SamplingThread samplingThread;
    RunLoop mainLoop;
    MetricsStore store;
    LinuxChangeNotifiers notifiers;
    LinuxReaders readers = makeLinuxReaders("/", &notifiers);
    SamplingEngine engine(store, options.configuration(), mainLoop, samplingThread,
                          readers.takeSamplingReaders());
    const DemandMap demand = options.demand();
    for (ModuleID module : builtInModuleIDs) {
        if (demand.contains(module)) store.setDemand(demand.valueOr(module), module);
    }
    int passes = 0;
    engine.onSample = [&](const sampling::SampleBatch& batch) {
        onBatch(batch);
        // Stopping on the count ends run() after exactly `batches` batches.
        if (++passes >= batches) mainLoop.stop();
    };
    // A run that brings no batches for far longer than asked ends with a failure.
    bool timedOut = false;
    // The deadline allows five spare intervals: interval 2 s and 4 batches gives 2 × (4 + 5) = 18
    // s.
    mainLoop.scheduleAt(mainLoop.now() + interval * (batches + 5), std::chrono::seconds(0), [&](bool) {
        timedOut = true;
        mainLoop.stop();
    });
    engine.start();
    mainLoop.run();
    engine.stop();
    // Let the sampling thread finish the work it has queued before the readers go.
    std::promise<void> done;
    // The inner post is queued behind whatever the queued work itself posts, so the promise is
    // only set once both rounds have run.
    samplingThread.post([&] { samplingThread.post([&] { done.set_value(); }); });
    if (done.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fputs("varnel-render: the sampling thread did not finish within 10 s\n", stderr);
        return false;
    }
    // The time-out is checked only after draining, so the thread has settled whichever way the run
    // ended.
    if (timedOut) {
        std::fprintf(stderr, "varnel-render: the sampling brought %d of %d batches in time\n", passes,
                     batches);
        return false;
    }
    return true;
}

}  // namespace varnel::render
