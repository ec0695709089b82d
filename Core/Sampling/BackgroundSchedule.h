#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "Foundation/Clock.h"

namespace varnel {

/// The background (history-only) sampling choices and the wall-clock slot arithmetic that aligns
/// background reads to whole multiples of the interval since the Unix epoch, so every process
/// places a background sample of a given interval in the same slot. Stateless; all arithmetic is
/// in integer nanoseconds.
///
/// A non-positive interval never comes from the sampling configuration (it holds one of the
/// options, multiplied by a factor of at least 1); the operations that divide by the interval
/// treat one as `defaultInterval` rather than dividing by zero.
struct BackgroundSchedule {
    BackgroundSchedule() = delete;

    /// The intervals the user can choose, in seconds, in this order.
    static constexpr std::array<double, 5> intervalOptions{2, 5, 10, 30, 60};
    static constexpr double defaultIntervalSeconds = 5;
    static constexpr Duration defaultInterval = std::chrono::seconds(5);

    /// That many whole seconds when `seconds` is present and exactly one of intervalOptions;
    /// otherwise (absent or any other value, NaN included) defaultInterval.
    static Duration interval(std::optional<double> seconds) noexcept;

    /// How long after a slot's wall-clock start the background pass is placed: interval / 60,
    /// truncated to whole nanoseconds.
    static Duration offset(Duration interval) noexcept { return interval / 60; }
    /// The wake-up tolerance of a background plan: interval × 5 / 6, truncated.
    static Duration tolerance(Duration interval) noexcept { return interval * 5 / 6; }
    /// The baseline age allowed for background reads: max(5 s, 3 × interval).
    static Duration maxBaselineAge(Duration interval) noexcept;

    /// The number of the interval-long slot of wall-clock time that holds `date`:
    /// floor(time since the epoch / interval). Negative before 1970 (floor, not truncation).
    static std::int64_t slot(Date date, Duration interval) noexcept;

    /// Due when there is no last slot or the date's slot differs from it (also when the clock
    /// went back).
    static bool isDue(std::optional<std::int64_t> lastSlot, Date date, Duration interval) noexcept;

    /// The continuous instant at which the next background slot after `date` begins, a little
    /// late: `now` advanced by the time from `date` to the next slot boundary (a full interval
    /// when `date` lies on a boundary), rounded up to whole milliseconds, plus offset(interval).
    /// `date` and `now` must be read together; the wall clock only decides how far ahead the
    /// boundary lies.
    static ContinuousInstant nextWake(Date date, ContinuousInstant now, Duration interval) noexcept;
};

}  // namespace varnel
