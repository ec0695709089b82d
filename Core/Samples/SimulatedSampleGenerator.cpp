/*
 * Produces deterministic simulated sample batches from a seeded random source. Each next() nudges
 * a few walked levels (CPU, memory, network and disk rates, battery charge) and then builds every
 * module's sample from them. The per-module builders only read that state, except cpuSample and
 * processSample, which draw further random numbers. So the sequence of figures for a seed also
 * depends on which calls ask for processes. The boot time is fixed on the first call when not
 * given and stays for every later batch.
 */
#include "Core/Samples/SimulatedSampleGenerator.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace varnel {

namespace {

// Core count; with performanceCPUCount 12 this leaves 6 cores on level 0, matching the level
// counts cpuSample builds.
constexpr int cpuCount = 18;
constexpr int performanceCPUCount = 12;                   // ids 0…11, level 1; the rest are level 0
constexpr std::uint64_t physicalMemory = 51'539'607'552;  // 48 GiB
// Names of the simulated processes; processSample lists them in this order with ids 500 onward.
constexpr std::array<std::string_view, 8> processNames{"Safari", "Xcode",    "Mail",  "Music",
                                                       "Finder", "Terminal", "Notes", "Photos"};

}  // namespace

// A nullopt bootTime is set by the first next(), relative to that call's date.
SimulatedSampleGenerator::SimulatedSampleGenerator(std::uint64_t seed, bool hasBattery,
                                                   std::optional<Date> bootTime) noexcept
    : random_{seed}, bootTime_(bootTime), hasBattery_(hasBattery) {}

// Moves x by 2·step·u − step, which spans −step to +step for u between 0 and 1, then clamps it to
// [lower, upper].
void SimulatedSampleGenerator::walk(double& x, double step, double lower, double upper) noexcept {
    // The step is never negative: every walked figure stays at or above 0.
    x += 2 * step * random_.nextUniform() - step;
    if (x < lower) x = lower;
    if (x > upper) x = upper;
}

