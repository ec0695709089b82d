#pragma once

#include "UI/Drawing/Canvas.h"

/// The update dot: the small filled circle a status item's picture carries while an update waits.
namespace varnel::UpdateBadge {

inline constexpr double diameter = 4;

/// The dot's rectangle in a space whose y axis points up: its right side 0.5 points inside the right
/// edge of `bounds`, its top 1.5 points below the top edge. Bounds 30 × 22 at the origin give
/// (25.5, 16.5, 4, 4).
constexpr Rect rect(Rect bounds) noexcept {
    return {bounds.maxX() - diameter - 0.5, bounds.maxY() - diameter - 1.5, diameter, diameter};
}

/// Fills the dot in `color` on `canvas`, whose user space is y-down over `bounds` (the picture): `rect`
/// mirrored about the middle of the bounds, so the dot lands in the top right corner. The canvas's
/// state is as it was afterwards.
void draw(Canvas& canvas, Rect bounds, Color color);

}  // namespace varnel::UpdateBadge
