#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>
#include "UI/Charts/LongChart.h"
#include "UI/Values/HistoryRange.h"
#include "UI/Values/LongHistoryRange.h"

namespace varnel {

/// A two-way binding to a history card's selected short range (the module view model's
/// `selectedRange`): `get` reads it, `set` writes it. Main thread.
struct HistoryRangeBinding {
    std::function<HistoryRange()> get;
    std::function<void(HistoryRange)> set;
};

/// One segment of the range selector: a short or a long range, its label (verbatim, U+202F between
/// number and unit) and whether it is highlighted.
struct RangeSegment {
    std::variant<HistoryRange, LongHistoryRange> range;
    std::string label;
    bool highlighted = false;

    friend bool operator==(const RangeSegment&, const RangeSegment&) = default;
};

/// What the range selector offers and what a tap on a segment does, without a view: `selection` the
/// short range, `liveWindow` the live range's seconds, `longRange` the chart's long range (absent when
/// long ranges are not offered). Rebuilt on every redraw; main thread.
struct RangeSelection {
    HistoryRangeBinding selection;
    double liveWindow = 0;
    std::optional<LongChart::RangeBinding> longRange{};

    /// The live window offers a live segment: below 3600 s (NaN offers none).
    static bool offersLive(double liveWindow) noexcept;

    /// The segments in order: live (only when offered), "1 h", "24 h", then "7 d" and "30 d" when long
    /// ranges are offered. A short segment is highlighted when no long range is selected and it is the
    /// selection; a long one when it is the selected long range.
    std::vector<RangeSegment> segments() const;

    /// A tap on a short segment clears the long range (when offered) and then sets the selection, even
    /// to the range already selected; a tap on a long segment selects that long range and leaves the
    /// short selection alone.
    void tap(const std::variant<HistoryRange, LongHistoryRange>& range) const;
};

}  // namespace varnel
