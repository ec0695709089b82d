#include "UI/Dropdown/FigureColumnWidths.h"

#include <algorithm>
#include "UI/Values/VNFont.h"

namespace varnel {

double FigureColumnWidths::width(std::string_view text, const FontSpec& font) {
    Key key{font, std::string(text)};
    if (auto found = cache_.find(key); found != cache_.end()) return found->second;
    const double measuredWidth = measurer_->advance(text, font);
    ++measured_;
    // Cells show live figures, so new texts keep coming while a dropdown stays open: past the
    // limit the widths start over rather than grow for the whole session.
    if (cache_.size() >= capacity) cache_.clear();
    cache_.emplace(std::move(key), measuredWidth);
    return measuredWidth;
}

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
    static FigureColumnWidths widths(measurer);
    if (widths.measurer_ != &measurer) {
        widths.measurer_ = &measurer;
        widths.cache_.clear();
    }
    return widths;
}

}  // namespace varnel
