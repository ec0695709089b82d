#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sensors/Access/ChipIdentity.h"
#include "Sensors/Access/DeviceTreeSource.h"
#include "Sensors/Access/FrequencyTable.h"
#include "Sensors/Access/PerformanceLevelInfo.h"
#include "Sensors/Access/SystemValueSource.h"

namespace varnel {

/// The named system text `name`: the value's bytes before the first zero byte, decoded as UTF-8
/// with invalid sequences replaced by U+FFFD. Nullopt when the size query fails or reports a
/// size outside 1…4095 bytes, when the read fails, or when the text is empty.
std::optional<std::string> readSysctlText(SystemValueSource& source, std::string_view name);

/// The named system integer `name`: a signed 32-bit value in native order, widened. Nullopt when
/// the read fails or reports any size but exactly 4 bytes.
std::optional<long> readSysctlInteger(SystemValueSource& source, std::string_view name);

/// Which machine the sensors run on: the chip, the CPU performance levels, the CPU cores per
/// cluster type, the per-level frequency tables, the GPU performance-state count and the model
/// identifier. A plain value; substitute back ends build it from its six fields.
struct HardwareDescription {
    ChipIdentity chip;
    /// In index order.
    std::vector<PerformanceLevelInfo> levels;
    /// Cluster-type letter → number of CPU nodes of that type.
    std::map<std::string, int> coresByClusterType;
    /// The voltage-state tables of the power manager node, in ascending byte order of their
    /// property names.
    std::vector<FrequencyTable> frequencyTables;
    /// The number of GPU performance states (1…64), when known.
    std::optional<int> gpuStateCount;
    /// The model identifier ("Mac17,6"), when known.
    std::optional<std::string> modelIdentifier;

    /// Reads everything now from the two sources; never fails: what cannot be read stays empty or
    /// nullopt. Keeps nothing between calls; any thread (the sources' own rules apply).
    static HardwareDescription current(SystemValueSource& systemValues, DeviceTreeSource& deviceTree);

    /// The performance level of the cluster type `clusterType`: the one level whose logical CPU
    /// count equals the cluster type's core count. Nullopt when the cluster type is unknown,
    /// another cluster type has the same core count, or not exactly one level matches.
    std::optional<PerformanceLevelInfo> level(std::string_view clusterType) const;

    friend bool operator==(const HardwareDescription&, const HardwareDescription&) = default;
};

}  // namespace varnel
