/*
 * Shows a widget off screen at a fixed width and settles its height by repeated layout passes.
 */
#include "Support/WeatherWidgets.h"

#include <QApplication>
#include <QLayout>

namespace varnel::testing {

void showLaidOut(QWidget& widget, int width) {
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    // Three passes let a height that depends on the width settle: each resize can change wrapping,
    // which changes the height asked for on the next pass.
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        if (widget.layout()) widget.layout()->activate();
        const int height =
            widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
        widget.resize(width, height);
    }
    QApplication::processEvents();
}

}  // namespace varnel::testing
