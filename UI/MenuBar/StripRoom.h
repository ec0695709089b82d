#pragma once

#include <vector>

#include "UI/Drawing/Geometry.h"

namespace varnel {

/// Where the program's own strip of status items stands on a screen shared with the desktop's
/// docks (panels): across the top of the room the docks leave, below every dock along the top edge
/// and beside every dock along the left or right edge, so that it covers none of them.
///
/// `docks` are the other docks' areas on the screen: each one's window, and each edge it reserves
/// (its strut), as rectangles in the screen's coordinates. A dock wider than tall that starts at or
/// above the strip's top pushes the strip below it; one taller than wide at the screen's left or right
/// edge pushes it aside. Docks elsewhere (along the bottom, floating) leave it alone.
Rect stripRoom(Rect screen, const std::vector<Rect>& docks, double height);

}  // namespace varnel
