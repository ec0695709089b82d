#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/Hash.h"

namespace varnel::sampling {

/// The split of CPU time over one measured interval, as fractions of all CPU time of the
/// interval (every CPU counted, idle included). Stored unchanged: no clamping.
struct CPUUsage {
    double user = 0;    ///< user mode, nice time included
    double system = 0;  ///< kernel

    /// The smaller of user + system and 1; a sum that is not a number gives 1.
    double total() const noexcept {
        const double sum = user + system;
        return std::isnan(sum) ? 1.0 : std::min(sum, 1.0);
    }
    /// 1 − (user + system) when that sum is below 1; otherwise 0 (also when it is not a number).
    double idle() const noexcept {
        const double sum = user + system;
        return sum < 1.0 ? 1.0 - sum : 0.0;
    }

    static const CPUUsage zero;

    friend bool operator==(const CPUUsage&, const CPUUsage&) = default;
};
inline constexpr CPUUsage CPUUsage::zero{0, 0};

/// One kind of core of the processor, as the system numbers its performance levels.
struct PerformanceLevel {
    std::int64_t index = 0;           ///< the level's number, from 0; its identity
    std::optional<std::string> name;  ///< absent when the system gives none or an empty one
    std::int64_t logicalCPUCount = 0;

    friend bool operator==(const PerformanceLevel&, const PerformanceLevel&) = default;
};

/// The use of one logical CPU.
struct CoreUsage {
    std::int64_t id = 0;  ///< the logical CPU's number, from 0; its identity
    /// Position of the CPU's level in the sample's performanceLevels; out of range means no level.
    std::int64_t performanceLevel = 0;
    CPUUsage usage;

    friend bool operator==(const CoreUsage&, const CoreUsage&) = default;
};

/// The system's load averages (mean number of runnable threads).
struct LoadAverage {
    double oneMinute = 0;
    double fiveMinutes = 0;
    double fifteenMinutes = 0;

    friend bool operator==(const LoadAverage&, const LoadAverage&) = default;
};

/// One reading of the cpu module.
struct CPUSample {
    Date timestamp{};
    /// All CPUs together since the reader's previous baseline.
    CPUUsage total;
    /// One entry per performance level, same order; empty without per-core figures.
    std::vector<CPUUsage> levelUsage;
    /// The processor's levels in the system's order; empty when the system reports none.
    std::vector<PerformanceLevel> performanceLevels;
    /// One entry per logical CPU in CPU order; empty without per-core figures.
    std::vector<CoreUsage> cores;
    /// Absent when the system did not give all three averages.
    std::optional<LoadAverage> loadAverage;
    Date bootTime{};

    /// Seconds from bootTime to timestamp.
    double uptime() const noexcept { return seconds(timestamp - bootTime); }

    friend bool operator==(const CPUSample&, const CPUSample&) = default;
};

}  // namespace varnel::sampling

template <>
struct std::hash<varnel::sampling::CPUUsage> {
    std::size_t operator()(const varnel::sampling::CPUUsage& u) const noexcept {
        return varnel::hashValues(u.user, u.system);
    }
};
template <>
struct std::hash<varnel::sampling::PerformanceLevel> {
    std::size_t operator()(const varnel::sampling::PerformanceLevel& l) const noexcept {
        return varnel::hashValues(l.index, l.name, l.logicalCPUCount);
    }
};
template <>
struct std::hash<varnel::sampling::CoreUsage> {
    std::size_t operator()(const varnel::sampling::CoreUsage& c) const noexcept {
        return varnel::hashValues(c.id, c.performanceLevel, c.usage);
    }
};
template <>
struct std::hash<varnel::sampling::LoadAverage> {
    std::size_t operator()(const varnel::sampling::LoadAverage& l) const noexcept {
        return varnel::hashValues(l.oneMinute, l.fiveMinutes, l.fifteenMinutes);
    }
};
