#include "UI/Qt/Dropdown/CanvasWidget.h"

#include <QEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include "UI/Drawing/Bitmap.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/QtCanvas.h"

namespace varnel {

void CanvasWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The device painted on: the window's backing store, or the image of QWidget::render.
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const double scale = device ? device->devicePixelRatioF() : devicePixelRatioF();
    paintScale_ = scale;
    const Size size{static_cast<double>(width()), static_cast<double>(height())};
    std::optional<Bitmap> bitmap = Bitmap::make(size, scale);
    if (!bitmap || bitmap->width() == 0) return;
    {
        QtCanvas canvas(*bitmap);
        draw(canvas, size, appearanceOf(this));
    }
    QImage image(bitmap->bytes(), bitmap->width(), bitmap->height(), bitmap->bytesPerRow(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    painter.drawImage(QPointF(0, 0), image);
}

bool CanvasWidget::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) update();
    return QWidget::event(event);
}

}  // namespace varnel
