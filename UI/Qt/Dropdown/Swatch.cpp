/*
 * Draws a fixed 8 × 8 point rounded square in the colour resolved for the current appearance; the
 * widget lets mouse events pass through.
 */
#include "UI/Qt/Dropdown/Swatch.h"

#include "UI/Drawing/CanvasPath.h"

namespace varnel {

Swatch::Swatch(AdaptiveColor color, QWidget* parent) : CanvasWidget(parent), color_(color) {
    setFixedSize(8, 8);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Swatch::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    CanvasPath path;
    // With the fixed 8 × 8 size the centring offsets are zero, so the square fills the widget.
    path.addRoundedRect({(size.width - side) / 2, (size.height - side) / 2, side, side}, radius, radius);
    canvas.setFillColor(color_.resolve(appearance));
    canvas.fillPath(path);
}

}  // namespace varnel
