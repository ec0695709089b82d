#pragma once

#include <cstdint>
#include <variant>
#include <vector>
#include "UI/Drawing/Geometry.h"

namespace varnel {

/// The way an arc turns on screen, in the canvas's y-down user space. `clockwise` is the direction of
/// increasing angles: 0 points right, π/2 down, π left, 3π/2 up.
enum class ArcDirection : std::uint8_t { clockwise, counterClockwise };

/// A path of the canvas, kept as the list of its elements so that canvases can replay it and the
/// recording canvas can log it. Every fill of a path uses the non-zero winding rule.
class CanvasPath {
public:
    struct MoveTo {
        Point point;
        friend bool operator==(const MoveTo&, const MoveTo&) = default;
    };
    struct LineTo {
        Point point;
        friend bool operator==(const LineTo&, const LineTo&) = default;
    };
    /// A circular arc around `center`: from `startAngle` to `endAngle` (radians) in `direction`. Like the
    /// platform's own arc call, it first draws a line from the current point to the arc's start (or moves
    /// there when the subpath is empty). Going clockwise from 130° to 410° sweeps 280°; when the end lies
    /// "behind" the start in the direction, the arc goes on round the circle; a whole turn or more is a
    /// circle.
    struct Arc {
        Point center;
        double radius = 0;
        double startAngle = 0;
        double endAngle = 0;
        ArcDirection direction = ArcDirection::clockwise;
        friend bool operator==(const Arc&, const Arc&) = default;
    };
    /// A closed rectangle with circular corners of the given radii (clamped to half the sides), as its
    /// own subpath, clockwise on screen.
    struct RoundedRect {
        Rect rect;
        double radiusX = 0;
        double radiusY = 0;
        friend bool operator==(const RoundedRect&, const RoundedRect&) = default;
    };
    /// A closed ellipse inscribed in `rect`, as its own subpath.
    struct Ellipse {
        Rect rect;
        friend bool operator==(const Ellipse&, const Ellipse&) = default;
    };
    struct Close {
        friend bool operator==(const Close&, const Close&) = default;
    };
    using Element = std::variant<MoveTo, LineTo, Arc, RoundedRect, Ellipse, Close>;

    CanvasPath& moveTo(Point point);
    CanvasPath& lineTo(Point point);
    CanvasPath& addArc(Point center, double radius, double startAngle, double endAngle,
                       ArcDirection direction);
    /// A rectangle: a rounded rectangle of radius 0.
    CanvasPath& addRect(Rect rect);
    CanvasPath& addRoundedRect(Rect rect, double radiusX, double radiusY);
    /// A pill: corners of half the rectangle's height.
    CanvasPath& addPill(Rect rect);
    CanvasPath& addEllipse(Rect rect);
    CanvasPath& close();
    /// Removes every element and keeps the storage, so a path can be rebuilt without allocating.
    void clear() noexcept { elements_.clear(); }

    const std::vector<Element>& elements() const noexcept { return elements_; }
    bool isEmpty() const noexcept { return elements_.empty(); }

    /// The signed sweep in radians of an arc element, as drawn: positive clockwise, within (−2π, 2π).
    static double sweep(const Arc& arc) noexcept;

    friend bool operator==(const CanvasPath&, const CanvasPath&) = default;

private:
    std::vector<Element> elements_;
};

}  // namespace varnel
