#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "Core/SamplingWorker.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"
#include "Support/AllocationCounter.h"

namespace {

using namespace std::chrono_literals;
using namespace varnel;

/// A reader that hands back a stored sample: the benchmark measures the pass, not the readers.
/// The samples hold no lists, so copying them allocates nothing.
template <typename Base>
class StoredReader : public Base {
public:
    using Sample = typename Base::Sample;
    std::optional<Sample> sample(const SampleContext& context) override {
        Sample sample{};
        sample.timestamp = context.date;
        return sample;
    }
};

class StoredDisks final : public StoredReader<DiskReader> {
public:
    const std::optional<std::string>& spaceVolume() const override { return volume_; }
    void setSpaceVolume(const std::optional<std::string>& mountPoint) override { volume_ = mountPoint; }

private:
    std::optional<std::string> volume_;
};

class StoredBattery final : public StoredReader<BatteryReader> {
public:
    std::optional<bool> hasBattery() const override { return true; }
};

class StoredProcesses final : public StoredReader<ProcessReader> {
public:
    std::int64_t limit() const override { return limit_; }
    void setLimit(std::int64_t limit) override { limit_ = limit; }
    Duration minimumInterval() const override { return interval_; }
    void setMinimumInterval(Duration interval) override { interval_ = interval; }

private:
    std::int64_t limit_ = 8;
    Duration interval_ = 3s;
};

class StoredTraffic final : public StoredReader<NetworkProcessReader> {
public:
    std::int64_t limit() const override { return 8; }
    void setLimit(std::int64_t) override {}
    Duration minimumInterval() const override { return 3s; }
    void setMinimumInterval(Duration) override {}
    Duration answerTimeout() const override { return 100ms; }
    void setAnswerTimeout(Duration) override {}
    bool hasMonitor() const override { return false; }
    bool isUnavailable() const override { return false; }
    std::optional<Date> lastWindowStart() const override { return std::nullopt; }
    void reset() override {}
};

class Payload final : public SamplingExtensionProvider {
public:
    void configure(const ExtensionConfiguration&) override {}
    ExtensionPayload sample(const SampleContext&) override { return payload_; }

private:
    ExtensionPayload payload_ = std::make_shared<const std::any>(42);
};

SamplingReaders storedReaders() {
    SamplingReaders readers;
    readers.cpu = std::make_unique<StoredReader<MetricProvider<CPUSample>>>();
    readers.memory = std::make_unique<StoredReader<MetricProvider<MemorySample>>>();
    readers.network = std::make_unique<StoredReader<MetricProvider<NetworkSample>>>();
    readers.disks = std::make_unique<StoredDisks>();
    readers.battery = std::make_unique<StoredBattery>();
    readers.processes = std::make_unique<StoredProcesses>();
    readers.networkProcesses = std::make_unique<StoredTraffic>();
    readers.gpu = std::make_unique<StoredReader<MetricProvider<GPUSample>>>();
    return readers;
}

Task<void> runPass(SamplingWorker& worker, const SamplingPlan& plan, std::optional<SampleBatch>& out) {
    out = co_await worker.performPass(plan);
}

// One steady pass with every built-in module visible, the cpu dropdown open with processes and disk
// space, and sensors through an extension; no reader needs a baseline, so there is no settle. Each
// iteration also spawns the task that drives the pass, as the loop does; the allocation figure
// counts the coroutine frames, the spawn's shared state and the extension payload's reference, not
// reader work.
void BM_SteadyPass(benchmark::State& state) {
    ManualExecutor executor;
    SamplingWorker worker(executor, storedReaders(), [] { return Date(1'700'000'001s); });
    worker.registerExtension(ModuleID::sensors, [] { return std::make_unique<Payload>(); });
    SamplingConfiguration configuration(2s, 1s, 2.5, 5, 8, 3s, 10s);
    configuration.setDiskSpaceVolume("/");
    const SamplingPlan plan({{ModuleID::cpu, {Demand::menuBar, Demand::detail, Demand::processes}},
                             {ModuleID::memory, Demand::menuBar},
                             {ModuleID::network, Demand::menuBar},
                             {ModuleID::disks, {Demand::menuBar, Demand::diskSpace}},
                             {ModuleID::battery, Demand::menuBar},
                             {ModuleID::sensors, Demand::menuBar}},
                            configuration, SamplingConditions{.isSessionActive = true});
    std::optional<SampleBatch> out;
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        executor.advance(2s);  // every module due
        TaskHandle handle = spawn(executor, runPass(worker, plan, out));
        executor.runUntilIdle();
        benchmark::DoNotOptimize(out);
    }
    state.counters["allocs/pass"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SteadyPass);

}  // namespace

BENCHMARK_MAIN();
