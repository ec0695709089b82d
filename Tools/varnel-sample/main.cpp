// varnel-sample: runs the sampling engine with this machine's readers (or the simulated
// generator) and prints every batch as one JSON line on standard output. Exit status 2 for bad
// options, 1 when the run could not finish or its output could not be written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Samples/SimulatedSampleGenerator.h"
#include "Core/Sampling/SamplingEngine.h"
#include "Core/Sampling/SamplingThread.h"
#include "Foundation/JSONText.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/LinuxReaders.h"
#include "Tools/SampleBatchJSON.h"
#include "Tools/SampleToolOptions.h"
#include "Tools/SamplingCostMark.h"

namespace {

using namespace varnel;
using namespace std::chrono_literals;

/// The error of the first write to standard output that failed; 0 while every write succeeded.
int outputError = 0;

/// Writes `text` to standard output and flushes it; false (with `outputError` set) when it could
/// not be written whole, as on a full disk or a closed descriptor.
bool writeOutput(std::string_view text) {
    if (outputError != 0) return false;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        outputError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

/// One line per batch, written at once so a reader of the pipe sees each batch when it comes.
bool printBatch(const sampling::SampleBatch& batch) {
    return writeOutput(jsonText(sampleBatchJSON(batch)) + "\n");
}

/// The exit status of a run that otherwise ended well: 1, with one line on standard error, when
/// its output could not be written.
int outputStatus() {
    if (outputError == 0) return 0;
    std::fprintf(stderr, "varnel-sample: cannot write the output: %s\n", std::strerror(outputError));
    return 1;
}

/// The costs between `start` and `end`, for `passes` batches, as one JSON line on standard error;
/// the steady figures leave out the first pass (baselines, opening files, listing interfaces) by
/// starting at `firstBatch`, the mark taken when its batch came.
void printCosts(const SamplingCostMark& start, const std::optional<SamplingCostMark>& firstBatch,
                const SamplingCostMark& end, int passes) {
    const double seconds = varnel::seconds(end.instant - start.instant);
    const double cpuMilliseconds = varnel::seconds(end.processCPU - start.processCPU) * 1000;
    nlohmann::ordered_json costs{{"seconds", seconds}, {"passes", passes}};
    if (start.threadWakeups && end.threadWakeups)
        costs["samplingThreadWakeups"] = *end.threadWakeups - *start.threadWakeups;
    if (start.threadPreemptions && end.threadPreemptions)
        costs["samplingThreadPreemptions"] = *end.threadPreemptions - *start.threadPreemptions;
    if (start.threadCPU && end.threadCPU)
        costs["samplingThreadCPUMilliseconds"] = varnel::seconds(*end.threadCPU - *start.threadCPU) * 1000;
    costs["processCPUMilliseconds"] = cpuMilliseconds;
    costs["processCPUMillisecondsPerMinute"] = seconds > 0 ? cpuMilliseconds * 60 / seconds : 0.0;
    costs["startupCPUMilliseconds"] = varnel::seconds(start.processCPU) * 1000;
    if (firstBatch) {
        const double steadySeconds = varnel::seconds(end.instant - firstBatch->instant);
        const double steadyCPU = varnel::seconds(end.processCPU - firstBatch->processCPU) * 1000;
        nlohmann::ordered_json steady{{"seconds", steadySeconds}, {"passes", passes - 1}};
        if (firstBatch->threadWakeups && end.threadWakeups)
            steady["samplingThreadWakeups"] = *end.threadWakeups - *firstBatch->threadWakeups;
        if (firstBatch->threadCPU && end.threadCPU)
            steady["samplingThreadCPUMilliseconds"] =
                varnel::seconds(*end.threadCPU - *firstBatch->threadCPU) * 1000;
        steady["processCPUMilliseconds"] = steadyCPU;
        steady["processCPUMillisecondsPerMinute"] = steadySeconds > 0 ? steadyCPU * 60 / steadySeconds : 0.0;
        costs["afterFirstPass"] = steady;
    }
    const std::string line = nlohmann::ordered_json{{"costs", costs}}.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

/// The engine on its own sampling thread with the real readers and their change notifiers.
int sampleMachine(const SampleToolOptions& options) {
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
    std::optional<SamplingCostMark> firstBatch;
    const SamplingCostMark start = SamplingCostMark::now(SamplingThread::threadName);
    SamplingCostMark end = start;
    engine.onSample = [&](const sampling::SampleBatch& batch) {
        if (++passes == 1 && options.costs) firstBatch = SamplingCostMark::now(SamplingThread::threadName);
        if (!options.quiet && !printBatch(batch)) {
            end = SamplingCostMark::now(SamplingThread::threadName);
            mainLoop.stop();  // nothing more can be said
        }
    };
    mainLoop.scheduleAt(mainLoop.now() + options.duration, 0s, [&](bool) {
        end = SamplingCostMark::now(SamplingThread::threadName);
        mainLoop.stop();
    });
    engine.start();
    mainLoop.run();
    engine.stop();
    if (options.costs) printCosts(start, firstBatch, end, passes);

    // Let the stopped loop finish the work it has queued, so nothing is dropped unrun.
    std::promise<void> done;
    samplingThread.post([&] { samplingThread.post([&] { done.set_value(); }); });
    if (done.get_future().wait_for(10s) != std::future_status::ready) {
        std::fputs("varnel-sample: the sampling thread did not finish within 10 s\n", stderr);
        return 1;
    }
    return outputStatus();
}

/// Simulated batches at the pass interval, with only the asked modules and, when asked, the
/// process lists. Reads nothing from the machine.
int sampleSimulation(const SampleToolOptions& options) {
    RunLoop mainLoop;
    SimulatedSampleGenerator generator(0, true, std::nullopt);
    const DemandMap demand = options.demand();
    const ContinuousInstant end = mainLoop.now() + options.duration;

    std::move_only_function<void(ContinuousInstant)> emit;
    emit = [&](ContinuousInstant at) {
        sampling::SampleBatch batch = generator.next(std::chrono::system_clock::now(), options.processes);
        if (!demand.contains(ModuleID::cpu)) batch.cpu.reset();
        if (!demand.contains(ModuleID::memory)) batch.memory.reset();
        if (!demand.contains(ModuleID::network)) batch.network.reset();
        if (!demand.contains(ModuleID::disks)) batch.disks.reset();
        if (!demand.contains(ModuleID::battery)) batch.battery.reset();
        batch.expectedInterval = seconds(options.passInterval());
        const ContinuousInstant next = at + options.passInterval();
        if (!printBatch(batch) || next >= end) {
            mainLoop.stop();
            return;
        }
        mainLoop.scheduleAt(next, 0s, [&emit, next](bool) { emit(next); });
    };
    mainLoop.post([&] { emit(mainLoop.now()); });
    mainLoop.run();
    return outputStatus();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto options = parseSampleToolOptions(arguments);
    if (!options) {
        std::fprintf(stderr, "varnel-sample: %s\n", options.error().c_str());
        return 2;
    }
    if (options->help) {
        writeOutput(sampleToolUsage);
        return outputStatus();
    }
    return options->simulated ? sampleSimulation(*options) : sampleMachine(*options);
}
