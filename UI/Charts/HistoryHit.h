#pragma once

#include <optional>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Charts/HistoryLayer.h"
#include "UI/Charts/IndexRange.h"

namespace varnel {

/// What the pointer hits in a history chart's plot: a slot of the reference layer, or a whole step range.
struct HistoryHit {
    /// The slot index in the reference layer (the first slot of a step range).
    int index = 0;
    /// Where the marker stands: the centre of the slot or of the range, in plot points.
    double x = 0;
    /// Nothing was measured here: the read-out says so.
    bool isGap = false;
    /// The time of a gap hit (ordinary hits read theirs from the layer).
    std::optional<Date> time;
    /// The slots the highlight spans: 1, or the length of a step range.
    int columns = 1;

    friend bool operator==(const HistoryHit&, const HistoryHit&) = default;

    /// The hit at `x` in a plot `width` wide over aligned `layers` (upright, then mirrored). None when
    /// there are no layers or values, the width is not positive, x lies outside the plot or left of the
    /// first measured slot, or at an empty slot of a chart that does not end now. Inside a range of
    /// `steps` spanning two slots or more whose first slot holds a value, the whole range is hit.
    static std::optional<HistoryHit> locate(const std::vector<HistoryLayer>& layers,
                                            const std::vector<IndexRange>& steps, double x, double width);

    /// Whether `index` is not negative and some layer has a finite value at it (counted from the
    /// start of each layer's values).
    static bool hasValue(int index, const std::vector<HistoryLayer>& layers) noexcept;
};

}  // namespace varnel
