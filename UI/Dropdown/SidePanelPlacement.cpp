/*
 * Places a side panel beside its dropdown in y-up space: right of the window, or left when it
 * would cross the usable right edge, then clamped into the usable area.
 */
#include "UI/Dropdown/SidePanelPlacement.h"

#include <algorithm>
#include <cmath>

namespace varnel {

double sidePanelMaxHeight(double visibleHeight) { return std::max(visibleHeight - 16, 200.0); }

Rect sidePanelFrame(Size size, const SidePanelPlacement& placement) {
    const Rect& window = placement.popover;
    const Rect& visible = placement.visible;
    double x = window.maxX() + sidePanelGap;
    if (x + size.width > visible.maxX()) x = window.x - sidePanelGap - size.width;
    x = std::max(x, visible.x);
    x = std::min(x, visible.maxX() - size.width);
    const double height = std::min(visible.height, size.height);
    const double topY = std::min(placement.top.value_or(window.maxY()), visible.maxY());
    // The panel is pushed up to the bottom edge: with top 300, height 500 and a usable bottom of
    // 0, y is 0.
    const double y = std::max(topY - height, visible.y);
    return {x, y, size.width, height};
}

Size sidePanelSize(double fittingHeight, double maxHeight) {
    return {sidePanelWidth, std::min(maxHeight, std::ceil(fittingHeight))};
}

}  // namespace varnel
