/*
 * Builds a deterministic sample batch for benchmarks, so equal arguments give equal batches. Each
 * figure is a fixed multiple of `load`, while the timestamp and the interfaces' byte totals grow
 * with `second`. The BatchShape sets the number of cores, interfaces and volumes, which process
 * lists are filled, and how long the texts are.
 */
#include "Support/MadeUpBatch.h"

#include <chrono>
#include <cstdint>

namespace varnel::bench {

sampling::SampleBatch madeUpBatch(int second, double load, const BatchShape& shape) {
    sampling::SampleBatch batch;
    // A fixed base plus `second`: batches one second apart are one second apart in time.
    batch.timestamp = Date(std::chrono::seconds(1'700'000'000 + second));
    batch.expectedInterval = 2;
    sampling::CPUSample cpu;
    cpu.timestamp = batch.timestamp;
    // Two fixed shares of load: load 0.5 gives {0.3, 0.15}.
    cpu.total = {load * 0.6, load * 0.3};
    const int coresPerLevel = 8;
    const int levels = shape.twoCoreLevels ? 2 : 1;
    if (shape.twoCoreLevels) cpu.performanceLevels = {{0, "Performance", 8}, {1, "Efficiency", 8}};
    // Index i / 8 gives each core its level: with two levels, cores 0-7 are level 0 and cores 8-15
    // are level 1; with one level, every core is level 0.
    for (int i = 0; i < levels * coresPerLevel; ++i)
        cpu.cores.push_back({i, i / coresPerLevel, {load * 0.5, load * 0.2}});
    cpu.loadAverage = sampling::LoadAverage{load, load, load};
    batch.cpu = cpu;
    sampling::MemorySample memory;
    memory.physical = 32ull << 30;
    // 8 GiB scaled by load: load 0.5 gives 4 GiB of the 32 physical.
    memory.app = static_cast<std::uint64_t>(load * (8ull << 30));
    memory.wired = 3ull << 30;
    memory.free = 10ull << 30;
    memory.swapUsed = 1ull << 30;
    memory.swapTotal = 4ull << 30;
    memory.pressureFraction = load / 2;
    batch.memory = memory;
    sampling::NetworkSample network;
    for (const std::string& id : shape.interfaces) {
        sampling::NetworkInterfaceSample i;
        i.id = id;
        i.displayName = shape.interfaceName.empty() ? id : shape.interfaceName;
        i.kind = sampling::NetworkInterfaceKind::ethernet;
        i.ipv6Addresses = shape.interfaceAddresses;
        i.rates = sampling::TransferRates{load * 1e6, load * 1e5};
        // Grows with `second`, not load: second 3 gives 3'000'000.
        i.totalIn = static_cast<std::uint64_t>(second) * 1'000'000;
        network.interfaces.push_back(i);
    }
    const auto interfaceCount = static_cast<double>(shape.interfaces.size());
    // The totals are the per-interface rates times the interface count: two interfaces at load 0.5
    // give {1e6, 1e5}.
    network.total = {load * 1e6 * interfaceCount, load * 1e5 * interfaceCount};
    batch.network = network;
    sampling::DisksSample disks;
    for (const std::string& id : shape.volumes) {
        sampling::VolumeSample v;
        v.id = id;
        v.name = shape.volumeName.empty() ? id : shape.volumeName;
        v.fileSystem = "ext4";
        v.totalBytes = 500'000'000'000ull;
        // Load 0.5 gives 50'000'000'000 available of 500'000'000'000.
        v.availableBytes = static_cast<std::uint64_t>(load * 100'000'000'000);
        disks.volumes.push_back(v);
    }
    batch.disks = disks;
    sampling::ProcessSample processes;
    for (int i = 0; i < 8; ++i) {
        sampling::ProcessUsage p;
        p.id = 1000 + i;
        p.name = shape.processPrefix + std::to_string(i);
        // CPU falls with rank: load 0.8 gives 0.8, 0.4, 0.27 and so on.
        p.cpu = load / (i + 1);
        p.memory = static_cast<std::uint64_t>(load * 1e9);
        processes.topByCPU.push_back(p);
    }
    processes.topByMemory = processes.topByCPU;
    // By default the disk and energy lists stay empty; when asked, they are copies of the CPU
    // list.
    if (shape.everyProcessList) {
        processes.topByDisk = processes.topByCPU;
        processes.topByEnergy = processes.topByCPU;
    }
    batch.processes = processes;
    return batch;
}

}  // namespace varnel::bench
