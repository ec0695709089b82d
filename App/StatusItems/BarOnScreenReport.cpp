/*
 * Turns a bar's read placements into the on-screen order that the arrangement editor shows,
 * keeping one screen and at most one frame per item.
 */
#include "App/StatusItems/BarOnScreenReport.h"

#include <algorithm>

namespace varnel {

std::optional<BarOnScreen> BarOnScreenReport::make(
    const std::vector<StatusItemOrder::Placement<BarItemID>>& placements) {
    std::vector<const StatusItemOrder::Placement<BarItemID>*> usable;
    for (const auto& placement : placements)
        if (placement.screen && placement.width > 0 && placement.isInsideScreen) usable.push_back(&placement);
    if (usable.empty()) return std::nullopt;
    // The screen of the first usable placement decides the screen, and usable placements on any
    // other screen are skipped.
    const auto screen = usable.front()->screen;
    std::vector<std::pair<BarOnScreen::Item, Rect>> frames;
    for (const auto* placement : usable) {
        if (placement->screen != screen) continue;
        const BarOnScreen::Item item{placement->kind.kind};
        // A repeated item keeps its first placement's frame; only the left edge and width come
        // from the placement, and the other two values are fixed at 0 and 1.
        if (std::any_of(frames.begin(), frames.end(), [&](const auto& frame) { return frame.first == item; }))
            continue;
        frames.emplace_back(item, Rect{placement->minX, 0, placement->width, 1});
    }
    return BarOnScreen::fromFrames(frames);
}

}  // namespace varnel
