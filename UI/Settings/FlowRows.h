#pragma once

#include <cstddef>
#include <optional>
#include <vector>
#include "UI/Drawing/Geometry.h"

namespace varnel {

/// The wrapping rows of the settings window's chip layout: items left to right at their ideal
/// sizes, `spacing` points apart on a row and between rows.
struct FlowRows {
    double spacing = 0;

    /// The indices of `sizes` on each row for rows at most `maxWidth` wide: a new row starts before
    /// an item when the row so far is not empty and the item would make it wider than `maxWidth`, so
    /// an item wider than that stands alone on its row and is not narrowed. No empty rows.
    std::vector<std::vector<std::size_t>> rows(const std::vector<Size>& sizes, double maxWidth) const;

    /// The layout's size for a proposed width (none: unlimited): the widest row, limited to the
    /// proposed width, by the rows' heights and the spacing between them; zero without items.
    Size size(const std::vector<Size>& sizes, std::optional<double> proposedWidth) const;

    /// Each item's top-left corner in `bounds`: rows from the top, each item from the left edge,
    /// centred vertically in its row (as tall as its tallest item).
    std::vector<Point> placements(const std::vector<Size>& sizes, const Rect& bounds) const;
};

}  // namespace varnel
