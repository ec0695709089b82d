#include "UI/Qt/Dropdown/CanvasWidget.h"

#include <QEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>
#include "UI/Drawing/Bitmap.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/QtCanvas.h"

namespace varnel {

namespace {

// Copies the pixels of `from` starting at (x, y) into `to` from its top left corner, as far as both
// reach.
void copyRows(const Bitmap& from, Bitmap& to, int x, int y) {
    if (x < 0 || y < 0 || x >= from.width() || y >= from.height()) return;
    const int columns = std::min(to.width(), from.width() - x);
    const int rows = std::min(to.height(), from.height() - y);
    const auto source = from.pixels();
    const auto target = to.pixels();
    for (int row = 0; row < rows; ++row) {
        const auto start = source.begin() + static_cast<std::ptrdiff_t>(y + row) * from.width() + x;
        std::copy(start, start + columns, target.begin() + static_cast<std::ptrdiff_t>(row) * to.width());
    }
}

}  // namespace

void CanvasWidget::paintEvent(QPaintEvent* event) {
    if (isBlank()) return;
    QPainter painter(this);
    // The device painted on: the window's backing store, or the image of QWidget::render.
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const double scale = device ? device->devicePixelRatioF() : devicePixelRatioF();
    paintScale_ = scale;
    const AppearanceVariant appearance = appearanceOf(this);
    const Size whole{static_cast<double>(width()), static_cast<double>(height())};
    const Bitmap* under = backdrop(whole, scale, appearance);
    if (under != nullptr && under->scale() != scale) under = nullptr;
    // Only the parts to repaint are drawn, each on its own: figures changed at the top and at the
    // bottom of a card repaint two small parts of it, not the box holding both. A region in many
    // pieces is drawn as that box.
    constexpr int mostParts = 16;
    const QRegion region = event->region().intersected(rect());
    std::vector<QRect> parts;
    if (region.rectCount() > mostParts)
        parts.push_back(region.boundingRect());
    else
        parts.assign(region.begin(), region.end());
    std::vector<Bitmap> bitmaps;
    std::vector<WidgetPicture> pictures;
    bitmaps.reserve(parts.size());
    for (const QRect& part : parts) {
        std::optional<Bitmap> bitmap =
            Bitmap::make(Size{static_cast<double>(part.width()), static_cast<double>(part.height())}, scale);
        if (!bitmap || bitmap->width() == 0) continue;
        if (under != nullptr)
            copyRows(*under, *bitmap, static_cast<int>(std::lround(part.x() * scale)),
                     static_cast<int>(std::lround(part.y() * scale)));
        {
            QtCanvas canvas(*bitmap);
            // Painted while the window waits: no shape of it may go to Qt's thread pool.
            canvas.setOwnRasterAbove(ownRasterRows);
            canvas.translate(-part.x(), -part.y());
            draw(canvas, whole, appearance);
        }
        bitmaps.push_back(std::move(*bitmap));
        const Bitmap& drawn = bitmaps.back();
        QImage image(drawn.bytes(), drawn.width(), drawn.height(), drawn.bytesPerRow(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        pictures.push_back({QPointF(part.topLeft()), std::move(image)});
    }
    drawWidgetPictures(painter, pictures);
}

const Bitmap* CanvasWidget::backdrop(Size, double, AppearanceVariant) const { return nullptr; }

const Bitmap* KeptPicture::get(Size size, double scale, AppearanceVariant appearance,
                               const std::function<void(Canvas&)>& draw) const {
    if (!bitmap_ || size_ != size || bitmap_->scale() != scale || appearance_ != appearance) {
        bitmap_ = Bitmap::make(size, scale);
        if (!bitmap_) return nullptr;
        QtCanvas canvas(*bitmap_);
        canvas.setOwnRasterAbove(widgetRasterRows);
        draw(canvas);
        size_ = size;
        appearance_ = appearance;
    }
    return &*bitmap_;
}

bool CanvasWidget::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) update();
    return QWidget::event(event);
}

}  // namespace varnel
