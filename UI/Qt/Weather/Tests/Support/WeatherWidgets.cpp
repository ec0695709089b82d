#include "Support/WeatherWidgets.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>

namespace varnel::testing {

void showLaidOut(QWidget& widget, int width) {
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        if (widget.layout()) widget.layout()->activate();
        const int height =
            widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
        widget.resize(width, height);
    }
    QApplication::processEvents();
}

void click(QWidget* widget, QPoint at) {
    if (at.isNull()) at = widget->rect().center();
    const QPointF local(at);
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

}  // namespace varnel::testing
