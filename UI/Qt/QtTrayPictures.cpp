#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "UI/MenuBar/TrayPicture.h"
#include "UI/Qt/QtStatusNotifierItems.h"

// The pictures offered to the host: the item's own picture at the sizes panels ask for, and the
// square pictures of a host that fits every picture into a square box.

namespace varnel {

namespace {

// The picture's pixels as a host receives them: ARGB in network byte order, straight alpha.
TrayPixmap hostPixels(const QImage& image) {
    TrayPixmap picture{image.width(), image.height(), QByteArray(image.width() * image.height() * 4, 0)};
    auto* out = reinterpret_cast<unsigned char*>(picture.argb.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb value = qUnpremultiply(row[x]);
            *out++ = static_cast<unsigned char>(qAlpha(value));
            *out++ = static_cast<unsigned char>(qRed(value));
            *out++ = static_cast<unsigned char>(qGreen(value));
            *out++ = static_cast<unsigned char>(qBlue(value));
        }
    }
    return picture;
}

// The item's picture at `scale`: the highlight, then each layer's image (`imageOf`, none: skipped)
// centred in its frame at its own size.
TrayPixmap drawPicture(const StatusBarModel::Item& item, double width, double scale,
                       const std::function<const Bitmap*(std::size_t)>& imageOf) {
    const double height = item.buttonHeight.value_or(StatusBarHost::barHeight);
    const int pixelWidth = static_cast<int>(std::ceil(width * scale));
    const int pixelHeight = static_cast<int>(std::ceil(height * scale));
    if (pixelWidth <= 0 || pixelHeight <= 0) return {};
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        if (item.highlight.shown) {
            const Rect h = item.highlight.frame;
            const Color c = item.highlight.color;
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
            painter.drawRoundedRect(QRectF(h.x, h.y, h.width, h.height), item.highlight.cornerRadius,
                                    item.highlight.cornerRadius);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        for (std::size_t index = 0; index < item.layers.size(); ++index) {
            const StatusBarModel::Layer& layer = item.layers[index];
            const Bitmap* layerImage = imageOf(index);
            if (layerImage == nullptr || layerImage->isEmpty()) continue;
            const Bitmap& bitmap = *layerImage;
            QImage contents(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                            QImage::Format_ARGB32_Premultiplied);
            contents.setDevicePixelRatio(bitmap.scale());
            const Size size = bitmap.pointSize();
            painter.drawImage(QPointF(layer.frame.x + (layer.frame.width - size.width) / 2,
                                      layer.frame.y + (layer.frame.height - size.height) / 2),
                              contents);
        }
    }
    return hostPixels(image);
}

}  // namespace

QImage TrayPixmap::image() const {
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const unsigned char*>(argb.constData());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += 4)
            row[x] = qRgba(in[1], in[2], in[3], in[0]);
    }
    return image;
}

TrayPixmap QtStatusNotifierItems::pixmap(const StatusBarModel::Item& item, double width) {
    double scale = 1;
    for (const auto& layer : item.layers)
        if (layer.contents && !layer.contents->isEmpty()) scale = std::max(scale, layer.contents->scale());
    return drawPicture(item, width, scale, [&](std::size_t index) -> const Bitmap* {
        const auto& contents = item.layers[index].contents;
        return contents ? &*contents : nullptr;
    });
}

QList<TrayPixmap> QtStatusNotifierItems::pixmaps(const StatusBarModel::Item& item, double width) {
    const bool painted = std::all_of(item.layers.begin(), item.layers.end(), [](const auto& layer) {
        return layer.painter || !layer.contents || layer.contents->isEmpty();
    });
    if (!painted) {
        TrayPixmap only = pixmap(item, width);
        return only.width > 0 ? QList<TrayPixmap>{std::move(only)} : QList<TrayPixmap>{};
    }
    const double height = item.buttonHeight.value_or(StatusBarHost::barHeight);
    QList<TrayPixmap> sized;
    std::vector<std::optional<Bitmap>> images(item.layers.size());
    for (const int pixels : pictureHeights) {
        const double scale = pixels / height;
        for (std::size_t index = 0; index < item.layers.size(); ++index) {
            images[index].reset();
            const StatusBarModel::Layer& layer = item.layers[index];
            if (!layer.painter || !layer.contents || layer.contents->isEmpty()) continue;
            Bitmap image;
            if (layer.painter(scale, image)) images[index] = std::move(image);
        }
        TrayPixmap picture = drawPicture(item, width, scale, [&](std::size_t index) -> const Bitmap* {
            return images[index] ? &*images[index] : nullptr;
        });
        if (picture.width > 0) sized.push_back(std::move(picture));
    }
    return sized;
}

