#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include "UI/MenuBar/StabilizerKey.h"
#include "UI/Values/BarPrecision.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

/// The figures one status item picture last showed, and the rules that turn each new raw figure
/// into the figure to show. Under Steady (`BarPrecision::stable`) percentages are held until they
/// move 2 points (optionally smoothed first), stepped values move only by whole steps, rates are
/// smoothed (letting confirmed jumps through at once) and held within a quarter of the shown rate;
/// under Exact figures pass through, rounded to the unit they are shown in. A NaN or infinite input
/// passes through every numeric operation unchanged and is not stored. Rounding is to the nearest
/// whole number, halves away from zero. Formatted texts are cached per key with the figure they
/// were made from, so an unchanged figure is not formatted again.
///
/// A value record: its owner keeps it and lends it mutably to the picture builders, on the main
/// thread only. The stored figures survive a change of `precision`.
class MenuBarStabilizer {
public:
    /// A cached text and the figure it was formatted from.
    struct ShownText {
        VNFormat::Figure figure;
        std::string text;
    };

    explicit MenuBarStabilizer(BarPrecision precision_) : precision(precision_) {}

    BarPrecision precision;
    /// The figure last shown per key: a whole percent 0…100 for `percent`, a whole number of steps
    /// for `stepped`, bytes per second for `rate`.
    std::unordered_map<StabilizerKey, double> shown;
    /// The running smoothed value per key (percent for `percent` keys, bytes per second for `rate`).
    std::unordered_map<StabilizerKey, double> smoothed;
    /// A raw value that jumped away from the smoothed value and waits for confirmation.
    std::unordered_map<StabilizerKey, double> jumps;
    /// Boolean states the builders keep between builds (the network activity).
    std::unordered_map<StabilizerKey, bool> flags;
    /// The last formatted text per key.
    std::unordered_map<StabilizerKey, ShownText> texts;
    /// The locale generation (`LocaleSource::generation`) `texts` was filled for; 0 before any.
    std::uint64_t textsLocale = 0;

    /// Under Steady, the mean of `x` and the key's previous smoothed value (or `x` alone the first
    /// time), stored and answered; under Exact, or for a non-finite `x`, `x` unchanged, nothing
    /// stored.
    double smooth(double x, const StabilizerKey& key);

    /// `smooth`, except that a value outside a factor of two of the smoothed one is a jump: shown
    /// at once and remembered; a second reading within a factor of two of the remembered jump
    /// confirms it and restarts the smoothing from there, a reading back near the smoothed value
    /// forgets it. Under Exact, or without a smoothed value yet, plain `smooth`.
    double smoothedWithJumps(double x, const StabilizerKey& key);

    /// The fraction to show for `fraction` (1 = 100 %): the percent clamped to 0…100, smoothed when
    /// asked, rounded; under Steady held at the shown whole percent until the unrounded percent is
    /// 2 points away from it, or rounds to 0 or 100 and differs from it. Answers shown / 100.
    double percent(double fraction, const StabilizerKey& key, bool smoothing);

    /// The value to show for `x` in whole steps of `step`: under Exact, or the first time, `x`
    /// rounded to a step; under Steady the shown step is kept until `x` / step is a whole step or
    /// more away from it. Answers step × the shown number of steps. An entry made with another
    /// step than `step` (a key whose step follows the precision) counts as absent.
    double stepped(double x, const StabilizerKey& key, double step);

    /// The rate to show for `bytesPerSecond`. Exact (or non-finite): unchanged, even when negative.
    /// Steady: clamped at 0 and smoothed with jumps; a shown 0 stays until 1500 B/s, a shown rate
    /// is held while within 25 % either way, and a new rate below 1000 B/s shows as 0.
    double rate(double bytesPerSecond, const StabilizerKey& key);

    /// The text of `figure`: "—" for a missing figure (the cache untouched), the cached text when
    /// the key's cached figure equals `figure`, else `VNFormat::text` in the current locale,
    /// cached under the key.
    std::string text(const VNFormat::Figure& figure, const StabilizerKey& key);

    /// Empties `texts` when `generation` is not the one they were made for, and records it. The
    /// snapshot build calls it with the current locale generation before any part is built.
    void followLocale(std::uint64_t generation);

private:
    /// The step each `stepped` entry of `shown` was made with.
    std::unordered_map<StabilizerKey, double> shownSteps_;
};

}  // namespace varnel
