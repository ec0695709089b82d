#pragma once

#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Values/AppearanceVariant.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// The filled part of a level bar: in a rectangle of width W and height H, the rectangle
/// (0, 0, W × f, H) with f = `fraction` clamped to 0…1 (0 when negative or undefined).
struct LevelShape {
    double fraction = 0;

    double clampedFraction() const noexcept;
    /// The rectangle in `rect`'s coordinates.
    Rect rect(Rect in) const noexcept;
};

/// A horizontal capsule filled from the left (the disks and battery cards). A value; main thread.
struct LevelBar {
    /// The filled share, 0 to 1.
    double value = 0;
    AdaptiveColor color{};

    static constexpr double maximumHeight = 8;
    /// At or below this value only the track is drawn.
    static constexpr double visibleValue = 0.001;

    /// The bar's frame in the offered `rect`: as wide, at most 8 pt high, centred vertically.
    static Rect frame(Rect rect) noexcept;

    /// Draws the track capsule in `VNColor.track` and the level in `color`, clipped to the capsule.
    void draw(Canvas& canvas, Rect rect, AppearanceVariant appearance) const;
};

}  // namespace varnel
