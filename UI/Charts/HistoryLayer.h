#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Charts/IndexRange.h"
#include "UI/Charts/SlotGrid.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// One series of a history chart placed on a horizontal axis from 0 (left edge, oldest) to 1 (right
/// edge, newest). NaN in `values` or `maxima` marks a gap: it never enters a slot, a sum or a scale.
///
/// After placement `values`, `positions` and `times` have one entry per placed sample, oldest first,
/// and `maxima` the same count or none. After alignment (`aligned`) `values` and `positions` have
/// `columns` entries, `maxima` `columns` or none, and `times` `columns` or none. Plain value; every
/// function is a pure computation over at most a few hundred samples.
struct HistoryLayer {
    /// How a layer is meant to be drawn.
    enum class Style : std::uint8_t { area, line, bars };

    /// The top values of a layer as stacked with the layers below it, and the stack's bottom (none
    /// for a line, or for the lowest area or bars layer).
    struct Stack {
        std::vector<double> top;
        std::optional<std::vector<double>> bottom;
        friend bool operator==(const Stack&, const Stack&) = default;
    };

    std::vector<double> values;
    std::vector<double> positions;
    std::vector<Date> times{};
    AdaptiveColor color{};
    Style style = Style::line;
    /// 0 for a placed layer; the number of slots once aligned.
    std::size_t columns = 0;
    /// The slot layout the layer was placed with; none without a window, or on a span without a count.
    std::optional<SlotGrid> grid{};
    /// Whether the right edge stands for the latest sample (a window placement).
    bool endsNow = true;
    std::vector<double> maxima{};

    /// The most slots a chart has.
    static constexpr std::size_t maximumSlots = 240;

    /// Places `series` in a window of `windowSeconds` ending at its last sample: every sample at most
    /// that old, at 1 − age / window, with a grid of `slots` slots (by default the window's own count,
    /// `defaultSlots`; below 2 gives 1). Without a usable window (none, 0, negative or NaN), every
    /// sample is placed evenly: sample i of N at 1 − (N − 1 − i) / max(n − 1, 1), n = `slots` or N,
    /// and no grid.
    static HistoryLayer placed(const ChartSeries& series, std::optional<double> windowSeconds,
                               std::optional<int> slots, AdaptiveColor color, Style style);

    /// Places `series` on the span [lower, upper] of dates: every sample within it (bounds included)
    /// at (time − lower) / duration. A grid (count `slots`, step 1 / (slots − 1)) only when a count
    /// above 1 is given and the span has a positive duration; an empty span gives an empty layer.
    /// `endsNow` is false.
    static HistoryLayer placedOnSpan(const ChartSeries& series, Date lower, Date upper,
                                     std::optional<int> slots, AdaptiveColor color, Style style);

    /// The slot count of a window placement without a given count: 60 for an hour, 96 for a day, 84
    /// for seven days, 90 for thirty days, 60 for any other window.
    static int defaultSlots(double windowSeconds) noexcept;

    /// Both lists of one chart resampled onto one common grid of at most 240 slots, each list in its
    /// order. The grid is that of the first layer (layers before mirrored ones) that has one, else it
    /// comes from the median spacing of the reference layer (the one with the most positions). Lists
    /// whose reference has no values come back unchanged.
    struct Aligned {
        std::vector<HistoryLayer> layers;
        std::vector<HistoryLayer> mirrored;
    };
    static Aligned aligned(std::vector<HistoryLayer> layers, std::vector<HistoryLayer> mirrored);

    /// This layer in `slots` slots of width `step` whose centres are `centers` and end times `times`
    /// (possibly empty): walking from the newest sample, each takes a slot of its own, at least one
    /// left of the newer one, and longer spacings leave NaN slots between them.
    HistoryLayer resampled(std::size_t slots, const std::vector<double>& centers,
                           const std::vector<Date>& times, double step) const;

    /// The upper median of the spacings above 1e-9 between consecutive positions; none when there is
    /// no such spacing. Selects on one scratch copy.
    static std::optional<double> medianStep(const std::vector<double>& positions);

    /// One stack per layer, all right-aligned to the longest: a line keeps its own values; area and
    /// bars layers add up in order, and a NaN below makes every top above it NaN at that index.
    static std::vector<Stack> stacks(const std::vector<HistoryLayer>& layers);

    /// The positions of the layer with the most positions (the first of equals); empty for none. The
    /// reference lives as long as `layers`.
    static const std::vector<double>& widestPositions(const std::vector<HistoryLayer>& layers);

    /// The maximal ranges of indices where `top` (and `bottom`, when given) is finite, ascending.
    static std::vector<IndexRange> finiteRuns(const std::vector<double>& top,
                                              const std::vector<double>* bottom = nullptr);

    /// The style mapping of one list of a chart: area becomes bars, and a list of exactly one line
    /// becomes bars, so lines are drawn only beside other layers.
    static std::vector<HistoryLayer> asColumns(std::vector<HistoryLayer> layers);

    /// A copy with `delta` added to every value and maximum.
    HistoryLayer shifted(double delta) const;

    /// Whether some index has a finite value and a finite maximum clearly above it.
    bool hasPeaks() const noexcept;

    friend bool operator==(const HistoryLayer&, const HistoryLayer&) = default;
};

/// The reference layer of a list: the first with the most values (a later one replaces it only with
/// strictly more). Layers are right-aligned to it. Null for an empty list.
const HistoryLayer* referenceLayer(const std::vector<HistoryLayer>& layers) noexcept;

}  // namespace varnel
