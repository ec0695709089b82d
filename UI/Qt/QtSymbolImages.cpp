/*
 * Turns named symbols into cached bitmaps. image and layeredImage trim the colours to the symbol's
 * layer count and pass them to render. render keys the cache on name, colour channels, point size
 * and scale. On a miss it wraps a fresh Bitmap's bytes in a QImage, draws each SVG through the
 * entry's ink box, tints it and composites layers back to front, first clearing a widened outline
 * for layers that knock out. Failed renders are cached as empty bitmaps.
 */
#include "UI/Qt/QtSymbolImages.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

// The resource of the symbol drawings lives in this static library: it is registered by hand.
static void initialiseSymbolResources() { Q_INIT_RESOURCE(symbols); }

namespace varnel {

namespace {

QColor symbolColor(Color color) {
    // NaN or infinite channels become 0 and the rest are clamped to 0–1, so 1.4 gives 1 and -0.2
    // gives 0, and fromRgbF never receives an out-of-range value.
    auto unit = [](double c) { return static_cast<float>(std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0); };
    return QColor::fromRgbF(unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha));
}

QString resourcePath(std::string_view resource) {
    // The view is converted by its size, so the resource name need not be null-terminated.
    return QStringLiteral(":/symbols/") +
           QString::fromUtf8(resource.data(), static_cast<qsizetype>(resource.size()));
}

// Renders the drawing `resource` through the entry's ink box and transform onto a clear image of
// the target's size, in black; false when the drawing cannot be read.
bool renderDrawing(std::string_view resource, const SymbolEntry& entry, QImage& target) {
    QSvgRenderer renderer(resourcePath(resource));
    if (!renderer.isValid()) return false;
    // The target is cleared first because one layer image is reused for every layer, and the
    // previous layer's pixels would otherwise show through.
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const double w = target.width();
    const double h = target.height();
    QRectF box(0, 0, w, h);
    switch (entry.transform) {
        case SymbolTransform::none:
            break;
        // Translating by the width before negating x keeps the flipped drawing inside the image
        // rather than at negative x.
        case SymbolTransform::mirrorHorizontally:
            painter.translate(w, 0);
            painter.scale(-1, 1);
            break;
        // After translating by w and rotating 90 degrees, local x runs down the image and local y
        // runs right to left, so the box must be h wide and w tall to cover the target; a 20×10
        // image renders into a 10×20 box.
        case SymbolTransform::rotateClockwise90:
            painter.translate(w, 0);
            painter.rotate(90);
            box = QRectF(0, 0, h, w);
            break;
    }
    const Rect& ink = entry.inkBox;
    // The view box limits the drawing to its ink box, so the ink, not the whole SVG canvas, is
    // stretched over the box.
    renderer.setViewBox(QRectF(ink.x, ink.y, ink.width, ink.height));
    renderer.render(&painter, box);
    return true;
}

void tint(QImage& image, Color color) {
    QPainter painter(&image);
    // SourceIn keeps each pixel's alpha and takes the fill's colour, so the black drawing is
    // recoloured with its antialiased edges intact; a pixel of alpha a ends at a times the
    // colour's alpha.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), symbolColor(color));
}

// Clears from `image` the shape `mask` widened by `radius` pixels: the mask moved to sixteen points
// around a circle, each copy erasing by its alpha.
void knockOut(QImage& image, const QImage& mask, double radius) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // DestinationOut removes destination alpha in proportion to source alpha, so each drawn copy
    // of the mask erases rather than paints.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    constexpr int steps = 16;
    for (int step = 0; step < steps; ++step) {
        // Copies land every 22.5 degrees; with radius 3 the first is at (3, 0) and the fifth at
        // (0, 3).
        const double angle = 2 * std::numbers::pi * step / steps;
        painter.drawImage(QPointF(radius * std::cos(angle), radius * std::sin(angle)), mask);
    }
    // The unshifted copy also clears the area under the shape itself, not only the ring around it.
    painter.drawImage(QPointF(0, 0), mask);
}

}  // namespace

QtSymbolImages::QtSymbolImages() { initialiseSymbolResources(); }

QtSymbolImages& widgetSymbols() {
    // Built on first call, so its constructor registers the resources before any image is drawn.
    static QtSymbolImages shared;
    return shared;
}

