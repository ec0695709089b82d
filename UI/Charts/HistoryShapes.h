#pragma once

#include <cstdint>
#include <optional>
#include <vector>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/Geometry.h"

namespace varnel {

/// The vertical mapping of every history shape in its rectangle: v / upper (v × 2^52 when upper ≤
/// 2^−52), clamped to 0 … 1, measured up from the bottom edge, or down from the top edge when inverted.
struct HistoryScaleMapping {
    Rect rect;
    double upper = 1;
    bool inverted = false;

    double fraction(double v) const noexcept;
    double y(double v) const noexcept;
};

/// The widths of the columns of `count` slots across `width` points: slot width w = width / count,
/// column width c = min(max(w − max(w / 4, 0.75), 0.5), 6) and corner radius k = min(c / 2, 1.5).
struct ColumnMetrics {
    double slot = 0;
    double column = 0;
    double radius = 0;
    static ColumnMetrics of(double width, std::size_t count) noexcept;
};

/// Adds to `path` a closed rectangle whose two outer corners (the top ones, or the bottom ones when
/// `bottomCorners`) are circular arcs of `radius` (at most half a side); continuous corners are drawn
/// circular here.
void addOuterRoundedRect(CanvasPath& path, Rect rect, double radius, bool bottomCorners);

/// One layer of a history chart as a path: the line through its top values (`edge`), or one column
/// per slot (`columns`) from the bottom values (or the baseline) to the top values.
struct HistoryPartShape {
    enum class Part : std::uint8_t { edge, columns };

    const std::vector<double>& top;
    const std::vector<double>* bottom = nullptr;
    const std::vector<double>& positions;
    double upper = 1;
    bool inverted = false;
    Part part = Part::edge;
    /// Round the outer corners of columns taller than twice the radius.
    bool rounded = false;

    /// The edge: one piece per run of finite tops, an isolated value as a 3-point dash cut at the right
    /// edge; nothing when positions and tops differ in count. The columns: one per finite top (and
    /// bottom), at least 1 point high.
    CanvasPath path(Rect rect) const;
};

/// The marks from each slot's mean up to its larger maximum, at least half a point tall, in the column
/// width with rounded outer corners. Nothing unless `mean` and `maxima` have one equal, non-zero count.
struct HistoryPeakShape {
    const std::vector<double>& mean;
    const std::vector<double>& maxima;
    double upper = 1;
    bool inverted = false;

    CanvasPath path(Rect rect) const;
};

/// The chart's grid: the top and bottom lines on half points (y = 0.5 and H − 0.5), or the middle line
/// alone at round(H / 2) + 0.5, from the rectangle's left to its right edge.
struct GridShape {
    bool middleOnly = false;

    CanvasPath path(Rect rect) const;
};

}  // namespace varnel