double QtStatusNotifierItems::contrast(QRgb a, QRgb b) { return TrayPicture::contrast(a, b); }

QRgb QtStatusNotifierItems::inkOn(QRgb background) { return TrayPicture::inkOn(background); }

TrayPixmap QtStatusNotifierItems::squarePicture(const StatusBarModel::Item& item, double width, int side,
                                                QRgb ink, int box) {
    if (box <= 0) box = side;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A figure of several lines (two flows) has each on a line of its own; the layout reads a
    // flow's direction, number and scale from it.
    std::vector<std::string> lines;
    for (const QString& line : QString::fromStdString(item.figure).split(QLatin1Char('\n'))) {
        const QString shown = line.simplified();
        if (!shown.isEmpty()) lines.push_back(shown.toStdString());
    }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (lines.empty()) {
            // No figure (a chart, a symbol): the item's own picture, as large as the box allows.
            const TrayPixmap wide = pixmap(item, width);
            if (wide.width > 0 && wide.height > 0) {
                const QImage picture = wide.image();
                const QImage fitted =
                    picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                painter.drawImage(QPointF((side - fitted.width()) / 2.0, (side - fitted.height()) / 2.0),
                                  fitted);
            }
        } else {
            // Laid out for the host's box and drawn at `side`: whichever picture the host takes and
            // scales into its box shows the same figure at the same size; the tooltip has the rest.
            QFont font = QGuiApplication::font();
            font.setBold(true);
            font.setPixelSize(100);
            const QFontMetricsF metrics(font);
            const TrayPicture::SquareLayout layout =
                TrayPicture::layLines(lines, item.mark, box, [&](const std::string& text) {
                    const QRectF glyphs = metrics.tightBoundingRect(QString::fromStdString(text));
                    return Rect{glyphs.x(), glyphs.y(), glyphs.width(), glyphs.height()};
                });
            // The mark's pixel letters in whole pixels of the picture, as crisp at this side as in
            // the box: as many pixels per cell as the box's fit in them, centred in the mark's band.
            if (layout.markScale > 0) {
                const double stretch = double(side) / box;
                const int cell = std::max(1, static_cast<int>(std::floor(layout.markScale * stretch)));
                const int x = (side - layout.mark.width * cell) / 2;
                const int y = static_cast<int>(
                    std::round((layout.markOrigin.y * stretch) +
                               (TrayPicture::markRows * (layout.markScale * stretch - cell)) / 2));
                for (const Rect& letter : layout.mark.cells)
                    painter.fillRect(QRectF(x + letter.x * cell, y + letter.y * cell, letter.width * cell,
                                            letter.height * cell),
                                     QColor::fromRgb(ink));
            }
            painter.scale(double(side) / box, double(side) / box);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgb(ink));
            const auto draw = [&](const TrayPicture::FigureFit& chosen, const Rect& room) {
                if (chosen.size <= 0) return;
                const double scale = chosen.size / 100;
                const Rect bounds = chosen.bounds;
                const double drawnWidth = bounds.width * scale * chosen.narrowing;
                const double drawnHeight = bounds.height * scale;
                // Centred in its room, the glyphs' bottom on a whole pixel of the box.
                const double left = room.x + (room.width - drawnWidth) / 2;
                const double bottom = std::round(room.y + (room.height + drawnHeight) / 2);
                QPainterPath path;
                path.addText(0, 0, font, QString::fromStdString(chosen.text));
                painter.save();
                painter.translate(left, bottom);
                painter.scale(scale * chosen.narrowing, scale);
                painter.translate(-bounds.x, -bounds.maxY());
                painter.drawPath(path);
                painter.restore();
            };
            draw(layout.figure, layout.figureRoom);
            if (layout.second) draw(*layout.second, layout.secondRoom);
        }
    }
    return hostPixels(image);
}

}  // namespace varnel
