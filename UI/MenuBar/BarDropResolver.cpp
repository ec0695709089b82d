/*
 * resolve first asks whether x falls left or right of the combined box. If so, the candidates are
 * only the apart cells lying wholly on that side; otherwise they are the box's run, or the whole
 * strip when there is no box. The drop goes before the first candidate whose centre lies right of
 * x, or else to the end.
 */
#include "UI/MenuBar/BarDropResolver.h"

#include <algorithm>

namespace varnel {

namespace {

double centreX(const Rect& frame) { return frame.x + frame.width * 0.5; }

}  // namespace

BarDropResolver::Resolution BarDropResolver::resolve(std::optional<ModuleKind> dragged, double x) const {
    // Without a box outside is false, so the per-module strip always takes the inside branch.
    const bool outside = box && (x < box->x || x > box->maxX());
    const auto isDragged = [&](const Cell& cell) { return dragged && cell.kind == *dragged; };

    std::vector<Cell> candidates;
    // Inside the box only non-apart cells count and outside only apart ones; without a box every
    // cell counts except the dragged one.
    for (const Cell& cell : cells)
        if (!isDragged(cell) && (!box || cell.apart == outside)) candidates.push_back(cell);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Cell& a, const Cell& b) { return a.frame.x < b.frame.x; });
    const auto firstRightOfX = [&](const std::vector<Cell>& list) {
        return std::find_if(list.begin(), list.end(),
                            [&](const Cell& cell) { return centreX(cell.frame) > x; });
    };

    if (!outside) {
        const double spacing = box ? innerGap : gap;
        // With nothing to drop beside, the marker goes at the box's centre, or at x itself when
        // there is no box.
        if (candidates.empty()) return {BarDrop{std::nullopt, false}, box ? centreX(*box) : x};
        Resolution result;
        if (const auto found = firstRightOfX(candidates); found != candidates.end()) {
            result = {BarDrop{found->kind, false}, found->frame.x - spacing / 2};
        } else {
            result = {BarDrop{std::nullopt, false}, candidates.back().frame.maxX() + spacing / 2};
        }
        // Holds the marker 4 points inside the box edges; the max keeps the bounds ordered for a
        // box under 8 points wide. Example: box 100–150, marker 98 → 104.
        if (box) result.marker = std::clamp(result.marker, box->x + 4, std::max(box->x + 4, box->maxX() - 4));
        return result;
    }

    const bool left = x < box->x;
    std::vector<Cell> side;
    for (const Cell& cell : candidates)
        if (left ? cell.frame.maxX() <= box->x : cell.frame.x >= box->maxX()) side.push_back(cell);

    // head is the leftmost cell of the box's run. It is the target for a drop left of every apart
    // cell on the left side.
    std::optional<ModuleKind> head;
    double headEdge = 0;
    for (const Cell& cell : cells) {
        if (cell.apart || isDragged(cell)) continue;
        if (!head || cell.frame.x < headEdge) {
            head = cell.kind;
            headEdge = cell.frame.x;
        }
    }

    const auto found = firstRightOfX(side);
    if (found != side.end()) {
        // On the right, the first side cell follows the box itself, so its marker sits in the zone
        // after the box.
        const double marker =
            !left && found == side.begin() ? box->maxX() + zone / 2 : found->frame.x - gap / 2;
        return {BarDrop{found->kind, true}, marker};
    }
    // No side cell lies right of x: on the left the drop goes before the run's head, just outside
    // the box; on the right it goes to the end.
    const std::optional<ModuleKind> before = left ? head : std::nullopt;
    double marker = 0;
    if (left)
        marker = box->x - zone / 2;
    else
        marker = side.empty() ? box->maxX() + zone / 2 : side.back().frame.maxX() + gap / 2;
    return {BarDrop{before, true}, marker};
}

}  // namespace varnel
