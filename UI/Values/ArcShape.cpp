#include "UI/Values/ArcShape.h"

#include <algorithm>
#include <numbers>

namespace varnel {

void ArcShape::appendPath(CanvasPath& path, Rect rect) const {
    constexpr double radiansPerDegree = std::numbers::pi / 180.0;
    const double radius = std::max((std::min(rect.width, rect.height) - lineWidth) * 0.5, 0.0);
    // Increasing angles turn clockwise on screen (y down), which is the canvas's clockwise.
    path.addArc(rect.center(), radius, start * radiansPerDegree, (start + sweep) * radiansPerDegree,
                ArcDirection::clockwise);
}

CanvasPath ArcShape::path(Rect rect) const {
    CanvasPath result;
    appendPath(result, rect);
    return result;
}

}  // namespace varnel
