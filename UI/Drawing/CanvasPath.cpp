/*
 * Builds a path by appending one recorded element per call, each returning the path for chaining;
 * rectangles and pills become rounded rectangles. `sweep` turns an arc's two angles into the
 * signed angle it is drawn through.
 */
#include "UI/Drawing/CanvasPath.h"

#include <cmath>
#include <numbers>

namespace varnel {

CanvasPath& CanvasPath::moveTo(Point point) {
    elements_.emplace_back(MoveTo{point});
    return *this;
}

CanvasPath& CanvasPath::lineTo(Point point) {
    elements_.emplace_back(LineTo{point});
    return *this;
}

CanvasPath& CanvasPath::addArc(Point center, double radius, double startAngle, double endAngle,
                               ArcDirection direction) {
    elements_.emplace_back(Arc{center, radius, startAngle, endAngle, direction});
    return *this;
}

CanvasPath& CanvasPath::addRect(Rect rect) { return addRoundedRect(rect, 0, 0); }

CanvasPath& CanvasPath::addRoundedRect(Rect rect, double radiusX, double radiusY) {
    elements_.emplace_back(RoundedRect{rect, radiusX, radiusY});
    return *this;
}

// Both radii are half the height, so a rectangle wider than it is tall gets semicircular ends.
CanvasPath& CanvasPath::addPill(Rect rect) { return addRoundedRect(rect, rect.height / 2, rect.height / 2); }

CanvasPath& CanvasPath::addEllipse(Rect rect) {
    elements_.emplace_back(Ellipse{rect});
    return *this;
}

CanvasPath& CanvasPath::close() {
    elements_.emplace_back(Close{});
    return *this;
}

double CanvasPath::sweep(const Arc& arc) noexcept {
    constexpr double twoPi = 2 * std::numbers::pi;
    const double forward = arc.direction == ArcDirection::clockwise ? arc.endAngle - arc.startAngle
                                                                    : arc.startAngle - arc.endAngle;
    // Infinite or NaN angles give an empty sweep.
    if (!std::isfinite(forward)) return 0;
    // Measured in the arc's own direction: a whole turn or more draws the whole circle; an end behind
    // the start is reached by going on round the circle.
    double amount = forward >= twoPi ? twoPi : std::fmod(forward, twoPi);
    // Counterclockwise from 0 to π/2: forward is −π/2, fmod keeps −π/2, adding 2π gives 3π/2, and
    // the result is −3π/2, the long way round.
    if (amount < 0) amount += twoPi;
    return arc.direction == ArcDirection::clockwise ? amount : -amount;
}

}  // namespace varnel
