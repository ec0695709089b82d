#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Foundation/Clock.h"

namespace varnel {

/// What a calibration window gives: a ratio, nothing yet (pending), or nothing usable (invalid).
struct CalibrationRatio {
    enum class Kind : std::uint8_t { ratio, pending, invalid };

    Kind kind = Kind::pending;
    /// Counter power ÷ rail power; meaningful for `ratio` only.
    double value = 0;

    static constexpr CalibrationRatio pending() noexcept { return {Kind::pending, 0}; }
    static constexpr CalibrationRatio invalid() noexcept { return {Kind::invalid, 0}; }
    static constexpr CalibrationRatio of(double ratio) noexcept { return {Kind::ratio, ratio}; }

    friend bool operator==(const CalibrationRatio&, const CalibrationRatio&) = default;
};

/// One open measurement comparing the CPU energy counter with the power rail.
struct CalibrationWindow {
    /// Counter time at which the window begins.
    ContinuousInstant start{};
    /// Counter time up to which `joules` and `seconds` reach.
    ContinuousInstant end{};
    /// CPU energy counted in the window.
    double joules = 0;
    /// Counter time covered, in seconds.
    double seconds = 0;
    /// Power-rail readings in watts, each with the pass instant it was read at.
    std::vector<std::pair<ContinuousInstant, double>> samples;

    static constexpr double minimumSeconds = 10;
    static constexpr std::size_t minimumReadings = 3;

    /// Pending under 10 s of counter time or with 2 or fewer readings within [start, end]; invalid
    /// when the counter power is under `minimumPower` watts or the readings' mean is 0 or less;
    /// otherwise counter power ÷ mean rail power.
    CalibrationRatio ratio(double minimumPower) const;

    friend bool operator==(const CalibrationWindow&, const CalibrationWindow&) = default;
};

}  // namespace varnel
