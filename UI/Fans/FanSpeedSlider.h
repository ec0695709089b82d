#pragma once

#include <optional>
#include "UI/Drawing/Geometry.h"

/// The geometry and rules of a fan's speed slider: a 14-point strip whose knob moves in steps of
/// 50 rpm between a fan's lowest and highest speed. Pure functions; the widget draws and answers
/// with them.
namespace varnel::FanSpeedSlider {

inline constexpr double height = 14;
inline constexpr double knobDiameter = 14;
inline constexpr double step = 50;

/// The length the knob travels in a strip `width` points wide: width − 14, at least 1.
double trackLength(double width) noexcept;
/// Where the knob stands, 0…1; 0 when lowest ≥ highest.
double knobFraction(double value, double lowest, double highest) noexcept;
/// `rpm` on the nearest multiple of 50 (halves away from zero), held within lowest…highest. When
/// lowest ≥ highest there is no range to hold it in and the answer is the lowest speed.
double held(double rpm, double lowest, double highest) noexcept;
/// The speed under the pointer at `x` (the strip's own coordinates) in a strip `width` wide.
double speedAt(double x, double width, double lowest, double highest) noexcept;
/// The speed an arrow key gives from `value`: one step up (`up`) or down, then on the grid and
/// held within the range.
double speedAfterKey(double value, bool up, double lowest, double highest) noexcept;

/// What the strip draws, from back to front, in its own coordinates.
struct Layout {
    Rect track;  // capsule, 4 high, 7 in from both ends
    Rect fill;   // capsule, 4 high, from 5 points in, x + 7 long
    Rect knob;   // circle, 14 across, x from the leading edge
};
Layout layout(double value, double lowest, double highest, double width) noexcept;

}  // namespace varnel::FanSpeedSlider
