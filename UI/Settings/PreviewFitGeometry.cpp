/*
 * Computes the sizes, frames and scroll offsets of the settings window's menu bar previews as
 * plain arithmetic on points.
 */
#include "UI/Settings/PreviewFitGeometry.h"

#include <algorithm>

namespace varnel::PreviewFitGeometry {

Size trailingFitSize(const std::optional<Size>& child, std::optional<double> proposedWidth) {
    if (!child) return {0, 0};
    double width = child->width;
    // Only a smaller proposal narrows the child: a child 120 wide offered 80 gets 80, offered 150
    // keeps 120, and offered −5 gets 0.
    if (proposedWidth && *proposedWidth < width) width = std::max(0.0, *proposedWidth);
    return {width, child->height};
}

Rect trailingFitFrame(const Rect& bounds, Size child) {
    return {bounds.x + bounds.width - child.width, bounds.y + (bounds.height - child.height) / 2, child.width,
            child.height};
}

Fit barPreviewFit(double contentWidth, double offeredWidth) {
    return contentWidth <= offeredWidth ? Fit::whole : Fit::scrolls;
}

double trailingScrollOffset(double contentWidth, double visibleWidth) {
    return std::max(0.0, contentWidth - visibleWidth);
}

double centredScrollOffset(const Rect& focus, double contentWidth, double visibleWidth) {
    const double wanted = focus.x + focus.width / 2 - visibleWidth / 2;
    // For example, a focus at x 300 with width 40, in content 400 seen through 200, gives wanted
    // 220, which is clamped to the maximum 200.
    return std::clamp(wanted, 0.0, trailingScrollOffset(contentWidth, visibleWidth));
}

}  // namespace varnel::PreviewFitGeometry
