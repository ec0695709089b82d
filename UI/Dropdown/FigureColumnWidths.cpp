/*
 * Works out figure-column cell widths from measured text widths, going through the caching
 * measurer so that a text already measured in a font is not measured again.
 */
#include "UI/Dropdown/FigureColumnWidths.h"

#include <algorithm>
#include "UI/Values/VNFont.h"

namespace varnel {

double FigureColumnWidths::sharedWidth(const FigureColumns& columns) {
    double widest = 0;
    for (const std::string& sample : columns.templates)
        widest = std::max(widest, width(sample, VNFont::value));
    widest = std::max(widest, width(columns.first.title, VNFont::caption));
    return std::max(widest, width(columns.second.title, VNFont::caption));
}

double FigureColumnWidths::cellWidth(const FigureColumns& columns, std::string_view text, bool isHeader) {
    return std::max(sharedWidth(columns), width(text, isHeader ? VNFont::caption : VNFont::value));
}

FigureColumnWidths& FigureColumnWidths::shared(const TextMeasurer& measurer) {
    static const TextMeasurer* current = &measurer;
    static FigureColumnWidths widths(measurer);
    // The function-local statics bind to the first measurer; a call with a different one swaps in
    // a fresh instance, dropping the widths cached with the old one.
    if (current != &measurer) {
        current = &measurer;
        widths = FigureColumnWidths(measurer);
    }
    return widths;
}

}  // namespace varnel
