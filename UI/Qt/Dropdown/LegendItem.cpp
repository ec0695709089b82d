/*
 * Draws one legend entry: a filled dot in the entry's colour, a fixed gap, then the label in
 * caption type. Both the dot and the text are centred on the widget's height. The fixed size
 * policy holds the widget at the width and height that sizeHint measures.
 */
#include "UI/Qt/Dropdown/LegendItem.h"

#include <cmath>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

constexpr double dot = 6;
constexpr double spacing = 4;

}  // namespace

LegendItem::LegendItem(LabelText label, AdaptiveColor color, QWidget* parent)
    : CanvasWidget(parent), label_(std::move(label.text)), color_(color) {
    // The entry only displays; with this attribute, clicks pass through to whatever lies beneath
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString::fromStdString(label_));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LegendItem::sizeHint() const {
    const double width = dot + spacing + widgetMeasurer().advance(label_, VNFont::caption);
    const double height = std::max(dot, widgetMeasurer().lineHeight(VNFont::caption));
    // The 1e-6 is taken off before rounding up, so float noise does not add a point: 6 + 4 +
    // 47.0000001 gives 57, not 58.
    return {static_cast<int>(std::ceil(width - 1e-6)), static_cast<int>(std::ceil(height - 1e-6))};
}

void LegendItem::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    CanvasPath circle;
    // The dot is centred vertically: at a height of 14 its top is (14 − 6) / 2 = 4.
    circle.addEllipse({0, (size.height - dot) / 2, dot, dot});
    canvas.setFillColor(color_.resolve(appearance));
    canvas.fillPath(circle);
    const double top = (size.height - widgetMeasurer().lineHeight(VNFont::caption)) / 2;
    canvas.drawText(label_, Point{dot + spacing, top}, VNFont::caption,
                    VNColor::textSecondary.resolve(appearance));
}

}  // namespace varnel
