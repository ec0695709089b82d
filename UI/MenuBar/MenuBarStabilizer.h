#pragma once

#include <unordered_map>
#include "UI/MenuBar/StabilizerKey.h"
#include "UI/Values/BarPrecision.h"

namespace varnel {

/// The figures one status item picture last showed, and the rules that turn each new raw figure
/// into the figure to show. Under Steady (`BarPrecision::stable`) percentages are held until they
/// move 2 points (optionally smoothed first) and stepped values move only by whole steps; under
/// Exact figures pass through, rounded to the unit they are shown in. A NaN or infinite input
/// passes through every operation unchanged and is not stored. Rounding is to the nearest whole
/// number, halves away from zero.
///
/// A value record: its owner keeps it and lends it mutably to the picture builders, on the main
/// thread only. The stored figures survive a change of `precision`.
struct MenuBarStabilizer {
    explicit MenuBarStabilizer(BarPrecision precision_) : precision(precision_) {}

    BarPrecision precision;
    /// The figure last shown per key: a whole percent 0…100 for `percent`, a whole number of steps
    /// for `stepped`.
    std::unordered_map<StabilizerKey, double> shown;
    /// The running smoothed value per key (percent for `percent` keys).
    std::unordered_map<StabilizerKey, double> smoothed;

    /// Under Steady, the mean of `x` and the key's previous smoothed value (or `x` alone the first
    /// time), stored and answered; under Exact, or for a non-finite `x`, `x` unchanged, nothing
    /// stored.
    double smooth(double x, const StabilizerKey& key);

    /// The fraction to show for `fraction` (1 = 100 %): the percent clamped to 0…100, smoothed when
    /// asked, rounded; under Steady held at the shown whole percent until the unrounded percent is
    /// 2 points away from it, or rounds to 0 or 100 and differs from it. Answers shown / 100.
    double percent(double fraction, const StabilizerKey& key, bool smoothing);

    /// The value to show for `x` in whole steps of `step`: under Exact, or the first time, `x`
    /// rounded to a step; under Steady the shown step is kept until `x` / step is a whole step or
    /// more away from it. Answers step × the shown number of steps.
    double stepped(double x, const StabilizerKey& key, double step);
};

}  // namespace varnel
