#pragma once

#include <optional>

namespace varnel {

/// A unit's frequency over a pass: the residency-weighted frequency of its active time (hertz)
/// and the fraction of the time it was active (0…1). Either may be absent on its own.
struct FrequencySummary {
    std::optional<double> hertz;
    std::optional<double> activeFraction;

    friend bool operator==(const FrequencySummary&, const FrequencySummary&) = default;
};

}  // namespace varnel
