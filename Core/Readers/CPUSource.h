#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Core/Readers/CPUTicks.h"
#include "Core/Readers/CPUTopology.h"
#include "Core/Samples/CPUSample.h"
#include "Foundation/Clock.h"

namespace varnel {

/// Where the CPU reader gets the system's raw figures. Implementations never fail loudly: what
/// they cannot read they report as absent or empty. Used on the sampling thread only.
class CPUSource {
public:
    virtual ~CPUSource() = default;

    /// Reads the cumulative ticks of the whole machine; nullopt when they could not be read.
    /// When `cores` is given, it receives the ticks of every online CPU in the kernel's order,
    /// reusing its storage, or is left empty when the per-CPU ticks could not be read.
    virtual std::optional<CPUTicks> readTicks(std::vector<CoreTicks>* cores) = 0;

    /// The 1, 5 and 15 minute load averages; nullopt when not all three could be read.
    virtual std::optional<sampling::LoadAverage> readLoadAverage() = 0;

    /// The date of the last boot: the kernel's record of it, or else now minus the time since boot.
    virtual Date bootTime() = 0;

    /// Fills `ids` with the numbers of the online CPUs, ascending; false when unreadable.
    virtual bool readOnlineCPUs(std::vector<std::int64_t>& ids) = 0;

    /// Fills `records` (cleared first) with what the system tells about the kinds of the CPUs `ids`.
    virtual void readCPUKinds(std::span<const std::int64_t> ids, CPUKindRecords& records) = 0;
};

}  // namespace varnel
