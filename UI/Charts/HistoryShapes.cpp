/*
 * Turns history values into `CanvasPath`s laid out inside a rectangle. `HistoryScaleMapping` maps
 * each value to a y. `ColumnMetrics` splits the width into equal slots and sets each column's
 * width and corner radius. `HistoryPartShape`, `HistoryPeakShape` and `GridShape` build a new path
 * on each `path` call. The two history shapes hold references to vectors, which must outlive them.
 * Columns and peak marks share `addOuterRoundedRect` for their rounded outer ends.
 */
#include "UI/Charts/HistoryShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include "UI/Charts/HistoryLayer.h"

namespace varnel {

namespace {

// When `upper` is at or below this, the code multiplies by 2^52 instead of dividing by `upper`,
// which stands in for an upper of 2^−52.
constexpr double tiny = 0x1p-52;
constexpr double pi = std::numbers::pi;

}  // namespace

double HistoryScaleMapping::fraction(double v) const noexcept {
    const double r = upper <= tiny ? v * 0x1p52 : v / upper;
    // Comparisons with NaN are false, so NaN falls to 0 here along with negatives and zero.
    if (!(r > 0)) return 0;  // negative or NaN
    return std::min(r, 1.0);
}

double HistoryScaleMapping::y(double v) const noexcept {
    const double r = fraction(v);
    // With rect y = 0, height 100 and upper 10, the value 2.5 gives r = 0.25. That puts it at y =
    // 75 when upright, or y = 25 when inverted.
    return inverted ? rect.y + r * rect.height : rect.maxY() - r * rect.height;
}

ColumnMetrics ColumnMetrics::of(double width, std::size_t count) noexcept {
    if (count == 0) return {};
    const double w = width / static_cast<double>(count);
    // For width 120 and count 60, w = 2 and the gap is max(0.5, 0.75) = 0.75, so c = 1.25 and k =
    // 0.625. For width 600 and count 20, w = 30 and 22.5 is capped at 6, giving k = 1.5.
    const double c = std::min(std::max(w - std::max(w * 0.25, 0.75), 0.5), 6.0);
    return {w, c, std::min(c / 2, 1.5)};
}

void addOuterRoundedRect(CanvasPath& path, Rect rect, double radius, bool bottomCorners) {
    const double k = std::min({radius, rect.width / 2, rect.height / 2});
    // A zero, negative or NaN radius draws a plain rectangle.
    if (!(k > 0)) {
        path.addRect(rect);
        return;
    }
    const double x = rect.x;
    const double y = rect.y;
    const double maxX = rect.maxX();
    const double maxY = rect.maxY();
    // The straight side opposite the rounded corners is drawn first, and `close` adds the
    // remaining left side.
    if (bottomCorners) {
        path.moveTo({x, y});
        path.lineTo({maxX, y});
        path.addArc({maxX - k, maxY - k}, k, 0, pi / 2, ArcDirection::clockwise);
        path.addArc({x + k, maxY - k}, k, pi / 2, pi, ArcDirection::clockwise);
    } else {
        path.moveTo({x, maxY});
        path.addArc({x + k, y + k}, k, pi, 1.5 * pi, ArcDirection::clockwise);
        path.addArc({maxX - k, y + k}, k, 1.5 * pi, 2 * pi, ArcDirection::clockwise);
        path.lineTo({maxX, maxY});
    }
    path.close();
}

CanvasPath HistoryPartShape::path(Rect rect) const {
    CanvasPath path;
    const HistoryScaleMapping map{rect, upper, inverted};
    if (part == Part::edge) {
        // The edge needs one position per top value.
        if (positions.size() != top.size()) return path;
        auto x = [&](std::size_t i) { return rect.x + positions[i] * rect.width; };
        for (const IndexRange& run : HistoryLayer::finiteRuns(top)) {
            const auto s = static_cast<std::size_t>(run.lower);
            const double y = map.y(top[s]);
            // An isolated finite value becomes a 3-point horizontal dash around its x. Only the
            // dash's right end is clamped to the rectangle.
            if (run.length() == 1) {
                path.moveTo({x(s) - 1.5, y});
                path.lineTo({std::min(rect.maxX(), x(s) + 1.5), y});
                continue;
            }
            path.moveTo({x(s), y});
            for (auto i = s + 1; i < static_cast<std::size_t>(run.upper); ++i)
                path.lineTo({x(i), map.y(top[i])});
        }
        return path;
    }

    // Columns ignore `positions` and are placed at the centres of equal slots.
    const std::size_t n = top.size();
    if (n == 0) return path;
    const ColumnMetrics m = ColumnMetrics::of(rect.width, n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(top[i])) continue;
        // When bottoms are given, a slot is skipped if its bottom is missing or not finite.
        // Without bottoms, columns rise from the y of 0.
        if (bottom && (i >= bottom->size() || !std::isfinite((*bottom)[i]))) continue;
        const double base = bottom ? map.y((*bottom)[i]) : map.y(0);
        const double tip = map.y(top[i]);
        const double h = std::max(std::abs(tip - base), 1.0);
        const double left = rect.x + m.slot * (static_cast<double>(i) + 0.5) - m.column / 2;
        // The minimum 1-point height grows away from the base. When upright and tip = base = 80,
        // the column spans 79 to 80. When inverted, the span starts at the smaller y.
        const double spanTop = inverted ? std::min(tip, base) : std::max(tip, base) - h;
        const Rect column{left, spanTop, m.column, h};
        // The rounded corners are the outer ones: the bottom corners when inverted, because those
        // columns hang down.
        if (rounded && h > 2 * m.radius) {
            addOuterRoundedRect(path, column, m.radius, inverted);
        } else {
            path.addRect(column);
        }
    }
    return path;
}

CanvasPath HistoryPeakShape::path(Rect rect) const {
    CanvasPath path;
    if (mean.empty() || mean.size() != maxima.size()) return path;
    const HistoryScaleMapping map{rect, upper, inverted};
    const ColumnMetrics m = ColumnMetrics::of(rect.width, mean.size());
    for (std::size_t i = 0; i < mean.size(); ++i) {
        // Only slots whose finite maximum lies strictly above a finite mean get a mark.
        if (!std::isfinite(mean[i]) || !std::isfinite(maxima[i]) || !(mean[i] < maxima[i])) continue;
        const double y1 = map.y(mean[i]);
        const double y2 = map.y(maxima[i]);
        // Marks under half a point high are skipped rather than enlarged.
        if (std::abs(y2 - y1) < 0.5) continue;
        const double left = rect.x + m.slot * (static_cast<double>(i) + 0.5) - m.column / 2;
        const Rect mark{left, std::min(y1, y2), m.column, std::abs(y2 - y1)};
        addOuterRoundedRect(path, mark, m.radius, inverted);
    }
    return path;
}

CanvasPath GridShape::path(Rect rect) const {
    CanvasPath path;
    auto line = [&](double y) {
        path.moveTo({rect.x, rect.y + y});
        path.lineTo({rect.maxX(), rect.y + y});
    };
    if (middleOnly) {
        // For H = 41, round(20.5) gives 21, so the line sits at y + 21.5.
        line(std::round(rect.height / 2) + 0.5);
    } else {
        line(0.5);
        line(rect.height - 0.5);
    }
    return path;
}

}  // namespace varnel
