#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Sensors/SensorFrequencyRow.h"

namespace varnel {

/// The CPU frequency and power figures of the sensors side.
struct CPUPerformance {
    /// One row per frequency reading.
    std::vector<SensorFrequencyRow> frequencies{};
    /// The CPU power in watts.
    std::optional<double> power{};
    /// The power comes not from the system's CPU energy counter but from another sensor, corrected
    /// to come close to it.
    bool powerIsEstimated = false;

    /// The power with one decimal in the current locale, U+202F, "W"; the missing dash when the
    /// power is absent or not finite.
    std::string powerText() const;
    /// Whether the power is estimated and present and finite.
    bool showsEstimate() const noexcept;
    /// The help text and spoken hint of an estimated power row: localised at first use and kept
    /// for the life of the process. Thread-safe.
    static const std::string& estimatedPowerHelp();

    /// The frequency rows compared by what they show (sameShownFrequencies), the power as numbers
    /// and the estimated flag exactly.
    friend bool operator==(const CPUPerformance& a, const CPUPerformance& b) noexcept;
};

}  // namespace varnel
