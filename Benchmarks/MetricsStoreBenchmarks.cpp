#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "Core/Samples/MetricsStore.h"
#include "Foundation/Observation.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace metrics_store_benchmarks {

using namespace std::chrono_literals;

// A batch as a busy pass makes it on an 8-CPU machine: every module, per-core figures, two
// volumes, three devices, two interfaces and ten processes per list.
sampling::SampleBatch fullBatch() {
    sampling::SampleBatch batch;
    batch.expectedInterval = 2;
    sampling::CPUSample cpu;
    cpu.total = {0.2, 0.1};
    cpu.performanceLevels = {{0, std::nullopt, 8}};
    cpu.levelUsage = {{0.2, 0.1}};
    for (int i = 0; i < 8; ++i)
        cpu.cores.push_back({i, 0, {0.1 * i / 8, 0.05}});
    cpu.loadAverage = sampling::LoadAverage{1, 2, 3};
    batch.cpu = cpu;
    sampling::MemorySample memory;
    memory.physical = 24ULL << 30;
    memory.app = 3ULL << 30;
    memory.pressureFraction = 0.2;
    batch.memory = memory;
    sampling::NetworkSample network;
    for (const char* name : {"eth0", "wlan0"}) {
        sampling::NetworkInterfaceSample interface;
        interface.id = name;
        interface.kind = sampling::NetworkInterfaceKind::ethernet;
        interface.ipv4Addresses = {"192.0.2.2"};
        interface.rates = sampling::TransferRates{1000, 2000};
        network.interfaces.push_back(interface);
    }
    network.total = {2000, 4000};
    batch.network = network;
    sampling::DisksSample disks;
    for (const char* mount : {"/", "/home/someone/a-long-mount-point"}) {
        sampling::VolumeSample volume;
        volume.id = mount;
        volume.name = "Volume";
        volume.bsdName = "vda1";
        volume.fileSystem = "ext4";
        volume.totalBytes = 1ULL << 40;
        disks.volumes.push_back(volume);
    }
    for (const char* device : {"vda", "vdb", "nvme0n1"}) {
        sampling::DiskDeviceSample d;
        d.id = device;
        d.name = device;
        d.rates = sampling::DiskIORates{10, 20};
        disks.devices.push_back(d);
    }
    batch.disks = disks;
    sampling::BatterySample battery;
    battery.charge = 0.8;
    battery.batteryPower = -7.5;
    batch.battery = battery;
    sampling::ProcessSample processes;
    for (int i = 0; i < 10; ++i) {
        sampling::ProcessUsage usage{1000 + i, "process-name-" + std::to_string(i), 0.1, 1ULL << 20, 0, 0, 0};
        processes.topByCPU.push_back(usage);
        processes.topByMemory.push_back(usage);
        processes.topByDisk.push_back(usage);
    }
    batch.processes = processes;
    batch.gpu = sampling::GPUSample{{}, "GPU", 8, 0.3, 0.2, 0.1, {}, {}};
    return batch;
}

void setTimestamps(sampling::SampleBatch& batch, Date date) {
    batch.timestamp = date;
    batch.cpu->timestamp = batch.memory->timestamp = batch.network->timestamp = date;
    batch.disks->timestamp = batch.battery->timestamp = batch.processes->timestamp = batch.gpu->timestamp =
        date;
}

// One ingest of a full batch with new timestamps, so every sample is stored and every history
// appended; with a re-arming observation on the samples, as the interface keeps one. The store
// keeps its own copy of each sample, so the allocations counted are those copies' storage.
void BM_MetricsStoreIngest(benchmark::State& state) {
    MetricsStore store;
    store.setDemand(Demand::menuBar, ModuleID::cpu);
    int notifications = 0;
    Observation observation = Observation::rearming(
        [&] {
            store.cpu();
            store.memory();
            store.lastUpdate();
        },
        [&] { ++notifications; });
    sampling::SampleBatch batch = fullBatch();
    Date date = Date(std::chrono::seconds(1'700'000'000));
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        state.PauseTiming();
        date += 2s;
        setTimestamps(batch, date);
        state.ResumeTiming();
        store.ingest(batch);
    }
    const std::uint64_t allocations = bench::allocationCount() - before;
    state.counters["allocs/ingest"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    benchmark::DoNotOptimize(notifications);
}
BENCHMARK(BM_MetricsStoreIngest);

}  // namespace metrics_store_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
