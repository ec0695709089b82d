#include "UI/MenuBar/StripRoom.h"

#include <algorithm>

namespace varnel {

namespace {

bool overlaps(double a, double aEnd, double b, double bEnd) { return a < bEnd && b < aEnd; }

}  // namespace

Rect stripRoom(Rect screen, const std::vector<Rect>& docks, double height) {
    double top = screen.y;
    double left = screen.x;
    double right = screen.maxX();
    // Docks stacked along the top edge push the strip below the lowest; a pass that moves it may
    // bring it onto another, so the passes go on until nothing moves.
    for (bool moved = true; moved;) {
        moved = false;
        for (const Rect& dock : docks) {
            if (dock.width < dock.height || dock.width <= 0 || dock.height <= 0) continue;
            if (!overlaps(dock.x, dock.maxX(), screen.x, screen.maxX())) continue;
            if (dock.y <= top && dock.maxY() > top && dock.maxY() < screen.maxY()) {
                top = dock.maxY();
                moved = true;
            }
        }
    }
    for (const Rect& dock : docks) {
        if (dock.width >= dock.height || dock.width <= 0) continue;
        if (!overlaps(dock.y, dock.maxY(), top, top + height)) continue;
        if (dock.x <= screen.x && dock.maxX() > left && dock.maxX() < right) left = dock.maxX();
        if (dock.maxX() >= screen.maxX() && dock.x < right && dock.x > left) right = dock.x;
    }
    return {left, top, right - left, height};
}

}  // namespace varnel
