#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/Linux/LinuxReaders.h"
#include "Support/AllocationCounter.h"
#include "Support/SampleStorage.h"

namespace varnel {
namespace linux_readers_benchmarks {

SampleContext context(Demand demand) {
    SampleContext c;
    c.date = std::chrono::system_clock::now();
    c.instant = ContinuousClock::now();
    c.demand = demand;
    c.maxBaselineAge = std::chrono::hours(1);
    return c;
}

/// Times one call and counts the allocations it made besides `own(result)`.
struct ReadMeter {
    double microseconds = 0;
    std::uint64_t extraAllocations = 0;
    std::int64_t samples = 0;

    void report(benchmark::State& state) const {
        const auto perRead = [&](double total) {
            return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
        };
        state.counters["us_per_read"] = perRead(microseconds);
        state.counters["extra_allocs_per_read"] = perRead(static_cast<double>(extraAllocations));
        state.counters["samples_per_read"] = perRead(static_cast<double>(samples));
    }
};

/// CPU reads of the running system, each after the kernel's tick counters moved (they advance
/// every 10 ms), so every read goes the whole way to a sample. The first read after the baseline
/// is a warm-up (topology, buffers) and is not measured.
void cpuRead(benchmark::State& state, Demand demand) {
    LinuxReaders readers = makeLinuxReaders();
    CPUProvider& cpu = *readers.cpu;
    cpu.takeBaseline(context(demand));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cpu.sample(context(demand));

    ReadMeter meter;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
        const SampleContext c = context(demand);
        state.ResumeTiming();

        const std::uint64_t allocationsBefore = bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        std::optional<sampling::CPUSample> s = cpu.sample(c);
        const auto end = std::chrono::steady_clock::now();
        const std::uint64_t allocations = bench::allocationCount() - allocationsBefore;

        const std::uint64_t own = s ? bench::ownStorage(*s) : 0;
        meter.extraAllocations += allocations > own ? allocations - own : 0;
        meter.microseconds += std::chrono::duration<double, std::micro>(end - start).count();
        meter.samples += s.has_value();
        benchmark::DoNotOptimize(s);
    }
    meter.report(state);
}

void BM_CPURead(benchmark::State& state) { cpuRead(state, Demand::menuBar); }
void BM_CPUReadPerCore(benchmark::State& state) { cpuRead(state, Demand{Demand::menuBar, Demand::perCore}); }

/// Memory reads of the running system after a warm-up read. A memory sample owns no heap
/// storage, so every allocation counts.
void BM_MemoryRead(benchmark::State& state) {
    LinuxReaders readers = makeLinuxReaders();
    MemoryProvider& memory = *readers.memory;
    memory.sample(context(Demand::menuBar));
    const SampleContext c = context(Demand::menuBar);

    ReadMeter meter;
    for (auto _ : state) {
        const std::uint64_t allocationsBefore = bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        std::optional<sampling::MemorySample> s = memory.sample(c);
        const auto end = std::chrono::steady_clock::now();
        meter.extraAllocations += bench::allocationCount() - allocationsBefore;
        meter.microseconds += std::chrono::duration<double, std::micro>(end - start).count();
        meter.samples += s.has_value();
        benchmark::DoNotOptimize(s);
    }
    meter.report(state);
}

/// GPU reads of a device held between reads. No machine here has a graphics card, so the device
/// is a small tree of the files the DRM driver gives. A GPU sample owns heap storage only for a
/// model name too long to sit inside its string; this one has none, so every allocation counts.
void BM_GPURead(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::string root = (fs::temp_directory_path() / "varnel-gpu-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path device = fs::path(root) / "sys/class/drm/card0/device";
    fs::create_directories(device);
    std::ofstream(device / "gpu_busy_percent") << "37\n";
    std::ofstream(device / "mem_info_gtt_used") << "123456789\n";
    {
        LinuxReaders readers = makeLinuxReaders(root);
        GPUProvider& gpu = *readers.gpu;
        gpu.sample(context(Demand::menuBar));
        const SampleContext c = context(Demand::menuBar);

        ReadMeter meter;
        for (auto _ : state) {
            const std::uint64_t allocationsBefore = bench::allocationCount();
            const auto start = std::chrono::steady_clock::now();
            std::optional<sampling::GPUSample> s = gpu.sample(c);
            const auto end = std::chrono::steady_clock::now();
            meter.extraAllocations += bench::allocationCount() - allocationsBefore;
            meter.microseconds += std::chrono::duration<double, std::micro>(end - start).count();
            meter.samples += s && s->deviceUtilization;
            benchmark::DoNotOptimize(s);
        }
        meter.report(state);
    }
    fs::remove_all(root);
}

BENCHMARK(BM_CPURead)->Iterations(300);
BENCHMARK(BM_CPUReadPerCore)->Iterations(300);
BENCHMARK(BM_MemoryRead);
BENCHMARK(BM_GPURead);

}  // namespace linux_readers_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
