#pragma once

#include <optional>
#include <vector>

#include "UI/Drawing/Geometry.h"

namespace varnel {

/// Tells whether a pointer that has left the row whose side panel is open is still travelling to
/// that panel, so that the panel waits for it however long the way: across the rest of the card,
/// the dropdown's padding and the gap between the windows, at any angle a hand takes.
///
/// The way is the convex hull of the row and the panel (both in one screen space). The pointer is on
/// its way while it is inside the hull, has moved since it was last seen and has come no further
/// from the panel (a pointer at rest, going back or turning off anywhere else is not), and once it
/// has arrived inside the panel, at rest or not. Pure values;
/// the caller samples the pointer.
class SidePanelApproach {
public:
    /// Starts a way from `row` to `panel` with the pointer at `pointer`.
    SidePanelApproach(Rect row, Rect panel, Point pointer);

    /// Takes the pointer's next place: whether it is still on its way to the panel.
    bool follow(Point pointer);

    /// Whether `point` lies inside the hull of the row and the panel (its edges included).
    bool isOnTheWay(Point point) const;
    /// The distance from `point` to the panel (0 inside it).
    double distanceToPanel(Point point) const;

    /// Movements shorter than this, in points, count as rest; a distance to the panel this much
    /// larger than before counts as turning away (a hand is not a ruler).
    static constexpr double stillness = 2;

private:
    Rect panel_;
    std::vector<Point> hull_;  // counter-clockwise in y-down space
    Point last_;
    double lastDistance_ = 0;
};

}  // namespace varnel
