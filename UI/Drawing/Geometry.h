#pragma once

namespace varnel {

/// A point in a canvas's user space, in points; y grows downward.
struct Point {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

/// A size in points.
struct Size {
    double width = 0;
    double height = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

/// A rectangle in points: its top-left corner (origin at the top left, y downward) and its size.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double maxX() const noexcept { return x + width; }
    constexpr double maxY() const noexcept { return y + height; }
    constexpr Point center() const noexcept { return {x + width / 2, y + height / 2}; }
    /// The rectangle moved in by `d` on every side (out for a negative `d`).
    constexpr Rect insetBy(double d) const noexcept { return {x + d, y + d, width - 2 * d, height - 2 * d}; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace varnel
