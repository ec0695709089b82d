/*
 * Lays the items right to left from the right edge less `rightInset` and stops at the first one
 * past the limit, so every entry is preset to none and items left unplaced stay hidden.
 */
#include "UI/MenuBar/StatusBarPlacement.h"

#include <algorithm>

namespace varnel {

std::vector<std::optional<Rect>> StatusBarPlacement::place(const StatusBarScreen& screen,
                                                           std::span<const double> widths) const {
    std::vector<std::optional<Rect>> frames(widths.size());
    const double limit = screen.hasNotch() ? *screen.notchMaxX : screen.frame.x + leftInset;
    double right = screen.frame.maxX() - rightInset;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const double width = std::max(0.0, widths[i]);
        const double left = right - width;
        // Break rather than skip: once an item crosses the limit, every item left of it stays
        // unshown, even a narrower one that would fit.
        if (left < limit) break;
        frames[i] = Rect{left, screen.frame.y, width, height};
        right = left;
    }
    return frames;
}

}  // namespace varnel
