#include "UI/Charts/CompositionBar.h"

#include <algorithm>
#include <cmath>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Values/VNColor.h"

namespace varnel {

namespace {

// A value that cannot be shown adds nothing, so it cannot poison the starts of the slices after it.
double shown(double value) noexcept { return std::isfinite(value) ? value : 0; }

}  // namespace

std::optional<Rect> SliceShape::rect(Rect in) const noexcept {
    const double w = width * in.width - gap;
    if (!(w > 0)) return std::nullopt;
    return Rect{in.x + start * in.width, in.y, w, in.height};
}

double CompositionBar::whole() const noexcept { return total > 1 ? total : 1; }

std::vector<SliceShape> CompositionBar::slices() const {
    const double t = whole();
    std::vector<SliceShape> result;
    result.reserve(segments.size());
    double start = 0;
    for (const Segment& segment : segments) {
        const double share = shown(segment.value) / t;
        result.push_back({start, share, sliceGap});
        start += share;
    }
    return result;
}

void CompositionBar::draw(Canvas& canvas, Rect rect, AppearanceVariant appearance) const {
    // Reused across redraws of the main thread, so a warm redraw allocates nothing.
    thread_local CanvasPath capsule;
    thread_local CanvasPath slice;
    capsule.clear();
    capsule.addPill(rect);
    canvas.save();
    canvas.clip(capsule);
    canvas.setFillColor(VNColor::track.resolve(appearance));
    canvas.fillPath(capsule);
    const double t = whole();
    double start = 0;
    for (const Segment& segment : segments) {
        const double share = shown(segment.value) / t;
        if (const std::optional<Rect> r = SliceShape{start, share, sliceGap}.rect(rect)) {
            slice.clear();
            slice.addRect(*r);
            canvas.setFillColor(segment.color.resolve(appearance));
            canvas.fillPath(slice);
        }
        start += share;
    }
    canvas.restore();
}

}  // namespace varnel
