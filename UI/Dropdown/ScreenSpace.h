#pragma once

#include <optional>
#include <string>
#include <vector>

#include "UI/Drawing/Geometry.h"

namespace varnel {

/// The dropdown and side panel rules are written in screen space with y growing upward and the
/// origin at the bottom left of the primary screen ("y-up"); windows and screens report y downward
/// from the primary screen's top left ("y-down"). In a `Rect` of y-up space, `y` is the bottom edge
/// (minY) and `maxY()` the top edge.
///
/// Converts a rectangle between the two spaces (the conversion is its own inverse). `primaryHeight`
/// is the height of the primary screen's frame.
constexpr Rect flippedRect(Rect rect, double primaryHeight) noexcept {
    return {rect.x, primaryHeight - rect.y - rect.height, rect.width, rect.height};
}

/// A point converted between the two spaces.
constexpr Point flippedPoint(Point point, double primaryHeight) noexcept {
    return {point.x, primaryHeight - point.y};
}

/// One screen as the windows see it, in y-down coordinates.
struct ScreenDescription {
    /// The platform's name of the screen (a connector name such as "HDMI-1" on X11).
    std::string name;
    Rect frame;
    /// The usable part of the frame: without panels and docks.
    Rect visibleFrame;
    friend bool operator==(const ScreenDescription&, const ScreenDescription&) = default;
};

/// The screens and the pointer, injected into the window controllers so their rules run on fixed
/// screens in tests. Main thread only.
class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    /// Every screen, the primary one first; empty when there is none.
    virtual std::vector<ScreenDescription> screens() const = 0;
    /// The pointer's position in y-down coordinates.
    virtual Point cursor() const = 0;

    /// The height of the primary screen's frame (0 without screens), for converting to y-up space.
    double primaryHeight() const;
    /// The first screen whose frame contains `point` (y-down), or none.
    std::optional<ScreenDescription> screenContaining(Point point) const;
    /// The screen of a window with the y-down `frame`: the one containing its centre, else the one
    /// it overlaps most, else none.
    std::optional<ScreenDescription> screenOf(Rect frame) const;
};

}  // namespace varnel
