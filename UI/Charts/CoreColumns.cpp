#include "UI/Charts/CoreColumns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include "UI/Values/VNColor.h"

namespace varnel {

double CoreColumnsShape::fillHeight(double usage, double height) noexcept {
    if (!(usage > 0)) return 0;  // negative, zero or NaN
    return height * std::min(usage, 1.0);
}

void CoreColumnsShape::appendColumns(CanvasPath& path, Rect rect) const {
    const double radius = columnWidth / 2;
    forEachColumn([&](std::size_t i, double x) {
        if (level && (cores[i].level != *level || !(fillHeight(cores[i].usage, rect.height) > 0))) return;
        path.addRoundedRect({rect.x + x, rect.y, columnWidth, rect.height}, radius, radius);
    });
}

void CoreColumnsShape::appendFillRects(CanvasPath& path, Rect rect) const {
    forEachFill(rect.height, [&](double x, double f) {
        path.addRect({rect.x + x, rect.y + rect.height - f, columnWidth, f});
    });
}

namespace {

// Appends the part of a column (x, top, width, height) with round ends of radius width / 2 that lies
// at or below y = `cut`, as a closed subpath: flat on top at the cut, round where the column is.
// The column must be at least as tall as it is wide.
void appendColumnBelow(CanvasPath& path, double x, double top, double width, double height, double cut) {
    constexpr double pi = std::numbers::pi;
    const double r = width / 2;
    const double cx = x + r;
    const Point upper{cx, top + r};           // the centre of the top end
    const Point lower{cx, top + height - r};  // the centre of the bottom end
    if (cut <= top) {
        path.addRoundedRect({x, top, width, height}, r, r);
        return;
    }
    if (cut >= lower.y) {
        // Within the bottom end: the arc below the chord at the cut.
        const double a = std::asin(std::min(1.0, (cut - lower.y) / r));
        path.moveTo({cx + r * std::cos(a), cut});
        path.addArc(lower, r, a, pi - a, ArcDirection::clockwise);
        path.close();
        return;
    }
    if (cut >= upper.y) {
        path.moveTo({x, cut});
        path.lineTo({x + width, cut});
        path.addArc(lower, r, 0, pi, ArcDirection::clockwise);
        path.close();
        return;
    }
    // Within the top end: the chord at the cut, the rest of the top end's arc on either side.
    const double a = std::asin(std::min(1.0, (upper.y - cut) / r));
    path.moveTo({cx - r * std::cos(a), cut});
    path.lineTo({cx + r * std::cos(a), cut});
    path.addArc(upper, r, 2 * pi - a, 2 * pi, ArcDirection::clockwise);
    path.addArc(lower, r, 0, pi, ArcDirection::clockwise);
    path.addArc(upper, r, pi, pi + a, ArcDirection::clockwise);
    path.close();
}

}  // namespace

void CoreColumnsShape::appendFills(CanvasPath& path, Rect rect) const {
    forEachFill(rect.height, [&](double x, double f) {
        appendColumnBelow(path, rect.x + x, rect.y, columnWidth, rect.height, rect.y + rect.height - f);
    });
}

void CoreColumnsShape::fill(Canvas& canvas, Rect rect, CanvasPath& scratch) const {
    scratch.clear();
    if (level && rect.height >= columnWidth && columnWidth > 0) {
        // The fills as shapes of their own: a clip to the columns would cost the canvas a mask.
        appendFills(scratch, rect);
        if (!scratch.isEmpty()) canvas.fillPath(scratch);
        return;
    }
    appendColumns(scratch, rect);
    if (scratch.isEmpty()) return;
    if (!level) {
        canvas.fillPath(scratch);
        return;
    }
    // Each fill rectangle meets only its own column, so clipping to the union of the level's columns
    // is the intersection core by core.
    canvas.save();
    canvas.clip(scratch);
    scratch.clear();
    appendFillRects(scratch, rect);
    canvas.fillPath(scratch);
    canvas.restore();
}

double CoreColumns::width(std::span<const CoreLoad> cores, double columnWidth, double spacing) {
    const std::size_t n = cores.size();
    if (n == 0) return 0;
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j)
            seen = cores[j].level == cores[i].level;
        if (!seen) ++k;
    }
    return static_cast<double>(n) * columnWidth + spacing * static_cast<double>(n - 1) +
           columnWidth * static_cast<double>(k - 1);
}

void CoreColumns::distinctLevels(std::span<const CoreLoad> cores, std::vector<std::int64_t>& levels) {
    levels.clear();
    for (const CoreLoad& core : cores) {
        if (std::find(levels.begin(), levels.end(), core.level) == levels.end()) levels.push_back(core.level);
    }
    std::sort(levels.begin(), levels.end());
}

namespace {
// Reused across redraws of the main thread, so a warm redraw allocates nothing.
thread_local CanvasPath scratch;
}  // namespace

void CoreColumns::draw(Canvas& canvas, Rect rect, AppearanceVariant appearance) const {
    drawTracks(canvas, rect, appearance);
    drawFills(canvas, rect, appearance);
}

void CoreColumns::drawTracks(Canvas& canvas, Rect rect, AppearanceVariant appearance) const {
    canvas.save();
    CoreColumnsShape shape{cores, std::nullopt, columnWidth, spacing};
    canvas.setFillColor(VNColor::track.resolve(appearance));
    shape.fill(canvas, rect, scratch);
    canvas.restore();
}

void CoreColumns::drawFills(Canvas& canvas, Rect rect, AppearanceVariant appearance) const {
    thread_local std::vector<std::int64_t> levels;
    canvas.save();
    CoreColumnsShape shape{cores, std::nullopt, columnWidth, spacing};
    distinctLevels(cores, levels);
    for (const std::int64_t level : levels) {
        const int clamped = static_cast<int>(std::clamp<std::int64_t>(level, std::numeric_limits<int>::min(),
                                                                      std::numeric_limits<int>::max()));
        const AdaptiveColor fill = color != nullptr ? color(clamped) : VNColor::coreLevel(clamped);
        canvas.setFillColor(fill.resolve(appearance));
        shape.level = level;
        shape.fill(canvas, rect, scratch);
    }
    canvas.restore();
}

}  // namespace varnel
