/*
 * Paints the 16 × 16 icon of the other-traffic row: a rounded track-coloured square with an
 * ellipsis symbol centred on it.
 */
#include "UI/Qt/Dropdown/OtherTrafficIcon.h"

#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Values/VNColor.h"

namespace varnel {

OtherTrafficIcon::OtherTrafficIcon(QWidget* parent) : CanvasWidget(parent) {
    setFixedSize(16, 16);
    // Sets a dynamic property on the widget; nothing in this file reads it.
    setProperty("accessibilityHidden", true);
}

void OtherTrafficIcon::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    CanvasPath shape;
    shape.addRoundedRect({0, 0, size.width, size.height}, 4, 4);
    canvas.setFillColor(VNColor::track.resolve(appearance));
    canvas.fillPath(shape);
    const Bitmap& image =
        widgetSymbols().image("ellipsis", VNColor::textSecondary.resolve(appearance), paintScale(), 8);
    // If the symbol image is unavailable, only the rounded square is drawn.
    if (image.isEmpty()) return;
    const Size symbol = image.pointSize();
    canvas.drawImage(image, {(size.width - symbol.width) / 2, (size.height - symbol.height) / 2, symbol.width,
                             symbol.height});
}

}  // namespace varnel
