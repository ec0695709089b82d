#pragma once

#include <cstdint>
#include <optional>

#include "Foundation/Clock.h"

namespace varnel {

/// Turns the energy amounts of one energy channel (joules since the previous amount) into a
/// power figure in watts, and remembers the last plausible figure with the instant it was
/// obtained. Instants are of the continuous clock; spans are compared in integer nanoseconds.
/// A plain value, used on the sampling thread.
struct EnergyMeter {
    enum class Cadence : std::uint8_t {
        /// Every amount covers the time since the previous amount; 0 J gives 0 W.
        continuous,
        /// The counter is published in batches: 0 J is ignored and the next non-zero amount
        /// covers the whole time since the last non-zero one.
        batched,
    };

    /// A power figure above this is implausible.
    static constexpr double maximumWatts = 500;

    Cadence cadence;
    /// Where the current energy window began.
    std::optional<ContinuousInstant> windowStart;
    /// The last plausible power figure, watts.
    std::optional<double> lastPower;
    /// When `lastPower` was obtained; present exactly when `lastPower` is.
    std::optional<ContinuousInstant> lastPowerInstant;
    /// When the previous energy amount was handed to the meter.
    std::optional<ContinuousInstant> previousReading;

    explicit EnergyMeter(Cadence meterCadence) noexcept : cadence(meterCadence) {}

    /// Starts over at `now`: a continuous meter opens its window at `now`, a batched one has none
    /// until its next non-zero amount; the last figure is forgotten.
    void reset(ContinuousInstant now) noexcept;

    /// Hands the meter an energy amount with its counter interval in seconds where known. A
    /// trusted interval (above 0.001 s and at most 2 s longer than the clock time since the
    /// previous amount) gives the power directly; otherwise the meter's own window is used.
    /// Absent joules change only the reading instant; invalid joules (negative, not finite) start
    /// the window over and wipe the figure.
    void add(std::optional<double> joules, std::optional<double> intervalSeconds,
             ContinuousInstant now) noexcept;

    /// Hands the meter an energy amount without an interval: the power is the amount over the
    /// meter's window.
    void add(std::optional<double> joules, ContinuousInstant now) noexcept;

    /// The last figure when it was obtained at most `maximumAge` before `now`; nullopt otherwise.
    std::optional<double> power(ContinuousInstant now, Duration maximumAge) const noexcept;

    /// Keeps `watts` as the last figure at `now` when it is plausible (finite, 0…500 W); an
    /// implausible figure wipes the last one.
    void record(ContinuousInstant now, double watts) noexcept;

    friend bool operator==(const EnergyMeter&, const EnergyMeter&) = default;

private:
    void applyWindowRule(std::optional<double> joules, ContinuousInstant now) noexcept;
};

}  // namespace varnel
