/*
 * Draws a battery glyph from a BatteryGlyph value. layout turns the size into the body, cap,
 * inner, fill and symbol rectangles. draw strokes the body, fills the cap, and fills the charge in
 * a transparency layer clipped to the inner capsule. It then cuts the charge symbol out of that
 * layer and paints the symbol again in the outline colour. appendChargePath writes the bolt or
 * plug into a caller's path, and chargePath wraps it in a new path.
 */
#include "UI/Charts/BatteryGlyph.h"

#include <algorithm>
#include <array>

namespace varnel {

namespace {

// The bolt's corners as fractions of the symbol's box, clockwise from its top.
constexpr std::array<Point, 6> boltCorners{
    {{0.62, 0}, {0.05, 0.58}, {0.45, 0.58}, {0.35, 1.0}, {0.95, 0.4}, {0.55, 0.4}}};

}  // namespace

double BatteryGlyph::clampedLevel() const noexcept {
    if (!(level > 0)) return 0;  // negative, zero or NaN
    // Caps overfull levels, so a level of 1.3 fills the whole inner rectangle.
    return std::min(level, 1.0);
}

// For example, symbolSize 8 gives 1.6, while any size below 7.5 gets the 1.5 floor.
double BatteryGlyph::cutoutWidth() const noexcept { return std::max(symbolSize / 5, 1.5); }

BatteryGlyph::Layout BatteryGlyph::layout(Size size) const noexcept {
    Layout result;
    // For a 30 × 14 glyph this gives a body of (0.75, 0.75, 25.75, 12.5). Its right edge is at
    // 26.5, so the stroke ends at 27.25, before the cap at x = 28.
    result.body = {0.75, 0.75, size.width - 4.25, size.height - 1.5};
    result.cap = {size.width - 2, size.height * 0.5 - 1.5, 2, 3};
    result.inner = result.body.insetBy(2);
    // With that body the inner width is 21.75, so a level of 0.5 fills 10.875 points from the
    // left.
    result.fill = {result.inner.x, result.inner.y, result.inner.width * clampedLevel(), result.inner.height};
    const Point middle = result.body.center();
    // Shifting left by 0.4 × s, half the symbol's width, centres the symbol box on the body.
    result.symbol = {middle.x - 0.4 * symbolSize, middle.y - 0.5 * symbolSize, 0.8 * symbolSize, symbolSize};
    return result;
}

void BatteryGlyph::draw(Canvas& canvas, Point origin, Size size, AppearanceVariant appearance) const {
    const Layout parts = layout(size);
    const Color outline = outlineColor.resolve(appearance);
    canvas.save();
    canvas.translate(origin.x, origin.y);
    canvas.resetStrokeState();

    // Reused across redraws of the main thread, so a warm redraw allocates nothing.
    thread_local CanvasPath path;
    thread_local CanvasPath symbol;
    // Both paths keep their contents from the previous redraw on this thread, so they must be
    // emptied first.
    path.clear();
    symbol.clear();
    path.addRoundedRect(parts.body, parts.body.height * 0.5, parts.body.height * 0.5);
    canvas.setLineWidth(outlineWidth);
    canvas.setStrokeColor(outline.withAlpha(outline.alpha * outlineOpacity));
    canvas.strokePath(path);

    path.clear();
    path.addEllipse(parts.cap);
    canvas.setFillColor(outline.withAlpha(outline.alpha * outlineOpacity));
    canvas.fillPath(path);

    const bool hasSymbol = appendChargePath(symbol, state, parts.symbol);

    // The charge in a layer of its own, so that cutting the symbol out clears the fill only.
    canvas.beginTransparencyLayer();
    canvas.save();
    path.clear();
    path.addRoundedRect(parts.inner, parts.inner.height * 0.5, parts.inner.height * 0.5);
    canvas.clip(path);
    path.clear();
    path.addRect(parts.fill);
    canvas.setFillColor(fillColor.resolve(appearance));
    canvas.fillPath(path);
    if (hasSymbol) {
        canvas.setBlendMode(BlendMode::destinationOut);
        canvas.setFillColor(Color::black());
        canvas.setStrokeColor(Color::black());
        // The stroke around the cut-out symbol clears a margin wider than the symbol itself.
        canvas.setLineWidth(cutoutWidth());
        canvas.setLineCap(LineCap::butt);
        canvas.setLineJoin(LineJoin::round);
        canvas.setMiterLimit(10);
        canvas.fillAndStrokePath(symbol);
    }
    canvas.restore();
    canvas.endTransparencyLayer();

    if (hasSymbol) {
        // The symbol is filled at the outline's full alpha, without outlineOpacity.
        canvas.setFillColor(outline);
        canvas.fillPath(symbol);
    }
    canvas.restore();
}

bool BatteryGlyph::appendChargePath(CanvasPath& path, BatteryState state, Rect rect) {
    // Maps fractions of the box to points, with y pointing down.
    const auto at = [&rect](double a, double b) {
        return Point{rect.x + a * rect.width, rect.y + b * rect.height};
    };
    switch (state) {
        case BatteryState::discharging:
            return false;
        case BatteryState::charging:
        case BatteryState::charged:
            path.moveTo(at(boltCorners[0].x, boltCorners[0].y));
            for (std::size_t i = 1; i < boltCorners.size(); ++i)
                path.lineTo(at(boltCorners[i].x, boltCorners[i].y));
            path.close();
            return true;
        case BatteryState::pluggedNotCharging: {
            const double w = rect.width;
            const double h = rect.height;
            path.addRoundedRect({rect.x, rect.y + 0.32 * h, w, 0.4 * h}, 0.15 * w, 0.15 * w);  // body
            path.addRect({rect.x + 0.2 * w, rect.y + 0.08 * h, 0.16 * w, 0.26 * h});           // prongs
            path.addRect({rect.x + 0.64 * w, rect.y + 0.08 * h, 0.16 * w, 0.26 * h});
            path.addRect({rect.x + 0.42 * w, rect.y + 0.7 * h, 0.16 * w, 0.24 * h});  // cord
            return true;
        }
    }
    // Reached only when state holds none of the listed enumerators.
    return false;
}

std::optional<CanvasPath> BatteryGlyph::chargePath(BatteryState state, Rect rect) {
    CanvasPath path;
    if (!appendChargePath(path, state, rect)) return std::nullopt;
    return path;
}

}  // namespace varnel
