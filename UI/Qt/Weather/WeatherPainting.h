#pragma once

#include <string>
#include <string_view>
#include <vector>
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/FontSpec.h"
#include "UI/Values/AppearanceVariant.h"

namespace varnel {

// What the weather views share to draw their texts and symbols on the canvas with the widgets'
// measurer. Main thread.
namespace WeatherPainting {

/// The width of the dropdown cards' contents, in points.
double cardContentWidth();

double advance(std::string_view text, const FontSpec& font);
double ascender(const FontSpec& font);
/// Ascender minus descender, unrounded.
double lineHeight(const FontSpec& font);

/// Draws one line with its baseline at `baseline`, starting at `x`.
void text(Canvas& canvas, std::string_view line, double x, double baseline, const FontSpec& font,
          Color color);

/// `font` made smaller, down to `minimumScale` of its size, until `line` fits `width`.
FontSpec fitting(std::string_view line, const FontSpec& font, double width, double minimumScale);

/// `text` wrapped to `width`, at most `maximumLines` lines (the last shortened with "…" when more
/// would follow); no limit when 0.
std::vector<std::string> lines(std::string_view text, const FontSpec& font, double width,
                               std::size_t maximumLines = 0);

/// Draws the weather symbol `name` at `size` points centred on (`centreX`, `centreY`).
void symbol(Canvas& canvas, std::string_view name, double size, double centreX, double centreY, double scale,
            AppearanceVariant appearance);

}  // namespace WeatherPainting

}  // namespace varnel
