/*
 * Lays out chips in wrapping rows. `rows` decides which indices share a row, and `size` and
 * `placements` both call it, so measuring and placing break the rows the same way for the same
 * width. Rows are broken greedily, item by item, with no look-ahead.
 */
#include "UI/Settings/FlowRows.h"

#include <algorithm>
#include <limits>

namespace varnel {

std::vector<std::vector<std::size_t>> FlowRows::rows(const std::vector<Size>& sizes, double maxWidth) const {
    std::vector<std::vector<std::size_t>> result;
    std::vector<std::size_t> row;
    double running = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // `running` already includes the spacing after each item placed. With spacing 8 and a
        // maximum of 100, widths 50 and 40 share a row (58+40=98), then a third item of 10 wraps
        // (106+10>100). The `running > 0` test keeps an oversized first item on its own row.
        if (running > 0 && running + sizes[i].width > maxWidth) {
            result.push_back(std::move(row));
            row.clear();
            running = 0;
        }
        row.push_back(i);
        running += sizes[i].width + spacing;
    }
    // With no items at all, no row is added.
    if (!row.empty()) result.push_back(std::move(row));
    return result;
}

namespace {

double rowHeight(const std::vector<Size>& sizes, const std::vector<std::size_t>& row) {
    double height = 0;
    for (std::size_t i : row)
        height = std::max(height, sizes[i].height);
    return height;
}

}  // namespace

Size FlowRows::size(const std::vector<Size>& sizes, std::optional<double> proposedWidth) const {
    // Without a proposed width the maximum is infinite, so every item lands on one row.
    const auto made = rows(sizes, proposedWidth.value_or(std::numeric_limits<double>::infinity()));
    if (made.empty()) return {0, 0};
    double width = 0;
    double height = 0;
    for (const auto& row : made) {
        // Each row holds at least one item, so n items have n-1 gaps and the subtraction cannot
        // wrap.
        double rowWidth = spacing * static_cast<double>(row.size() - 1);
        for (std::size_t i : row)
            rowWidth += sizes[i].width;
        width = std::max(width, rowWidth);
        height += rowHeight(sizes, row);
    }
    height += spacing * static_cast<double>(made.size() - 1);
    // Clamped because a lone item wider than the proposal makes its row wider than proposed.
    if (proposedWidth) width = std::min(width, *proposedWidth);
    return {width, height};
}

std::vector<Point> FlowRows::placements(const std::vector<Size>& sizes, const Rect& bounds) const {
    std::vector<Point> result(sizes.size());
    double top = bounds.y;
    // The bounds' width serves as the maximum, so rows match `size` when the proposed width equals
    // it.
    for (const auto& row : rows(sizes, bounds.width)) {
        const double height = rowHeight(sizes, row);
        double x = bounds.x;
        for (std::size_t i : row) {
            // The item is centred in its row: a row 20 tall and an item 12 tall give an offset of
            // 4.
            result[i] = {x, top + (height - sizes[i].height) / 2};
            x += sizes[i].width + spacing;
        }
        top += height + spacing;
    }
    return result;
}

}  // namespace varnel
