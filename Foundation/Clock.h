#pragma once

#include <chrono>
#include <cstdint>

namespace varnel {

/// A wall-clock date: timestamps, day files and the alignment of background slots.
/// Nanoseconds since 1970-01-01 00:00:00 UTC (libstdc++'s system_clock resolution).
using Date = std::chrono::system_clock::time_point;

/// Every duration of the sampling side: signed integer nanoseconds.
using Duration = std::chrono::nanoseconds;

/// The continuous clock: CLOCK_BOOTTIME, which keeps counting while the machine is suspended.
/// Scheduling, deadlines and baseline ages use it. Never use std::chrono::steady_clock for
/// scheduling: it is CLOCK_MONOTONIC and stops during suspend, so a deadline that passed
/// during sleep would not be seen as due on resume.
struct ContinuousClock {
    using rep = std::int64_t;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ContinuousClock>;
    static constexpr bool is_steady = true;

    /// The current continuous instant; thread-safe.
    static time_point now() noexcept;
};

/// A monotonic instant of the continuous clock: nanoseconds since boot.
using ContinuousInstant = ContinuousClock::time_point;

/// Seconds of a duration as a double (whole seconds plus the remainder, so large durations
/// keep their sub-second part).
constexpr double seconds(Duration d) noexcept {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    return static_cast<double>(whole.count()) + static_cast<double>((d - whole).count()) / 1e9;
}

/// Seconds since the Unix epoch of a date, as a double.
constexpr double secondsSinceEpoch(Date date) noexcept {
    return seconds(std::chrono::duration_cast<Duration>(date.time_since_epoch()));
}

}  // namespace varnel