// Draw order matters: two uniforms here, four inside walk, then cpuSample and processSample draw
// theirs; reordering any step changes every later figure for the same seed.
sampling::SampleBatch SimulatedSampleGenerator::next(Date date, bool includeProcesses) {
    const double u1 = random_.nextUniform();
    const double u2 = random_.nextUniform();
    // CPU level moves up to ±0.08 per batch within [0.02, 0.95]; memory moves up to ±0.01 within
    // [0.3, 0.95].
    cpuLevel_ = std::clamp(cpuLevel_ + 0.16 * u1 - 0.08, 0.02, 0.95);
    memoryLevel_ = std::clamp(memoryLevel_ + 0.02 * u2 - 0.01, 0.3, 0.95);
    // Each rate's step grows with its current value, so busier figures swing further: networkIn_
    // at 100'000 steps by up to 50'000.
    walk(networkIn_, 0.4 * networkIn_ + 10'000, 0, 50'000'000);
    walk(networkOut_, 0.4 * networkOut_ + 5'000, 0, 10'000'000);
    walk(diskRead_, 0.5 * diskRead_ + 50'000, 0, 500'000'000);
    walk(diskWrite_, 0.5 * diskWrite_ + 50'000, 0, 300'000'000);
    // Charge only falls, 0.0005 per batch, until it rests at 0.05; from 0.5 that takes 900
    // batches.
    charge_ = std::max(charge_ - 0.0005, 0.05);
    // Set once, 259'200 s before the first batch's date, then kept for every later batch.
    if (!bootTime_) bootTime_ = date - std::chrono::seconds(259'200);

    sampling::SampleBatch batch;
    batch.timestamp = date;
    batch.cpu = cpuSample(date);
    batch.memory = memorySample(date);
    batch.network = networkSample(date);
    batch.disks = disksSample(date);
    // Without a battery the module is marked unavailable rather than left out, telling it was due
    // but produced nothing.
    if (hasBattery_) {
        batch.battery = batterySample(date);
    } else {
        batch.unavailable.insert(ModuleID::battery);
    }
    // Without processes their random draws are skipped too.
    if (includeProcesses) batch.processes = processSample(date);
    batch.expectedInterval = 2;
    return batch;
}

sampling::CPUSample SimulatedSampleGenerator::cpuSample(Date date) {
    sampling::CPUSample sample;
    sample.timestamp = date;
    sample.cores.reserve(cpuCount);
    std::array<sampling::CPUUsage, 2> levelSums{};
    std::array<int, 2> levelCounts{};
    for (int id = 0; id < cpuCount; ++id) {
        // Each core jitters ±0.15 around the shared CPU level, clamped to [0, 1], and splits 70 %
        // user, 30 % system: level 0.5 with u 0.5 gives user 0.35, system 0.15.
        const double w = std::clamp(cpuLevel_ + 0.3 * random_.nextUniform() - 0.15, 0.0, 1.0);
        const int level = id < performanceCPUCount ? 1 : 0;
        const sampling::CPUUsage usage{0.7 * w, 0.3 * w};
        sample.cores.push_back(sampling::CoreUsage{id, level, usage});
        sample.total.user += usage.user;
        sample.total.system += usage.system;
        levelSums[level].user += usage.user;
        levelSums[level].system += usage.system;
        ++levelCounts[level];
    }
    // The total is the mean over all cores, not their sum.
    sample.total.user /= cpuCount;
    sample.total.system /= cpuCount;
    for (int level = 0; level < 2; ++level) {
        // max keeps a level with no cores from dividing by zero; here level 1 averages 12 cores
        // and level 0 six, and levelUsage is indexed by level.
        const double count = std::max(levelCounts[level], 1);
        sample.levelUsage.push_back(
            sampling::CPUUsage{levelSums[level].user / count, levelSums[level].system / count});
    }
    // Listed by level number, so entry 0 holds the 6 level-0 cores, matching levelUsage.
    sample.performanceLevels = {sampling::PerformanceLevel{0, "Super", cpuCount - performanceCPUCount},
                                sampling::PerformanceLevel{1, "Performance", performanceCPUCount}};
    // Load averages scale with the CPU level: level 0.5 gives 9, 7.5 and 6.
    sample.loadAverage = sampling::LoadAverage{18 * cpuLevel_, 15 * cpuLevel_, 12 * cpuLevel_};
    sample.bootTime = *bootTime_;
    return sample;
}

sampling::MemorySample SimulatedSampleGenerator::memorySample(Date date) const {
    // Level 0.5 gives 24 GiB used: 14.4 GiB app, 4.8 GiB each wired and compressed, and 12 GiB
    // each cached files and free.
    const auto used = static_cast<std::uint64_t>(static_cast<double>(physicalMemory) * memoryLevel_);
    sampling::MemorySample sample;
    sample.timestamp = date;
    sample.physical = physicalMemory;
    sample.app = 6 * used / 10;
    sample.wired = used / 5;
    sample.compressed = used / 5;
    sample.cachedFiles = (physicalMemory - used) / 2;
    sample.free = (physicalMemory - used) / 2;
    sample.swapUsed = 2'147'483'648;
    sample.swapTotal = 4'294'967'296;
    // Warning only above level 0.9; pressureFraction runs from 0 at level 0.3 up to 0.65 at the
    // 0.95 cap.
    sample.pressure =
        memoryLevel_ > 0.9 ? sampling::MemoryPressure::warning : sampling::MemoryPressure::normal;
    sample.pressureFraction = std::max(memoryLevel_ - 0.3, 0.0);
    return sample;
}

sampling::NetworkSample SimulatedSampleGenerator::networkSample(Date date) const {
    // One primary Wi-Fi interface carries all traffic, so its rates equal the total and the total
    // is complete.
    const sampling::TransferRates rates{networkIn_, networkOut_};
    sampling::NetworkSample sample;
    sample.timestamp = date;
    sample.interfaces.push_back(sampling::NetworkInterfaceSample{
        .id = "en0",
        .displayName = "Wi-Fi",
        .kind = sampling::NetworkInterfaceKind::wifi,
        .isPrimary = true,
        .ipv4Addresses = {"192.168.1.42"},
        .ipv6Addresses = {"2001:db8::42"},
        .rates = rates,
        .totalIn = 12'000'000'000,
        .totalOut = 1'500'000'000,
    });
    sample.total = rates;
    sample.isTotalComplete = true;
    sample.isConnected = true;
    return sample;
}

sampling::DisksSample SimulatedSampleGenerator::disksSample(Date date) const {
    // The single device's rates are the whole total; the two volumes carry only fixed sizes.
    const sampling::DiskIORates rates{diskRead_, diskWrite_};
    sampling::DisksSample sample;
    sample.timestamp = date;
    sample.volumes = {
        sampling::VolumeSample{.id = "/",
                               .name = "Macintosh HD",
                               .bsdName = "disk3s1s1",
                               .fileSystem = "apfs",
                               .totalBytes = 2'000'000'000'000,
                               .availableBytes = 700'000'000'000,
                               .purgeableBytes = std::nullopt,
                               .isRoot = true,
                               .isInternal = true,
                               .isRemovable = false},
        sampling::VolumeSample{.id = "/Volumes/Backup",
                               .name = "Backup",
                               .bsdName = "disk5s2",
                               .fileSystem = "apfs",
                               .totalBytes = 1'000'000'000'000,
                               .availableBytes = 400'000'000'000,
                               .purgeableBytes = std::nullopt,
                               .isRoot = false,
                               .isInternal = false,
                               .isRemovable = true},
    };
    sample.devices.push_back(sampling::DiskDeviceSample{.id = "disk0",
                                                        .name = "APPLE SSD",
                                                        .interconnect = "Apple Fabric",
                                                        .isInternal = true,
                                                        .isVirtual = false,
                                                        .rates = rates,
                                                        .totalRead = 9'000'000'000'000,
                                                        .totalWritten = 2'000'000'000'000});
    sample.total = rates;
    sample.isTotalComplete = true;
    return sample;
}

// Only charge and timeToEmpty follow the walked state; every other figure is fixed and describes a
// steady discharge.
sampling::BatterySample SimulatedSampleGenerator::batterySample(Date date) const {
    sampling::BatterySample sample;
    sample.timestamp = date;
    sample.charge = charge_;
    sample.state = sampling::BatteryState::discharging;
    sample.isOnExternalPower = false;
    sample.timeToEmpty = charge_ * 43'200;  // twelve hours at full charge
    sample.cycleCount = 43;
    sample.designCapacity = 8579;
    sample.nominalCapacity = 8400;
    sample.condition = "Good";
    sample.voltage = 12.2;
    sample.amperage = -1.1;
    sample.batteryPower = -13.4;
    sample.systemPower = 13.4;
    return sample;
}

sampling::ProcessSample SimulatedSampleGenerator::processSample(Date date) {
    sampling::ProcessSample sample;
    sample.timestamp = date;
    sample.topByCPU.reserve(processNames.size());
    for (std::size_t i = 0; i < processNames.size(); ++i) {
        // k runs 1 to 8: memory is 3 GiB ÷ k and CPU 2·level ÷ k with ±0.02 jitter, floored at 0;
        // level 0.5 gives process 1 about 1.0 and 3 GiB, process 4 about 0.25 and 768 MiB.
        const auto k = static_cast<int>(i + 1);
        sample.topByCPU.push_back(sampling::ProcessUsage{
            .id = 499 + k,
            .name = std::string(processNames[i]),
            .cpu = std::max(0.0, 2 * cpuLevel_ / k + 0.04 * random_.nextUniform() - 0.02),
            .memory = 3'221'225'472 / static_cast<std::uint64_t>(k),
        });
    }
    // The memory list reuses the same entries in the same order, which falls by memory because
    // memory shrinks with k; the disk and energy lists stay empty.
    sample.topByMemory = sample.topByCPU;
    return sample;
}

}  // namespace varnel
