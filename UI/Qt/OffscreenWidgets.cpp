/*
 * Starts a QApplication on the offscreen platform unless any core application exists. It also
 * offers helpers that run events until a first paint, size a widget for a given width, and render
 * a widget into a Bitmap. The paint counter is an event filter: it counts paint events but never
 * consumes them.
 */
#include "UI/Qt/OffscreenWidgets.h"

#include <QApplication>
#include <QEvent>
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
    // Any existing application is kept, even one that is not a GUI application.
    if (QCoreApplication::instance() != nullptr) return;  // one exists already: use it
    qputenv("QT_QPA_PLATFORM", "offscreen");
    state_->application = std::make_unique<QApplication>(state_->argc, state_->argv);
}

OffscreenWidgets::~OffscreenWidgets() = default;

void OffscreenWidgets::processEvents() { QCoreApplication::processEvents(); }

namespace {

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

bool processEventsUntilPainted(QWidget& widget, int turns) {
    PaintCounter paints;
    widget.installEventFilter(&paints);
    // Only the children present now are watched; widgets created during the turns are not counted.
    for (QWidget* child : widget.findChildren<QWidget*>())
        child->installEventFilter(&paints);
    // The loop stops after the first turn in which a paint is seen; at most `turns` turns run.
    for (int turn = 0; turn < turns && paints.count == 0; ++turn)
        QCoreApplication::processEvents();
    return paints.count > 0;
}

void layOutAtWidth(QWidget& widget, double width) {
    // Rounded to the nearest point, so 320.6 gives 321.
    const int w = static_cast<int>(std::lround(width));
    widget.resize(w, widget.hasHeightForWidth() ? widget.heightForWidth(w) : widget.sizeHint().height());
}

void renderWidget(QWidget& widget, Bitmap& into) {
    // The QImage writes straight into the bitmap's memory. Its device pixel ratio maps the
    // widget's points to `scale` pixels, and the fill clears the bitmap's old content.
    QImage image(into.bytes(), into.width(), into.height(), into.bytesPerRow(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(into.scale());
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

}  // namespace varnel
