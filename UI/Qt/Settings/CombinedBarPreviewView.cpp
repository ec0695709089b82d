/*
 * Paints the combined item's picture as one image per zone of the picture's layout. Each image is
 * centred horizontally in its zone's image span and vertically in the widget. The picture is
 * cached in `picture_` together with the dark flag it was built for. The observation's first
 * closure rebuilds it, reading the figures it depends on; the second asks for new geometry and a
 * repaint. `picture()` also rebuilds it lazily when the appearance differs from the one it was
 * built for. The destructor cancels the observation so its closures never run on a destroyed
 * widget.
 */
#include "UI/Qt/Settings/CombinedBarPreviewView.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"

namespace varnel {

CombinedBarPreviewView::CombinedBarPreviewView(CombinedBarPreview preview, const BarRoundModel& model,
                                               MenuBarRenderer& renderer, QWidget* parent)
    : QWidget(parent), preview_(std::move(preview)), model_(model), renderer_(renderer) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    observation_ = Observation::rearming(
        [this] {
            pictureDark_ = isDark(appearanceOf(this));
            picture_ = preview_.picture(model_, renderer_, pictureDark_, devicePixelRatioF());
            setAccessibleName(QString::fromStdString(picture_->accessibilityLabel));
        },
        [this] {
            updateGeometry();
            update();
        });
}

CombinedBarPreviewView::~CombinedBarPreviewView() { observation_.cancel(); }

const CombinedBarPreview::Picture& CombinedBarPreviewView::picture() const {
    const bool dark = isDark(appearanceOf(this));
    if (!picture_ || dark != pictureDark_) {
        picture_ = preview_.picture(model_, renderer_, dark, devicePixelRatioF());
        pictureDark_ = dark;
    }
    return *picture_;
}

QSize CombinedBarPreviewView::sizeHint() const {
    // The small tolerance keeps rounding noise from adding a point: a width of 120.0000001 gives
    // 120, while 120.4 gives 121.
    return {static_cast<int>(std::ceil(picture().layout.width - 1e-6)), 22};
}

void CombinedBarPreviewView::paintEvent(QPaintEvent*) {
    const CombinedBarPreview::Picture& drawn = picture();
    QPainter painter(this);
    // The loop stops at the shorter of the images and the zones.
    for (std::size_t i = 0; i < drawn.images.size() && i < drawn.layout.zones.size(); ++i) {
        const BarImage& image = drawn.images[i];
        if (image.bitmap.isEmpty()) continue;
        const Bitmap& bitmap = image.bitmap;
        // The `QImage` wraps the bitmap's bytes without copying them; a template is copied first
        // so the tint never writes into the bitmap.
        QImage picture(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                       QImage::Format_ARGB32_Premultiplied);
        if (image.isTemplate) {
            picture = picture.copy();
            QPainter tint(&picture);
            // `SourceIn` keeps each pixel's alpha and replaces its colour with the fill colour.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(picture.rect(), qtColorIn(this, primaryText));
        }
        // With the bitmap's scale as the device pixel ratio, the image is drawn at its size in
        // points.
        picture.setDevicePixelRatio(bitmap.scale());
        const auto& zone = drawn.layout.zones[i];
        // For example, a zone with `imageX` 10 and `imageWidth` 20 holding a 16-point-wide image
        // draws it at x = 12.
        painter.drawImage(QPointF(zone.imageX + (zone.imageWidth - image.size.width) / 2,
                                  (height() - image.size.height) / 2),
                          picture);
    }
}

}  // namespace varnel
