#pragma once

#include <optional>

#include "UI/Drawing/Geometry.h"

namespace varnel {

/// Where a side panel stands, in y-up screen space (see ScreenSpace.h).
struct SidePanelPlacement {
    /// The frame of the window the panel belongs to, when the placement was taken.
    Rect popover;
    /// The screen y of the panel's top edge; none: level with the top of `popover`.
    std::optional<double> top;
    /// The usable area of the screen.
    Rect visible;
    /// The tallest the panel may be.
    double maxHeight = 0;
    friend bool operator==(const SidePanelPlacement&, const SidePanelPlacement&) = default;
};

/// The side panel's fixed width, in points.
inline constexpr double sidePanelWidth = 340;
/// The gap between the panel and the window it belongs to, in points.
inline constexpr double sidePanelGap = 8;

/// The tallest a panel may be on a screen whose usable area is `visibleHeight` high: 16 points
/// less, but at least 200.
double sidePanelMaxHeight(double visibleHeight);

/// The frame (y-up) of a panel of `size` over `placement`: right of the window, or left of it when
/// there is no room on the right; inside the usable width (its left edge wins when the panel is
/// wider); its top at `placement.top` (or the window's top) but not above the usable area; never
/// taller than the usable area and pushed up to stay inside it.
Rect sidePanelFrame(Size size, const SidePanelPlacement& placement);

/// The size of a panel whose content fits in `fittingHeight`: 340 wide, the height rounded up to a
/// whole point and at most `maxHeight`.
Size sidePanelSize(double fittingHeight, double maxHeight);

}  // namespace varnel
