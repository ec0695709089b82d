#pragma once

#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/Geometry.h"

namespace varnel {

/// The arc that ring gauges draw: from `start` over `sweep` degrees (0 points right, angles grow
/// clockwise on screen), to be stroked `lineWidth` points wide. A change of start or sweep is not
/// interpolated by the shape.
struct ArcShape {
    double start = 0;
    double sweep = 0;
    double lineWidth = 0;

    /// The arc in `rect`: centred in it, with the radius (min(width, height) − lineWidth) × 0.5,
    /// so that a stroke of `lineWidth` stays inside the rectangle.
    CanvasPath path(Rect rect) const;

    friend bool operator==(const ArcShape&, const ArcShape&) = default;
};

}  // namespace varnel
