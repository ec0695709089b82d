/*
 * Sends a synthesized left click to a widget, a press and then a release, at a given point or at
 * the widget's centre.
 */
#include "UI/Qt/Tests/Support/PointerEvents.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace varnel::testing {

void click(QWidget* widget, QPoint at) {
    // QPoint(0, 0) also counts as null, so a click at the widget's origin lands on its centre
    // instead.
    if (at.isNull()) at = widget->rect().center();
    const QPointF local(at);
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // After the release no button is held, so the buttons state is NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

}  // namespace varnel::testing
