#pragma once

#include "UI/Drawing/Geometry.h"

namespace varnel::ScreenSpace {

/// Conversion between the hosts' global coordinates (origin at the primary screen's top left, y
/// downward) and the y-up screen space the menu bar logic reasons in (origin at the primary
/// screen's bottom left, y upward). `primaryHeight` is the primary screen's height.
constexpr Rect upRect(Rect down, double primaryHeight) noexcept {
    return {down.x, primaryHeight - down.y - down.height, down.width, down.height};
}
constexpr Point upPoint(Point down, double primaryHeight) noexcept {
    return {down.x, primaryHeight - down.y};
}
constexpr Point downPoint(Point up, double primaryHeight) noexcept { return {up.x, primaryHeight - up.y}; }

/// Whether `rect` contains `point`, edges included.
constexpr bool contains(Rect rect, Point point) noexcept {
    return point.x >= rect.x && point.x <= rect.maxX() && point.y >= rect.y && point.y <= rect.maxY();
}

}  // namespace varnel::ScreenSpace
