/*
 * Draws a named symbol image tinted for the current appearance, centred in a fixed-size frame. The
 * frame's width is the given frame width or else the symbol's own width, and its height is the
 * symbol's height.
 */
#include "UI/Qt/Dropdown/SymbolView.h"

#include <cmath>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Qt/QtSymbolImages.h"

namespace varnel {

SymbolView::SymbolView(std::string name, double pointSize, AdaptiveColor color,
                       std::optional<double> frameWidth, QWidget* parent)
    : CanvasWidget(parent),
      name_(std::move(name)),
      pointSize_(pointSize),
      color_(color),
      frameWidth_(frameWidth) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolView::sizeHint() const {
    const Size symbol = SymbolTable::size(name_, pointSize_);
    const double width = frameWidth_.value_or(symbol.width);
    // Taking 1e-6 off before ceil keeps a measured 12.0000001 at 12, while 12.4 still rounds up to
    // 13.
    return {static_cast<int>(std::ceil(width - 1e-6)), static_cast<int>(std::ceil(symbol.height - 1e-6))};
}

void SymbolView::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    // The image is looked up at the widget's paint scale on each draw, and an empty bitmap draws
    // nothing.
    const Bitmap& image = widgetSymbols().image(name_, color_.resolve(appearance), paintScale(), pointSize_);
    if (image.isEmpty()) return;
    const Size symbol = image.pointSize();
    // Centring uses the image's point size, not the frame: a 14-point-wide symbol in a 20-point
    // frame starts at x = 3.
    canvas.drawImage(image, {(size.width - symbol.width) / 2, (size.height - symbol.height) / 2, symbol.width,
                             symbol.height});
}

}  // namespace varnel
