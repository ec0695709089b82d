#pragma once

#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/Geometry.h"

namespace varnel {

/// The arc that ring gauges draw, stroked inside a rectangle: centred on the rectangle's centre, with
/// a radius of (smaller side − `lineWidth`) / 2 (never below 0) so that a stroke of `lineWidth`
/// stays inside it. Angles are in degrees from the positive x axis towards the positive y axis (down
/// on screen); the arc runs from `start` over `sweep`, clockwise on screen for a positive sweep. A
/// change of start or sweep is not interpolated by the shape.
struct ArcShape {
    double start = 0;
    double sweep = 0;
    double lineWidth = 0;

    /// Appends the arc in `rect` to `path` as a new subpath (a sweep of 360° or more is a full circle).
    void appendPath(CanvasPath& path, Rect rect) const;
    /// The arc in `rect` as a path of its own.
    CanvasPath path(Rect rect) const;

    friend bool operator==(const ArcShape&, const ArcShape&) = default;
};

}  // namespace varnel