const Bitmap& QtSymbolImages::image(std::string_view name, Color color, double scale, double pointSize) {
    // A symbol without layers counts as one, so one colour is passed; the array holds three
    // copies, so at most three are passed.
    const std::size_t layers = std::max<std::size_t>(1, SymbolTable::layers(name).size());
    const std::array<Color, 3> colors{color, color, color};
    return render(name, std::span(colors).first(std::min(layers, colors.size())), scale, pointSize);
}

const Bitmap& QtSymbolImages::layeredImage(std::string_view name, std::span<const Color> layerColors,
                                           double scale, double pointSize) {
    // With no colours there is nothing to tint with, and render reads the first colour, so the
    // shared empty bitmap is returned.
    if (layerColors.empty()) return empty_;
    const std::size_t layers = std::max<std::size_t>(1, SymbolTable::layers(name).size());
    // Surplus colours are dropped, so two colours for a one-layer symbol give the same cache key
    // as one.
    return render(name, layerColors.first(std::min(layers, layerColors.size())), scale, pointSize);
}

const Bitmap& QtSymbolImages::render(std::string_view name, std::span<const Color> layerColors, double scale,
                                     double pointSize) {
    const SymbolEntry* entry = SymbolTable::entry(name);
    const Size size = SymbolTable::size(name, pointSize);
    // Unknown names, zero-width sizes and non-finite or non-positive scales return the empty
    // bitmap without adding a cache entry.
    if (entry == nullptr || size.width <= 0 || !std::isfinite(scale) || scale <= 0) return empty_;

    // Colours are flattened to four doubles each so the tuple key can compare them; two colours
    // make an eight-element vector.
    std::vector<double> channels;
    channels.reserve(layerColors.size() * 4);
    for (const Color& color : layerColors)
        channels.insert(channels.end(), {color.red, color.green, color.blue, color.alpha});
    Key key{std::string(name), std::move(channels), pointSize, scale};
    // Entries are never erased and map nodes do not move, so the returned reference stays valid
    // across later calls.
    if (auto found = cache_.find(key); found != cache_.end()) return found->second;

    Bitmap bitmap;
    if (auto made = Bitmap::make(size, scale)) {
        bitmap = std::move(*made);
        // The QImage draws straight into the bitmap's buffer at its row stride, so no copy back is
        // needed.
        QImage image(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                     QImage::Format_ARGB32_Premultiplied);
        const std::span<const SymbolLayer> layers = SymbolTable::layers(name);
        bool drawn = false;
        if (layers.empty()) {
            drawn = renderDrawing(entry->resource, *entry, image);
            if (drawn) tint(image, layerColors.front());
            // The count rises even when the drawing cannot be read.
            ++drawingsRendered_;
        } else {
            image.fill(Qt::transparent);
            QImage layerImage(image.size(), QImage::Format_ARGB32_Premultiplied);
            // Converts the knock-out gap from drawing units to pixels: a 32-pixel image of a
            // 16-unit ink box gives 2 pixels per unit.
            const double pixelsPerUnit = image.height() / entry->inkBox.height;
            for (std::size_t i = 0; i < layers.size(); ++i) {
                ++drawingsRendered_;
                if (!renderDrawing(layers[i].resource, *entry, layerImage)) continue;
                drawn = true;
                // The gap is cut from the layers already composited, before this layer is drawn,
                // so the layer itself is never erased.
                if (layers[i].knocksOut)
                    knockOut(image, layerImage, SymbolTable::knockOutGap * pixelsPerUnit);
                // Layers beyond the supplied colours reuse the last one: three layers with two
                // colours paint the third in the second colour.
                tint(layerImage, layerColors[std::min(i, layerColors.size() - 1)]);
                QPainter painter(&image);
                painter.drawImage(QPointF(0, 0), layerImage);
            }
        }
        // When no drawing could be read, an empty bitmap is cached, so a broken symbol is not
        // rendered again; a failed Bitmap::make caches one too.
        if (!drawn) bitmap = Bitmap();
    }
    return cache_.emplace(std::move(key), std::move(bitmap)).first->second;
}

}  // namespace varnel
