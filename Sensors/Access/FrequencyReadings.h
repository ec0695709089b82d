#pragma once

#include <optional>
#include <vector>

#include "Sensors/Access/FrequencySummary.h"
#include "Sensors/Access/LevelFrequency.h"

namespace varnel {

/// Processor frequencies by cluster type, and the graphics frequency.
struct FrequencyReadings {
    std::vector<LevelFrequency> cpu;
    std::optional<FrequencySummary> gpu;

    friend bool operator==(const FrequencyReadings&, const FrequencyReadings&) = default;
};

}  // namespace varnel
