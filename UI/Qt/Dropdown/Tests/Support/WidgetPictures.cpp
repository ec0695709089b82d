#include "UI/Qt/Dropdown/Tests/Support/WidgetPictures.h"

#include <QLayout>
#include <QPainter>

namespace varnel::testing {

void layOut(QWidget& widget, int width) {
    for (int pass = 0; pass < 3; ++pass) {
        // A widget whose measure follows its width (a row that takes a second line) measured itself
        // at the width of the pass before: the layouts' cached sizes are dropped, as the program's
        // own new layout after a resize drops them.
        for (QWidget* child : widget.findChildren<QWidget*>())
            child->updateGeometry();
        for (QLayout* layout : widget.findChildren<QLayout*>()) {
            layout->invalidate();
            layout->activate();
        }
        if (widget.layout()) widget.layout()->activate();
        const QSize hint = widget.sizeHint();
        widget.resize(width > 0 ? width : hint.width(), hint.height());
        if (widget.layout()) widget.layout()->setGeometry(widget.rect());
        for (QWidget* child : widget.findChildren<QWidget*>()) {
            if (child->layout()) child->layout()->setGeometry(child->rect());
        }
    }
}

QImage render(QWidget& widget, double scale) {
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.setDevicePixelRatio(1);
    return image;
}

QRect frameIn(const QWidget& child, const QWidget& ancestor) {
    return QRect(child.mapTo(&ancestor, QPoint(0, 0)), child.size());
}

}  // namespace varnel::testing
