/*
 * Shared measuring and drawing helpers for the weather widgets, all measuring through the widget
 * measurer so that layout and painting agree. Text is placed by baseline: the canvas draws from a
 * top-left point, so text() moves up by the font's ascender. fitting scales a font down to a width
 * with a floor, and lines wraps text and ends a cut-off last line in an ellipsis.
 */
#include "UI/Qt/Weather/WeatherPainting.h"

#include <algorithm>
#include "UI/Dropdown/PopoverRootRules.h"
#include "UI/Dropdown/TextLines.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Weather/WeatherSymbol.h"

namespace varnel::WeatherPainting {

// The popover width less 12 taken four times, 48 in all.
double cardContentWidth() { return PopoverRootRules::popoverWidth - 4 * 12; }

double advance(std::string_view text, const FontSpec& font) { return widgetMeasurer().advance(text, font); }

double ascender(const FontSpec& font) { return widgetMeasurer().ascender(font); }

double lineHeight(const FontSpec& font) {
    return widgetMeasurer().ascender(font) - widgetMeasurer().descender(font);
}

void text(Canvas& canvas, std::string_view line, double x, double baseline, const FontSpec& font,
          Color color) {
    // An empty line draws nothing.
    if (line.empty()) return;
    canvas.drawText(line, Point{x, baseline - ascender(font)}, font, color);
}

FontSpec fitting(std::string_view line, const FontSpec& font, double width, double minimumScale) {
    const double ideal = advance(line, font);
    // A zero or negative measured width returns the font unchanged, which also avoids dividing by
    // zero.
    if (ideal <= width || ideal <= 0) return font;
    FontSpec smaller = font;
    smaller.size = font.size * std::max(minimumScale, width / ideal);
    return smaller;
}

std::vector<std::string> lines(std::string_view text, const FontSpec& font, double width,
                               std::size_t maximumLines) {
    std::vector<std::string> result = wrappedLines(text, width, font, widgetMeasurer());
    // A maximumLines of 0 means no limit.
    if (maximumLines == 0 || result.size() <= maximumLines) return result;
    result.resize(maximumLines);
    std::string& last = result.back();
    // The last line kept ends in "…", shortened until it fits.
    std::string shortened = last + "\u2026";
    // Each pass drops one code point and measures again. If everything is dropped the line is only
    // "…", even when that alone is too wide.
    while (!last.empty() && WeatherPainting::advance(shortened, font) > width) {
        // One whole code point off the end: its continuation bytes, then its first byte.
        unsigned char removed = 0;
        do {
            removed = static_cast<unsigned char>(last.back());
            last.pop_back();
        } while (!last.empty() && (removed & 0xC0) == 0x80);
        shortened = last + "\u2026";
    }
    last = shortened;
    return result;
}

void symbol(Canvas& canvas, std::string_view name, double size, double centreX, double centreY, double scale,
            AppearanceVariant appearance) {
    const WeatherSymbol picture(name, size);
    // The symbol's image is offset by half its size, so it is centred on the given point.
    const Size box = picture.imageSize();
    picture.draw(canvas, widgetSymbols(), {centreX - box.width / 2, centreY - box.height / 2}, scale,
                 appearance);
}

}  // namespace varnel::WeatherPainting
