#include "UI/Values/ArcShape.h"

#include <algorithm>
#include <numbers>

namespace varnel {

CanvasPath ArcShape::path(Rect rect) const {
    constexpr double radiansPerDegree = std::numbers::pi / 180.0;
    const Point center{rect.x + rect.width * 0.5, rect.y + rect.height * 0.5};
    const double radius = (std::min(rect.width, rect.height) - lineWidth) * 0.5;
    CanvasPath path;
    path.addArc(center, radius, start * radiansPerDegree, (start + sweep) * radiansPerDegree,
                ArcDirection::clockwise);
    return path;
}

}  // namespace varnel
