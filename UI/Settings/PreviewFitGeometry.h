#pragma once

#include <optional>

#include "UI/Drawing/Geometry.h"

namespace varnel {

/// The rules of the two frames of the settings window's menu bar previews, as functions of sizes
/// in points; the widgets apply them.
namespace PreviewFitGeometry {

/// `TrailingFit`'s size for a child of ideal size `child`: the child's ideal width, or the proposed
/// width when one is proposed and it is smaller (never below 0); the child's ideal height. With no
/// child: zero by zero.
Size trailingFitSize(const std::optional<Size>& child, std::optional<double> proposedWidth);

/// Where `TrailingFit` places a child of ideal size `child` in `bounds`: at its ideal size, its
/// trailing (right) edge on the bounds' right edge, centred vertically. A child wider than the
/// bounds reaches past their leading edge; the user clips it.
Rect trailingFitFrame(const Rect& bounds, Size child);

/// `BarPreviewFit`'s choice for a preview of ideal width `contentWidth` offered `offeredWidth`.
enum class Fit { whole, scrolls };
Fit barPreviewFit(double contentWidth, double offeredWidth);

/// The horizontal scroll offset of a scrolling preview when it comes on screen: its trailing end,
/// content width − visible width (0 when it fits).
double trailingScrollOffset(double contentWidth, double visibleWidth);

/// The scroll offset that centres `focus` (a frame in content coordinates) in the visible width, kept
/// within 0 … content width − visible width.
double centredScrollOffset(const Rect& focus, double contentWidth, double visibleWidth);

}  // namespace PreviewFitGeometry
}  // namespace varnel
