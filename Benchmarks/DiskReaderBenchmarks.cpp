#include <benchmark/benchmark.h>

#include <chrono>

#include "Core/Readers/DiskProvider.h"
#include "Platform/Linux/LinuxDiskSource.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace disk_reader_benchmarks {

/// Heap blocks of a text: none while it fits inside the string itself.
std::uint64_t heapBlocks(const std::string& text) { return text.size() > 15; }

/// Allocations that belong to the returned sample itself: its two lists and their long texts.
std::uint64_t ownStorage(const sampling::DisksSample& s) {
    std::uint64_t count = !s.devices.empty() + !s.volumes.empty();
    for (const sampling::DiskDeviceSample& d : s.devices)
        count += heapBlocks(d.id) + heapBlocks(d.name) + (d.interconnect ? heapBlocks(*d.interconnect) : 0);
    for (const sampling::VolumeSample& v : s.volumes)
        count += heapBlocks(v.id) + heapBlocks(v.name) + heapBlocks(v.bsdName) + heapBlocks(v.fileSystem);
    return count;
}

/// Disk reads of the running system, `step` apart on the reader's clock. The first read lists
/// the devices and builds the volume list and is not measured.
void diskRead(benchmark::State& state, Demand demand, Duration step) {
    DiskProvider disks(std::make_unique<LinuxDiskSource>(), nullptr);
    SampleContext c;
    c.date = std::chrono::system_clock::now();
    c.instant = ContinuousClock::now();
    c.demand = demand;
    c.maxBaselineAge = std::chrono::hours(1);
    disks.sample(c);

    double microseconds = 0;
    std::uint64_t extraAllocations = 0;
    std::int64_t devices = 0;
    std::int64_t volumes = 0;
    for (auto _ : state) {
        c.instant += step;
        c.date += step;
        const std::uint64_t allocationsBefore = bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        std::optional<sampling::DisksSample> s = disks.sample(c);
        const auto end = std::chrono::steady_clock::now();
        const std::uint64_t allocations = bench::allocationCount() - allocationsBefore;
        const std::uint64_t own = ownStorage(*s);
        extraAllocations += allocations > own ? allocations - own : 0;
        microseconds += std::chrono::duration<double, std::micro>(end - start).count();
        devices += static_cast<std::int64_t>(s->devices.size());
        volumes += static_cast<std::int64_t>(s->volumes.size());
        benchmark::DoNotOptimize(s);
    }
    const auto perRead = [](double total) {
        return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    };
    state.counters["us_per_read"] = perRead(microseconds);
    state.counters["extra_allocs_per_read"] = perRead(static_cast<double>(extraAllocations));
    state.counters["devices"] = perRead(static_cast<double>(devices));
    state.counters["volumes"] = perRead(static_cast<double>(volumes));
}

/// Steady reads 1 ms apart: the counters and the mount-table check; the volume list is served
/// from the last rebuild.
void BM_DiskRead(benchmark::State& state) { diskRead(state, Demand::menuBar, std::chrono::milliseconds(1)); }
/// With detail: virtual devices too.
void BM_DiskReadDetail(benchmark::State& state) {
    diskRead(state, Demand{Demand::menuBar, Demand::detail}, std::chrono::milliseconds(1));
}
/// Every read past the refresh interval: each one lists the mounts and asks every volume for its
/// space (the descriptions of known volumes are kept).
void BM_DiskReadWithVolumeRebuild(benchmark::State& state) {
    diskRead(state, Demand{Demand::menuBar, Demand::diskSpace}, std::chrono::seconds(61));
}

BENCHMARK(BM_DiskRead);
BENCHMARK(BM_DiskReadDetail);
BENCHMARK(BM_DiskReadWithVolumeRebuild);

}  // namespace disk_reader_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
