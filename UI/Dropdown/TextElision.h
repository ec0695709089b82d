#pragma once

#include <string>
#include <string_view>
#include "UI/Drawing/FontSpec.h"
#include "UI/Drawing/TextMeasurer.h"

namespace varnel {

/// The ellipsis that ends a shortened text.
inline constexpr std::string_view ellipsis = "\u2026";

/// `text` when it fits `width` in `font`; otherwise its longest leading part (cut between code points,
/// trailing blanks dropped) followed by "…" that fits, or "…" alone when nothing more fits.
std::string elidedText(std::string_view text, double width, const FontSpec& font,
                       const TextMeasurer& measurer);

}  // namespace varnel
