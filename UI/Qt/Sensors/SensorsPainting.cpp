/*
 * Holds the shared painting helpers of the sensor widgets. paint draws into an off-screen bitmap
 * through a Canvas, with the appearance found on the widget or its nearest ancestor, and then
 * copies the bitmap onto the widget. Text is measured by the shared widget measurer. wrap and
 * elide fit UTF-8 text to a width without splitting a character.
 */
#include "UI/Qt/Sensors/SensorsPainting.h"

#include <QImage>
#include <QPainter>
#include <QVariant>
#include <optional>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Qt/QtCanvas.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/PaletteColor.h"

namespace varnel::SensorsPainting {

AppearanceVariant appearanceOf(const QWidget& widget) {
    // The nearest widget up the parent chain that has the property decides; with none, light is
    // used.
    for (const QWidget* at = &widget; at; at = at->parentWidget()) {
        const QVariant value = at->property(appearanceProperty);
        if (value.isValid()) return static_cast<AppearanceVariant>(value.toInt());
    }
    return AppearanceVariant::light;
}

AdaptiveColor accent() { return textColor(PaletteColor::cobalt); }

const TextMeasurer& measurer() { return widgetMeasurer(); }

void paint(QWidget& widget, const std::function<void(Canvas&, AppearanceVariant)>& draw) {
    // A widget with no area, or a bitmap that cannot be made, paints nothing.
    if (widget.width() <= 0 || widget.height() <= 0) return;
    const double ratio = widget.devicePixelRatioF();
    std::optional<Bitmap> bitmap =
        Bitmap::make(Size{static_cast<double>(widget.width()), static_cast<double>(widget.height())}, ratio);
    if (!bitmap) return;
    {
        QtCanvas canvas(*bitmap);
        // Painted while the window waits: no tall shape of it may go to Qt's thread pool.
        canvas.setOwnRasterAbove(widgetRasterRows);
        draw(canvas, appearanceOf(widget));
    }
    // This QImage constructor wraps the bitmap's bytes without copying them, and the bitmap
    // outlives the image and the painter.
    QImage image(bitmap->bytes(), bitmap->width(), bitmap->height(), bitmap->bytesPerRow(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&widget);
    drawWidgetPicture(painter, QPointF(0, 0), image);
}

Size symbolSize(std::string_view name, double pointSize) { return SymbolTable::size(name, pointSize); }

double drawSymbol(Canvas& canvas, std::string_view name, double pointSize, Point origin, Color color) {
    const Size size = symbolSize(name, pointSize);
    // The symbol image is asked for at scale 2. An empty image draws nothing, but the symbol's
    // width is still returned, so callers advance the same distance.
    const Bitmap& image = widgetSymbols().image(name, color, 2, pointSize);
    if (!image.isEmpty()) canvas.drawImage(image, Rect{origin.x, origin.y, size.width, size.height});
    return size.width;
}

std::vector<std::string> wrap(std::string_view text, const FontSpec& font, double width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    // Using <= lets the text after the last space run as a word, and empty text still makes one
    // pass. Each word joins the current line until the joined line is wider than the width; a
    // line's first word is always taken, even if it is too wide alone.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && measurer().advance(candidate, font) > width) {
            lines.push_back(std::move(line));
            line = std::string(word);
        } else {
            line = std::move(candidate);
        }
        start = end + 1;
    }
    // Empty text still yields one empty line.
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    // A word wider than the whole width (a path in a command) is broken where the width ends, never
    // drawn past the edge.
    std::vector<std::string> fitted;
    for (std::string& wide : lines) {
        while (measurer().advance(wide, font) > width) {
            std::size_t cut = 0;
            for (std::size_t next = 0; next < wide.size();) {
                std::size_t after = next + 1;
                // Bytes of the form 10xxxxxx continue a UTF-8 character, so cuts only fall before
                // a lead byte.
                while (after < wide.size() && (static_cast<unsigned char>(wide[after]) & 0xC0) == 0x80)
                    ++after;
                // The first character is always taken, so each piece holds at least one character
                // even if that character alone is too wide.
                if (cut > 0 && measurer().advance(std::string_view(wide).substr(0, after), font) > width)
                    break;
                cut = after;
                next = after;
            }
            // The loop stops when nothing can be cut or the whole rest would fit, which prevents a
            // loop that never ends.
            if (cut == 0 || cut >= wide.size()) break;
            fitted.push_back(wide.substr(0, cut));
            wide.erase(0, cut);
        }
        fitted.push_back(std::move(wide));
    }
    return fitted;
}

std::string elide(std::string_view text, const FontSpec& font, double width) {
    // Text that fits comes back unchanged, with no ellipsis.
    if (measurer().advance(text, font) <= width) return std::string(text);
    std::string cut(text);
    while (!cut.empty()) {
        // Drop one whole UTF-8 character.
        std::size_t at = cut.size() - 1;
        // The loop steps back to the character's lead byte so the erase removes the whole
        // character.
        while (at > 0 && (static_cast<unsigned char>(cut[at]) & 0xC0) == 0x80)
            --at;
        cut.erase(at);
        if (measurer().advance(cut + "\u2026", font) <= width) break;
    }
    // If no prefix fits, only the ellipsis is returned.
    return cut + "\u2026";
}

}  // namespace varnel::SensorsPainting
