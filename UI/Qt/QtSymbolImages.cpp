#include "UI/Qt/QtSymbolImages.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

// The resource of the symbol drawings lives in this static library: it is registered by hand.
static void initialiseSymbolResources() { Q_INIT_RESOURCE(symbols); }

namespace varnel {

QtSymbolImages::QtSymbolImages() { initialiseSymbolResources(); }

QtSymbolImages& widgetSymbols() {
    static QtSymbolImages shared;
    return shared;
}

const Bitmap& QtSymbolImages::image(std::string_view name, Color color, double scale, double pointSize) {
    const SymbolEntry* entry = SymbolTable::entry(name);
    const Size size = SymbolTable::size(name, pointSize);
    if (entry == nullptr || size.width <= 0 || !std::isfinite(scale) || scale <= 0) return empty_;

    Key key{std::string(name), color.red, color.green, color.blue, color.alpha, pointSize, scale};
    if (auto found = cache_.find(key); found != cache_.end()) return found->second;

    Bitmap bitmap;
    QSvgRenderer renderer(
        QStringLiteral(":/symbols/") +
        QString::fromUtf8(entry->resource.data(), static_cast<qsizetype>(entry->resource.size())));
    if (auto made = Bitmap::make(size, scale); made && renderer.isValid()) {
        bitmap = std::move(*made);
        QImage image(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                     QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const double w = bitmap.width();
        const double h = bitmap.height();
        QRectF target(0, 0, w, h);
        switch (entry->transform) {
            case SymbolTransform::none:
                break;
            case SymbolTransform::mirrorHorizontally:
                painter.translate(w, 0);
                painter.scale(-1, 1);
                break;
            case SymbolTransform::rotateClockwise90:
                painter.translate(w, 0);
                painter.rotate(90);
                target = QRectF(0, 0, h, w);
                break;
        }
        const Rect& ink = entry->inkBox;
        renderer.setViewBox(QRectF(ink.x, ink.y, ink.width, ink.height));
        renderer.render(&painter, target);
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        auto unit = [](double c) {
            return static_cast<float>(std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0);
        };
        painter.fillRect(QRectF(0, 0, w, h), QColor::fromRgbF(unit(color.red), unit(color.green),
                                                              unit(color.blue), unit(color.alpha)));
        painter.end();
    }
    return cache_.emplace(std::move(key), std::move(bitmap)).first->second;
}

}  // namespace varnel
