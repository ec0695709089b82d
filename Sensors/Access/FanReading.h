#pragma once

#include <optional>

#include "Sensors/Access/FanPosition.h"

namespace varnel {

/// One fan in one pass; speeds in revolutions per minute.
struct FanReading {
    /// The fan's number, from 0; its identity in lists.
    int index = 0;
    std::optional<FanPosition> position;
    std::optional<double> rpm;
    std::optional<double> minimumRPM;
    std::optional<double> maximumRPM;
    /// The speed the fan is driven towards.
    std::optional<double> targetRPM;
    std::optional<FanMode> mode;

    /// Where the speed sits between the limits, 0…1: (rpm − min) ÷ (max − min), 0 below the
    /// minimum (or not a number), 1 above the maximum. nullopt unless rpm and both limits are
    /// present and the minimum is below the maximum.
    std::optional<double> fractionOfRange() const noexcept;

    friend bool operator==(const FanReading&, const FanReading&) = default;
};

}  // namespace varnel
