/*
 * Draws a rounded bar of fixed height and holds an optional preview widget inside it, centred
 * vertically with padding at both sides. The constructor lays out the preview. `draw` fills the
 * rounded shape in the appearance's fill colour, then strokes a border inset by half its width.
 */
#include "UI/Qt/Settings/MenuBarBackdrop.h"

#include <QHBoxLayout>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Values/VNColor.h"

namespace varnel {

MenuBarBackdrop::MenuBarBackdrop(QWidget* preview, QWidget* parent)
    : CanvasWidget(parent), preview_(preview) {
    setFixedHeight(static_cast<int>(barHeight));
    auto* layout = new QHBoxLayout(this);
    const int padding = static_cast<int>(horizontalPadding);
    layout->setContentsMargins(padding, 0, padding, 0);
    layout->setSpacing(0);
    if (preview_ != nullptr) layout->addWidget(preview_, 0, Qt::AlignCenter);
}

void MenuBarBackdrop::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    const Rect bounds{0, 0, size.width, barHeight};
    CanvasPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    canvas.setFillColor(fill.resolve(appearance));
    canvas.fillPath(shape);
    // The border lies inside the edge: its path is inset by half its width.
    const double half = borderWidth / 2;
    CanvasPath border;
    // Example: width 100 and border 0.5 give a path of 99.5 by 23.5 at (0.25, 0.25) with radius
    // 5.75. The stroke's outer edge then meets the fill's edge.
    border.addRoundedRect({half, half, size.width - borderWidth, barHeight - borderWidth}, radius - half,
                          radius - half);
    canvas.setStrokeColor(VNColor::cardStroke.resolve(appearance));
    canvas.setLineWidth(borderWidth);
    canvas.strokePath(border);
}

}  // namespace varnel
