/*
 * Answers screen questions from the list a ScreenSource gives, in y-down coordinates: the primary
 * height used for flipping, the screen under a point and the screen a window belongs to. Each call
 * asks screens() again, so the answers follow the current list.
 */
#include "UI/Dropdown/ScreenSpace.h"

#include <algorithm>

namespace varnel {

namespace {

bool contains(Rect rect, Point point) {
    // The test is half-open, so a point on the shared edge of two adjoining screens belongs only
    // to the screen on its right or below.
    return point.x >= rect.x && point.x < rect.maxX() && point.y >= rect.y && point.y < rect.maxY();
}

double overlap(Rect a, Rect b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x);
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y);
    // Disjoint rectangles and rectangles that only touch give 0.
    return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

double ScreenSource::primaryHeight() const {
    const auto all = screens();
    return all.empty() ? 0 : all.front().frame.maxY();
}

std::optional<ScreenDescription> ScreenSource::screenContaining(Point point) const {
    for (const auto& screen : screens())
        if (contains(screen.frame, point)) return screen;
    return std::nullopt;
}

std::optional<ScreenDescription> ScreenSource::screenOf(Rect frame) const {
    if (auto screen = screenContaining(frame.center())) return screen;
    std::optional<ScreenDescription> best;
    double bestArea = 0;
    for (const auto& screen : screens()) {
        const double area = overlap(screen.frame, frame);
        // The test is strictly greater, so a tie keeps the earlier screen and a window that
        // overlaps no screen gets none.
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best;
}

}  // namespace varnel
