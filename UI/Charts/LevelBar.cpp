/*
 * Draws a horizontal level bar. `LevelShape` clamps a fraction and scales a rectangle's width by
 * it. `LevelBar` centres a frame at most 8 points tall and fills a pill-shaped track. Above
 * `visibleValue` it also fills the level rectangle, clipped to the pill, between a canvas save and
 * restore.
 */
#include "UI/Charts/LevelBar.h"

#include <algorithm>
#include "UI/Values/VNColor.h"

namespace varnel {

double LevelShape::clampedFraction() const noexcept {
    if (!(fraction > 0)) return 0;  // negative, zero or NaN
    return std::min(fraction, 1.0);
}

Rect LevelShape::rect(Rect in) const noexcept {
    return {in.x, in.y, in.width * clampedFraction(), in.height};
}

Rect LevelBar::frame(Rect rect) noexcept {
    // For an offered height of 20, the bar is 8 high and sits 6 below the top. A negative height
    // clamps to 0.
    const double height = std::clamp(rect.height, 0.0, maximumHeight);
    return {rect.x, rect.y + (rect.height - height) / 2, rect.width, height};
}

void LevelBar::draw(Canvas& canvas, Rect rect, AppearanceVariant appearance) const {
    const Rect bar = frame(rect);
    // Reused across redraws of the main thread, so a warm redraw allocates nothing.
    thread_local CanvasPath capsule;
    thread_local CanvasPath level;
    // The `thread_local` paths keep content from the last draw, so each one is cleared before it
    // is rebuilt.
    capsule.clear();
    capsule.addPill(bar);
    canvas.save();
    // The clip keeps the square level rectangle inside the track's rounded ends.
    canvas.clip(capsule);
    canvas.setFillColor(VNColor::track.resolve(appearance));
    canvas.fillPath(capsule);
    if (value > visibleValue) {
        level.clear();
        level.addRect(LevelShape{value}.rect(bar));
        canvas.setFillColor(color.resolve(appearance));
        canvas.fillPath(level);
    }
    // Restoring drops the clip and fill colour for whatever draws next.
    canvas.restore();
}

}  // namespace varnel
