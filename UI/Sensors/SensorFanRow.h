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

    /// Whether a fan turning at `speed` rpm counts as stopped: below 50 rpm.
    static constexpr bool isStopped(double speed) noexcept { return speed < stoppedBelowRPM; }
    /// Whether this fan has a speed and it is below 50 rpm.
    bool isStopped() const noexcept { return rpm.has_value() && isStopped(*rpm); }

    /// The gauge level, 0…1: the place of `rpm` between the limits; 0 when the speed is absent or
    /// stopped, a limit is absent, or the minimum is not below the maximum.
    double level() const noexcept;
    /// The place of `rpm` between the limits clamped to 0…1 (a stopped fan included); none when the
    /// speed or a limit is absent or the minimum is not below the maximum.
    std::optional<double> fractionOfRange() const noexcept;
    /// The whole percent of its range the fan shows: 0 when stopped, −1 when it shows none (speed
    /// absent, or no usable limits).
    std::int64_t shownPercent() const noexcept;

    /// Equal when shown the same: the same index and position, exactly the same limits, the same
    /// stopped state, the same whole rpm and the same whole percent of the range. `targetRPM` and
    /// `isManual` are not compared.
    friend bool operator==(const SensorFanRow& a, const SensorFanRow& b) noexcept;
};

}  // namespace varnel
