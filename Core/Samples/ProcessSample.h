#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/Hash.h"

namespace varnel::sampling {

/// One process's use over the process reader's window. A process new since the previous reading
/// has cpu, the disk rates and power 0.
struct ProcessUsage {
    std::int32_t id = 0;  ///< process id; its identity
    std::string name;
    double cpu = 0;            ///< CPU seconds per second: 1 is one core fully busy
    std::uint64_t memory = 0;  ///< physical footprint in bytes
    double diskReadRate = 0;   ///< bytes per second
    double diskWriteRate = 0;  ///< bytes per second
    double power = 0;          ///< watts

    friend bool operator==(const ProcessUsage&, const ProcessUsage&) = default;
};

/// The top-process lists.
struct ProcessSample {
    Date timestamp{};
    std::vector<ProcessUsage> topByCPU;     ///< highest cpu first
    std::vector<ProcessUsage> topByMemory;  ///< by memory
    std::vector<ProcessUsage> topByDisk;    ///< by read + write rate
    std::vector<ProcessUsage> topByEnergy;  ///< by power
    /// Processes whose use was unreadable (typically another user's); they are in no list.
    std::int64_t inaccessibleCount = 0;

    friend bool operator==(const ProcessSample&, const ProcessSample&) = default;
};

/// One row of the per-process network traffic: the processes of one name taken together.
struct NetworkProcessUsage {
    std::int32_t id = 0;  ///< the row's process that moved the most bytes; its identity
    std::string name;     ///< empty for a process without a name
    double inRate = 0;    ///< bytes received per second over the window
    double outRate = 0;   ///< bytes sent per second
    std::int64_t processCount = 0;

    friend bool operator==(const NetworkProcessUsage&, const NetworkProcessUsage&) = default;
};

/// One reading of the per-process network traffic.
struct NetworkProcessSample {
    Date timestamp{};
    std::vector<NetworkProcessUsage> top;  ///< busiest first, at most the reader's row limit
    double attributedInRate = 0;           ///< all processes together, not only the top rows
    double attributedOutRate = 0;
    /// The machine's total rates from its interface counters over the same window; the reader
    /// leaves them absent and the sampling pass fills them when it has such totals.
    std::optional<double> totalInRate;
    std::optional<double> totalOutRate;

    friend bool operator==(const NetworkProcessSample&, const NetworkProcessSample&) = default;
};

}  // namespace varnel::sampling

template <>
struct std::hash<varnel::sampling::ProcessUsage> {
    std::size_t operator()(const varnel::sampling::ProcessUsage& p) const noexcept {
        return varnel::hashValues(p.id, p.name, p.cpu, p.memory, p.diskReadRate, p.diskWriteRate, p.power);
    }
};
template <>
struct std::hash<varnel::sampling::NetworkProcessUsage> {
    std::size_t operator()(const varnel::sampling::NetworkProcessUsage& p) const noexcept {
        return varnel::hashValues(p.id, p.name, p.inRate, p.outRate, p.processCount);
    }
};
