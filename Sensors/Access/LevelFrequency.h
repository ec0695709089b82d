#pragma once

#include <optional>
#include <string>

#include "Sensors/Access/FrequencySummary.h"

namespace varnel {

/// The frequency of one processor cluster type.
struct LevelFrequency {
    /// The cluster type's one-letter name ("E", "P"); its identity in lists.
    std::string clusterType;
    std::optional<int> levelIndex;
    std::optional<std::string> levelName;
    FrequencySummary summary;
    /// The number of logical CPUs of the level; 0 when the system does not say.
    long logicalCPUs = 0;

    friend bool operator==(const LevelFrequency&, const LevelFrequency&) = default;
};

}  // namespace varnel
