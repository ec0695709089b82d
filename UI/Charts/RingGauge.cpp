/*
 * Draws a gauge's open ring and the caption under it. RingArcs derives a track over the whole ring
 * and a value arc scaled by the clamped value. It strokes each one between a canvas save and
 * restore, so the width, cap and join set in beginStroke do not leak into later drawing. The track
 * is stroked first so that the value arc lies over it. RingName takes its text from the catalog or
 * as given, measures it in the ring-name font and centres one line in the offered rect.
 */
#include "UI/Charts/RingGauge.h"

#include <algorithm>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

// Caption colour, resolved per appearance when drawn.
constexpr AdaptiveColor gaugePrimaryText = AdaptiveColor::of(Color::black(0.85), Color::white(0.85));

}  // namespace

double RingArcs::clampedValue() const noexcept {
    // The test is negated so that NaN, which fails every comparison, falls to 0 along with
    // negatives and zero.
    if (!(value > 0)) return 0;  // negative, zero or NaN
    return std::min(value, 1.0);
}

std::optional<ArcShape> RingArcs::valueArc() const noexcept {
    const double v = clampedValue();
    // Equal to the threshold also yields no arc. For example, value 0.5 with gap 90 gives an arc
    // starting at 135° with a sweep of 270 × 0.5 = 135°.
    if (!(v > visibleValue)) return std::nullopt;
    return ArcShape{startDegrees(), sweepDegrees() * v, lineWidth};
}

void RingArcs::beginStroke(Canvas& canvas) const {
    canvas.save();
    // Starts from a reset stroke state, so settings left by earlier drawing cannot change the
    // ring.
    canvas.resetStrokeState();
    canvas.setLineWidth(lineWidth);
    canvas.setLineCap(LineCap::round);
    canvas.setLineJoin(LineJoin::miter);
    canvas.setMiterLimit(10);
}

void RingArcs::draw(Canvas& canvas, Rect rect, AppearanceVariant appearance) const {
    // Order matters: the value arc must be stroked after the track to stay visible over it.
    drawTrack(canvas, rect, appearance);
    drawValue(canvas, rect, appearance);
}

void RingArcs::drawTrack(Canvas& canvas, Rect rect, AppearanceVariant appearance) const {
    beginStroke(canvas);
    // Reused across redraws of the main thread, so a warm redraw allocates nothing.
    thread_local CanvasPath path;
    // Cleared first so that elements from the previous redraw are not stroked again.
    path.clear();
    track().appendPath(path, rect);
    canvas.setStrokeColor(VNColor::track.resolve(appearance));
    canvas.strokePath(path);
    canvas.restore();
}

void RingArcs::drawValue(Canvas& canvas, Rect rect, AppearanceVariant appearance) const {
    const std::optional<ArcShape> arc = valueArc();
    // Returns before save, so there is no unmatched restore when the value is too small.
    if (!arc) return;
    beginStroke(canvas);
    // A separate buffer from drawTrack's, reused the same way.
    thread_local CanvasPath path;
    path.clear();
    arc->appendPath(path, rect);
    canvas.setStrokeColor(color.resolve(appearance));
    canvas.strokePath(path);
    canvas.restore();
}

RingName RingName::localized(std::string_view key, std::string_view englishDefault,
                             std::string_view translatorComment) {
    return RingName{tr(key, englishDefault, translatorComment)};
}

Size RingName::size(const TextMeasurer& measurer) const {
    return {measurer.advance(text, VNFont::ringName), measurer.lineHeight(VNFont::ringName)};
}

void RingName::draw(Canvas& canvas, Rect rect, AppearanceVariant appearance,
                    const TextMeasurer& measurer) const {
    const Size line = size(measurer);
    // Centres both axes. For example, a 40-wide line in a rect 100 wide at x 0 starts at 30. A
    // line wider than the rect spreads equally past both sides.
    const double left = rect.x + (rect.width - line.width) / 2;
    const double top = rect.y + (rect.height - line.height) / 2;
    canvas.drawText(text, Point{left, top}, VNFont::ringName, gaugePrimaryText.resolve(appearance));
}

}  // namespace varnel
