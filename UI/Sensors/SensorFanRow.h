#pragma once

#include <cstdint>
#include <optional>
#include "UI/Sensors/SensorFanPosition.h"

namespace varnel {

/// One fan: its speed and limits in revolutions per minute. Identified by `index` (from 0).
struct SensorFanRow {
    std::int64_t index = 0;
    std::optional<SensorFanPosition> position{};
    std::optional<double> rpm{};
    std::optional<double> minimumRPM{};
    std::optional<double> maximumRPM{};
    std::optional<double> targetRPM{};
    /// Whether the fan is under manual (forced) control; none when the fan reports no mode.
    std::optional<bool> isManual{};

    std::int64_t id() const noexcept { return index; }

    /// Below this speed a fan counts as stopped (shown at 0 % of its range).
    static constexpr double stoppedBelowRPM = 50;

    /// Equal when shown the same: the same index and position, exactly the same limits, the same
    /// stopped state, the same whole rpm and the same whole percent of the range. `targetRPM` and
    /// `isManual` are not compared.
    friend bool operator==(const SensorFanRow& a, const SensorFanRow& b) noexcept;
};

}  // namespace varnel
