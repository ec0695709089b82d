// The dashboard adapter's cost per batch (the Time column, per apply): a full batch that changes every
// figure, and the same batch again, which must write nothing and allocate nothing.
#include "App/SamplingSide.h"
// (the sampling side first, see App/SamplingSide.h)
#include <benchmark/benchmark.h>

#include "App/DashboardAdapter.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace {

SampleBatch fullBatch(int second, double load) {
    SampleBatch batch;
    batch.timestamp = Date(std::chrono::seconds(1'700'000'000 + second));
    batch.expectedInterval = 2;
    CPUSample cpu;
    cpu.timestamp = batch.timestamp;
    cpu.total = {load * 0.6, load * 0.3};
    cpu.performanceLevels = {{0, "Performance", 8}, {1, "Efficiency", 8}};
    for (int i = 0; i < 16; ++i)
        cpu.cores.push_back({i, i / 8, {load * 0.5, load * 0.2}});
    cpu.loadAverage = SampledLoadAverage{load, load, load};
    batch.cpu = cpu;
    MemorySample memory;
    memory.physical = 32ull << 30;
    memory.app = static_cast<std::uint64_t>(load * (8ull << 30));
    memory.wired = 3ull << 30;
    memory.free = 10ull << 30;
    memory.swapUsed = 1ull << 30;
    memory.swapTotal = 4ull << 30;
    memory.pressureFraction = load / 2;
    batch.memory = memory;
    NetworkSample network;
    for (const char* id : {"enp0s31f6", "wlp2s0", "tun0"}) {
        NetworkInterfaceSample i;
        i.id = id;
        i.displayName = "Interface with a long name";
        i.kind = NetworkInterfaceKind::ethernet;
        i.ipv6Addresses = {"fe80::1234:5678:9abc:def0"};
        i.rates = TransferRates{load * 1e6, load * 1e5};
        i.totalIn = static_cast<std::uint64_t>(second) * 1'000'000;
        network.interfaces.push_back(i);
    }
    network.total = {load * 3e6, load * 3e5};
    batch.network = network;
    DisksSample disks;
    for (const char* id : {"/", "/home", "/boot/efi"}) {
        VolumeSample v;
        v.id = id;
        v.name = "A volume with a long name";
        v.fileSystem = "ext4";
        v.totalBytes = 500'000'000'000ull;
        v.availableBytes = static_cast<std::uint64_t>(load * 100'000'000'000);
        disks.volumes.push_back(v);
    }
    batch.disks = disks;
    ProcessSample processes;
    for (int i = 0; i < 8; ++i) {
        SampledProcessUsage p;
        p.id = 1000 + i;
        p.name = "a-process-with-a-long-name-" + std::to_string(i);
        p.cpu = load / (i + 1);
        p.memory = static_cast<std::uint64_t>(load * 1e9);
        processes.topByCPU.push_back(p);
    }
    processes.topByMemory = processes.topByCPU;
    processes.topByDisk = processes.topByCPU;
    processes.topByEnergy = processes.topByCPU;
    batch.processes = processes;
    return batch;
}

std::optional<std::string> lookup(std::int32_t pid) {
    if (pid % 2 == 0) return "org.example.ApplicationWithALongIdentifier";
    return std::nullopt;
}

void BM_ApplyFullBatch(benchmark::State& state) {
    DashboardModel model;
    MetricsStore store;
    DashboardAdapter adapter(model, lookup);
    std::vector<SampleBatch> batches;
    for (int i = 0; i < 64; ++i)
        batches.push_back(fullBatch(2 * i, 0.1 + 0.8 * (i % 7) / 7.0));
    for (const SampleBatch& batch : batches)
        store.ingest(batch);  // histories full, as in a steady run
    std::size_t n = 0;
    for (auto _ : state) {
        adapter.apply(store, batches[n++ % batches.size()]);
    }
}
BENCHMARK(BM_ApplyFullBatch);

void BM_ApplyUnchangedBatch(benchmark::State& state) {
    DashboardModel model;
    MetricsStore store;
    DashboardAdapter adapter(model, lookup);
    const SampleBatch batch = fullBatch(0, 0.5);
    store.ingest(batch);
    adapter.apply(store, batch);
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        adapter.apply(store, batch);
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    state.counters["allocs/apply"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_ApplyUnchangedBatch);

}  // namespace
}  // namespace varnel

BENCHMARK_MAIN();
