#pragma once

#include <cstddef>
#include <string_view>
#include "UI/Drawing/CachingTextMeasurer.h"
#include "UI/Drawing/FontSpec.h"
#include "UI/Drawing/TextMeasurer.h"
#include "UI/Dropdown/FigureColumns.h"

namespace varnel {

/// The width of the cells of figure columns. A cell is as wide as the widest of every template in
/// `VNFont.value`, both column titles in `VNFont.caption` and its own text (in the caption font for a
/// header cell, the value font otherwise); its text sits at the trailing edge. Widths are cached per
/// font and text, so a steady refresh measures nothing new; at `capacity` texts the cache starts
/// over. Main thread only.
class FigureColumnWidths {
public:
    static constexpr std::size_t capacity = 4096;

    explicit FigureColumnWidths(const TextMeasurer& measurer) : widths_(measurer, capacity) {}

    /// The width shared by every cell: the widest template and title (0 when all are empty).
    double sharedWidth(const FigureColumns& columns);
    /// The width of one cell showing `text`: the shared width, or the text's own when wider.
    double cellWidth(const FigureColumns& columns, std::string_view text, bool isHeader);

    /// How many texts were measured so far (not answered from the cache).
    std::size_t measured() const noexcept { return widths_.measured(); }

    /// The shared instance of the main thread, over `measurer`. Given another measurer than the last
    /// call, it forgets the widths measured with that one and measures with this one.
    static FigureColumnWidths& shared(const TextMeasurer& measurer);

private:
    double width(std::string_view text, const FontSpec& font) const { return widths_.advance(text, font); }

    CachingTextMeasurer widths_;
};

}  // namespace varnel
