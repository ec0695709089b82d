#pragma once

#include <string>
#include <string_view>
#include <vector>
#include "UI/Drawing/FontSpec.h"
#include "UI/Drawing/TextMeasurer.h"

namespace varnel {

/// `text` when it fits `width` in `font`; otherwise as many of its leading and trailing code points
/// as fit around a "…" in the middle (the head gets the extra one), or "…" alone.
std::string middleElidedText(std::string_view text, double width, const FontSpec& font,
                             const TextMeasurer& measurer);

/// `text` broken into lines no wider than `width` at spaces (and at line feeds); a word wider than the
/// width stands on its own line, shortened with "…". An empty text is no line.
std::vector<std::string> wrappedLines(std::string_view text, double width, const FontSpec& font,
                                      const TextMeasurer& measurer);
/// The same, at most `maximum` lines (at least one): the last of them takes the rest of the text and
/// ends in "…" when it does not fit.
std::vector<std::string> wrappedLines(std::string_view text, double width, const FontSpec& font,
                                      const TextMeasurer& measurer, std::size_t maximum);

}  // namespace varnel
