#include "UI/Qt/Dropdown/CanvasWidget.h"

#include <QEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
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
    QPainter painter(this);
    // The device painted on: the window's backing store, or the image of QWidget::render.
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const double scale = device ? device->devicePixelRatioF() : devicePixelRatioF();
    paintScale_ = scale;
    // Only the part to repaint is drawn: a child's refresh repaints a small region of a large card.
    const QRect region = event->rect().intersected(rect());
    if (region.isEmpty()) return;
    std::optional<Bitmap> bitmap =
        Bitmap::make(Size{static_cast<double>(region.width()), static_cast<double>(region.height())}, scale);
    if (!bitmap || bitmap->width() == 0) return;
    const Size whole{static_cast<double>(width()), static_cast<double>(height())};
    if (const Bitmap* under = backdrop(whole, scale, appearanceOf(this)); under && under->scale() == scale)
        copyRows(*under, *bitmap, static_cast<int>(std::lround(region.x() * scale)),
                 static_cast<int>(std::lround(region.y() * scale)));
    {
        QtCanvas canvas(*bitmap);
        // Painted while the window waits: no shape of it may go to Qt's thread pool.
        canvas.setOwnRasterAbove(ownRasterRows);
        canvas.translate(-region.x(), -region.y());
        draw(canvas, Size{static_cast<double>(width()), static_cast<double>(height())}, appearanceOf(this));
    }
    QImage image(bitmap->bytes(), bitmap->width(), bitmap->height(), bitmap->bytesPerRow(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    drawWidgetPicture(painter, QPointF(region.topLeft()), image);
}

const Bitmap* CanvasWidget::backdrop(Size, double, AppearanceVariant) const { return nullptr; }

bool CanvasWidget::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) update();
    return QWidget::event(event);
}

}  // namespace varnel
