#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Core/Sampling/SamplingWorker.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"
#include "Platform/Linux/KeptOpenFile.h"
#include "Support/AllocationCounter.h"
#include "Support/SampleStorage.h"
#include "Support/SteadyPasses.h"

namespace varnel {
namespace sampling_pass_benchmarks {

using namespace std::chrono_literals;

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
    sampling::ExtensionPayload sample(const SampleContext&) override { return payload_; }

private:
    sampling::ExtensionPayload payload_ = std::make_shared<const std::any>(42);
};

SamplingReaders storedReaders() {
    SamplingReaders readers;
    readers.cpu = std::make_unique<StoredReader<MetricProvider<sampling::CPUSample>>>();
    readers.memory = std::make_unique<StoredReader<MetricProvider<sampling::MemorySample>>>();
    readers.network = std::make_unique<StoredReader<MetricProvider<sampling::NetworkSample>>>();
    readers.disks = std::make_unique<StoredDisks>();
    readers.battery = std::make_unique<StoredBattery>();
    readers.processes = std::make_unique<StoredProcesses>();
    readers.networkProcesses = std::make_unique<StoredTraffic>();
    readers.gpu = std::make_unique<StoredReader<MetricProvider<sampling::GPUSample>>>();
    return readers;
}

Task<void> runPass(SamplingWorker& worker, const SamplingPlan& plan,
                   std::optional<sampling::SampleBatch>& out) {
    out = co_await worker.performPass(plan);
}

// One steady pass with every built-in module visible, the cpu dropdown open with processes and disk
// space, and sensors through an extension; no reader needs a baseline, so there is no settle. Each
// iteration also spawns the task that drives the pass, as the loop does; the allocation figure
// counts what the pass allocates of its own (coroutine frames, the spawn's shared state, the
// extension payload's reference), not reader work.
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
    std::optional<sampling::SampleBatch> out;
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

/// The kernel files a steady pass with the real readers reads once each (count-syscalls lists
/// them): the processor and memory counters, the storage counters and every zram device's
/// statistics, and the network counters of every interface.
std::vector<std::string> steadyPassFiles() {
    std::vector<std::string> paths{"/proc/stat",   "/proc/loadavg",         "/proc/meminfo",
                                   "/proc/vmstat", "/proc/pressure/memory", "/proc/diskstats",
                                   "/proc/net/dev"};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block", error)) {
        if (entry.path().filename().string().starts_with("zram")) paths.push_back(entry.path() / "mm_stat");
    }
    return paths;
}

double threadCPUMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(values.size()) + 0.999999);
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// Steady passes of the real readers on this machine (cpu per core, memory, network, disks with space
// and battery in the menu bar, no process list), each state.range(0) ms after the previous one: 12 ms
// back to back (the CPU tick counters move, the caches stay warm), or 2,000 ms, the real cadence,
// after which the kernel's and the processor's caches are cold. Against the floor: the same kernel files read
// with kept descriptors, in the same run, in alternating order so neither side always finds the caches warm.
// Thread CPU time, p50 and p99; the volume list is rebuilt every 60 s of the passes' virtual time (every 30th
// pass), which p99 shows. Allocations count everything a pass allocated besides its samples' own storage: the
// pass's own (BM_SteadyPass counts those alone) and the readers'.
void BM_RealSteadyPass(benchmark::State& state) {
    bench::SteadyPasses passes;
    std::vector<KeptOpenFile> files;
    for (const std::string& path : steadyPassFiles()) {
        files.emplace_back(path, 16384);
        (void)files.back().read();
    }
    const auto readFloor = [&] {
        for (KeptOpenFile& file : files)
            benchmark::DoNotOptimize(file.read());
    };
    std::vector<double> passCPU;
    std::vector<double> floorCPU;
    passCPU.reserve(static_cast<std::size_t>(state.max_iterations));
    floorCPU.reserve(static_cast<std::size_t>(state.max_iterations));
    std::vector<double> extraAllocations;
    extraAllocations.reserve(static_cast<std::size_t>(state.max_iterations));
    std::uint64_t cpuSamples = 0;
    bool floorFirst = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        state.ResumeTiming();
        floorFirst = !floorFirst;
        if (floorFirst) {
            const double start = threadCPUMicroseconds();
            readFloor();
            floorCPU.push_back(threadCPUMicroseconds() - start);
        }
        const std::uint64_t allocationsBefore = bench::allocationCount();
        const double start = threadCPUMicroseconds();
        sampling::SampleBatch batch = passes.pass();
        passCPU.push_back(threadCPUMicroseconds() - start);
        const std::uint64_t allocations = bench::allocationCount() - allocationsBefore;
        const std::uint64_t own = bench::ownStorage(batch);
        extraAllocations.push_back(static_cast<double>(allocations > own ? allocations - own : 0));
        cpuSamples += batch.cpu.has_value();
        benchmark::DoNotOptimize(batch);
        if (!floorFirst) {
            const double floorStart = threadCPUMicroseconds();
            readFloor();
            floorCPU.push_back(threadCPUMicroseconds() - floorStart);
        }
    }
    const double passP50 = percentile(passCPU, 0.5);
    const double passP99 = percentile(passCPU, 0.99);
    const double floorP50 = percentile(floorCPU, 0.5);
    const double floorP99 = percentile(floorCPU, 0.99);
    state.counters["pass_cpu_us_p50"] = passP50;
    state.counters["pass_cpu_us_p99"] = passP99;
    state.counters["floor_cpu_us_p50"] = floorP50;
    state.counters["floor_cpu_us_p99"] = floorP99;
    state.counters["ratio_p50"] = floorP50 > 0 ? passP50 / floorP50 : 0;
    state.counters["ratio_p99"] = floorP99 > 0 ? passP99 / floorP99 : 0;
    double allAllocations = 0;
    for (double a : extraAllocations)
        allAllocations += a;
    state.counters["extra_allocs/pass"] =
        benchmark::Counter(allAllocations, benchmark::Counter::kAvgIterations);
    state.counters["extra_allocs_p50"] = percentile(extraAllocations, 0.5);
    state.counters["extra_allocs_max"] = percentile(extraAllocations, 1.0);
    state.counters["cpu_samples/pass"] =
        benchmark::Counter(static_cast<double>(cpuSamples), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RealSteadyPass)->ArgName("ms_apart")->Arg(12)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RealSteadyPass)->ArgName("ms_apart")->Arg(2000)->Iterations(25)->Unit(benchmark::kMicrosecond);

}  // namespace sampling_pass_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
