/*
 * Answers text measurements from two caches in front of the source measurer: advances keyed by
 * font and text, and line metrics per font. A miss asks the source and stores the answer; a full
 * cache is emptied whole first.
 */
#include "UI/Drawing/CachingTextMeasurer.h"

#include <algorithm>

namespace varnel {

double CachingTextMeasurer::advance(std::string_view text, const FontSpec& font) const {
    // Empty text is 0, without asking the source or counting a measurement.
    if (text.empty()) return 0;
    if (auto found = advances_.find(KeyView{font, text}); found != advances_.end()) return found->second;
    const double width = source_->advance(text, font);
    ++measured_;
    // With the default limit, the 4097th distinct text clears all 4096 and is then stored alone.
    if (advances_.size() >= limit_) advances_.clear();
    advances_.emplace(Key{font, std::string(text)}, width);
    return width;
}

double CachingTextMeasurer::ascender(const FontSpec& font) const { return lines(font).ascender; }

double CachingTextMeasurer::descender(const FontSpec& font) const { return lines(font).descender; }

const CachingTextMeasurer::Lines& CachingTextMeasurer::lines(const FontSpec& font) const {
    // The interface uses a few dozen fonts: a list searched in order is enough.
    const auto found =
        std::find_if(lines_.begin(), lines_.end(), [&font](const Lines& each) { return each.font == font; });
    if (found != lines_.end()) return *found;
    if (lines_.size() >= limit_) lines_.clear();
    return lines_.emplace_back(Lines{font, source_->ascender(font), source_->descender(font)});
}

}  // namespace varnel
