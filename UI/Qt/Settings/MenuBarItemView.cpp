/*
 * Shows one module's status item picture in a widget and paints it. `picture()` makes the picture
 * lazily and caches it together with the dark flag it was made for, so a change of appearance
 * remakes it on the next read. The observation remakes it whenever something it read changes, then
 * asks for new geometry and a repaint. Both `sizeHint` and `paintEvent` go through `picture()`.
 * `paintBarImage` wraps the item's bitmap in a `QImage`, tints template images, and draws the
 * result at the widget's left edge.
 */
#include "UI/Qt/Settings/MenuBarItemView.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include "UI/MenuBar/BarRoundModel.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/SettingsColors.h"

namespace varnel {

MenuBarItemView::MenuBarItemView(ModuleKind kind, const BarRoundModel& model, MenuBarRenderer& renderer,
                                 std::function<MenuBarConfiguration()> configuration, QWidget* parent)
    : QWidget(parent),
      kind_(kind),
      model_(model),
      renderer_(renderer),
      configuration_(std::move(configuration)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // What the picture reads (the configuration, the preview's figures) is observed; a change draws
    // the picture again with the appearance and scale of the last drawing.
    observation_ = Observation::rearming([this] { rebuild(); },
                                         [this] {
                                             updateGeometry();
                                             update();
                                         });
}

MenuBarItemView::~MenuBarItemView() { observation_.cancel(); }

MenuBarItem::Picture MenuBarItemView::make(bool dark, double scale) const {
    const MenuBarItem item{kind_, configuration_(), false};
    return item.picture(model_, renderer_, dark, scale);
}

void MenuBarItemView::rebuild() {
    // Stores the dark flag along with the picture, so `picture()` can tell whether the cached
    // picture is still current.
    pictureDark_ = isDark(appearanceOf(this));
    picture_ = make(pictureDark_, devicePixelRatioF());
    setAccessibleName(QString::fromStdString(picture_->accessibilityLabel));
}

const MenuBarItem::Picture& MenuBarItemView::picture() const {
    const bool dark = isDark(appearanceOf(this));
    // The cache is remade on first use, or when the appearance has flipped since the last drawing.
    if (!picture_ || dark != pictureDark_) {
        picture_ = make(dark, devicePixelRatioF());
        pictureDark_ = dark;
    }
    return *picture_;
}

void MenuBarItemView::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

QSize MenuBarItemView::sizeHint() const {
    const Size size = picture().image.size;
    // Subtracting 1e-6 before `ceil` keeps a size that is whole up to rounding error from rising
    // by a point. For example, 20.0000001 gives 20, while 20.3 gives 21.
    return {static_cast<int>(std::ceil(size.width - 1e-6)), static_cast<int>(std::ceil(size.height - 1e-6))};
}

void MenuBarItemView::paintEvent(QPaintEvent*) { paintBarImage(*this, picture().image, opacity_); }

void paintBarImage(QWidget& widget, const BarImage& image, double opacity) {
    if (image.bitmap.isEmpty()) return;
    const Bitmap& bitmap = image.bitmap;
    QImage drawn(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isTemplate) {
        // A template's alpha carries the drawing; the primary text colour fills it.
        drawn = drawn.copy();
        // The copy detached the image from the bitmap's memory, so the tint below writes into a
        // separate buffer.
        QPainter tint(&drawn);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(drawn.rect(), qtColorIn(&widget, primaryText));
    }
    // Using the bitmap's scale as the device pixel ratio makes the image draw at its size in
    // points, not in pixels.
    drawn.setDevicePixelRatio(bitmap.scale());
    QPainter painter(&widget);
    painter.setOpacity(opacity);
    // The vertical offset centres the image. For example, a widget 24 high and an image 16 high
    // give y = 4.
    painter.drawImage(QPointF(0, (widget.height() - image.size.height) / 2), drawn);
}

}  // namespace varnel
