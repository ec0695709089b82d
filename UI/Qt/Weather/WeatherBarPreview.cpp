/*
 * Shows the weather status item's picture and sizes itself to it, redrawing the picture lazily in
 * image() whenever the content, the appearance or the device pixel ratio differs from the cached
 * drawing.
 */
#include "UI/Qt/Weather/WeatherBarPreview.h"

#include <QEvent>
#include <cmath>
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/MenuBarItemView.h"

namespace varnel {

WeatherBarPreview::WeatherBarPreview(WeatherBarContent content, MenuBarRenderer& renderer, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), renderer_(renderer) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString(content_.accessibilityLabel));
}

void WeatherBarPreview::setContent(WeatherBarContent content) {
    if (content == content_) return;
    content_ = std::move(content);
    // Dropping the cached drawing makes the next image() call draw the new content.
    drawn_.reset();
    setAccessibleName(QString::fromStdString(content_.accessibilityLabel));
    updateGeometry();
    update();
}

const BarImage& WeatherBarPreview::image() const {
    const bool dark = isDark(appearanceOf(this));
    const double scale = devicePixelRatioF();
    // The scale is compared as well as the appearance, so moving to a screen with another pixel
    // ratio also causes a redraw.
    if (!drawn_ || drawn_->dark != dark || drawn_->scale != scale)
        drawn_ = Drawn{content_.image(renderer_, dark, scale), dark, scale};
    return drawn_->image;
}

QSize WeatherBarPreview::sizeHint() const {
    const Size size = image().size;
    // Subtracting 1e-6 keeps a width such as 52.0000001 from rounding up to 53, while 52.4 still
    // becomes 53.
    return {static_cast<int>(std::ceil(size.width - 1e-6)), static_cast<int>(std::ceil(size.height - 1e-6))};
}

void WeatherBarPreview::paintEvent(QPaintEvent*) { paintBarImage(*this, image()); }

void WeatherBarPreview::changeEvent(QEvent* event) {
    // A new appearance comes with a new palette; the picture follows at the next paint.
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace varnel
