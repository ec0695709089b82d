#pragma once

#include <cstdint>
#include <optional>

#include "Core/Samples/SampleBatch.h"
#include "Core/Samples/SplitMix64.h"
#include "Foundation/Clock.h"

namespace varnel {

/// Plausible measurements of an imaginary 18-CPU machine with 48 GiB of memory, one Wi-Fi
/// interface, one disk and optionally a battery, read from nothing: a seeded random walk of the
/// CPU and memory levels and the network and disk rates, and a battery that slowly drains.
///
/// A plain value: any one thread may use it. The same seed and the same calls give the same
/// batches.
class SimulatedSampleGenerator {
public:
    /// `bootTime` absent: set on the first call, three days before its date.
    SimulatedSampleGenerator(std::uint64_t seed, bool hasBattery, std::optional<Date> bootTime) noexcept;

    /// One complete batch dated `date` (cpu, memory, network and disks; the battery when there is
    /// one, else battery unavailable; the top processes only with `includeProcesses`). Advances
    /// the walk by one step: 24 draws, 32 with the processes.
    sampling::SampleBatch next(Date date, bool includeProcesses);

    bool hasBattery() const noexcept { return hasBattery_; }
    void setHasBattery(bool hasBattery) noexcept { hasBattery_ = hasBattery; }

private:
    // One random-walk step of `x` by up to ±`step`, kept within [lower, upper].
    void walk(double& x, double step, double lower, double upper) noexcept;

    sampling::CPUSample cpuSample(Date date);
    sampling::MemorySample memorySample(Date date) const;
    sampling::NetworkSample networkSample(Date date) const;
    sampling::DisksSample disksSample(Date date) const;
    sampling::BatterySample batterySample(Date date) const;
    sampling::ProcessSample processSample(Date date);

    SplitMix64 random_;
    double cpuLevel_ = 0.18;      ///< fraction of all CPU time
    double memoryLevel_ = 0.62;   ///< fraction of physical memory in use
    double networkIn_ = 400'000;  ///< bytes per second
    double networkOut_ = 60'000;
    double diskRead_ = 2'000'000;
    double diskWrite_ = 800'000;
    double charge_ = 0.8;  ///< fraction of full charge
    std::optional<Date> bootTime_;
    bool hasBattery_;
};

}  // namespace varnel
