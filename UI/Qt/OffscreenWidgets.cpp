#include "UI/Qt/OffscreenWidgets.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cmath>

namespace varnel {

struct OffscreenWidgets::State {
    int argc = 1;
    char name[16] = "varnel";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
};

OffscreenWidgets::OffscreenWidgets() : state_(std::make_unique<State>()) {
    if (QCoreApplication::instance() != nullptr) return;  // one exists already: use it
    qputenv("QT_QPA_PLATFORM", "offscreen");
    state_->application = std::make_unique<QApplication>(state_->argc, state_->argv);
}

OffscreenWidgets::~OffscreenWidgets() = default;

void OffscreenWidgets::processEvents() { QCoreApplication::processEvents(); }

void layOutAtWidth(QWidget& widget, double width) {
    const int w = static_cast<int>(std::lround(width));
    widget.resize(w, widget.hasHeightForWidth() ? widget.heightForWidth(w) : widget.sizeHint().height());
}

void renderWidget(QWidget& widget, Bitmap& into) {
    QImage image(into.bytes(), into.width(), into.height(), into.bytesPerRow(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(into.scale());
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

}  // namespace varnel
