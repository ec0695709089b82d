#pragma once

#include <cmath>
#include <string_view>
#include "UI/Drawing/FontSpec.h"

namespace varnel {

/// Measures texts in the pinned family, in points at 72 dpi without hinting, so a width measured here
/// equals the width drawn by the canvas at any scale. Texts are UTF-8. Main thread only.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;

    /// The advance width of `text` on one line (never wrapped), in points, unrounded. An empty text is 0.
    virtual double advance(std::string_view text, const FontSpec& font) const = 0;
    /// The font's ascender above the baseline, in points (positive).
    virtual double ascender(const FontSpec& font) const = 0;
    /// The font's descender, in points, negative below the baseline.
    virtual double descender(const FontSpec& font) const = 0;

    /// The line height used by the pictures: the ceiling of (ascender − descender).
    double lineHeight(const FontSpec& font) const { return std::ceil(ascender(font) - descender(font)); }
};

}  // namespace varnel
