/*
 * Paints a rounded track-coloured fill filling the whole widget while selected. vnSelected wraps
 * an existing view in such a background through a margin-free, zero-spacing column, so the view
 * covers the background exactly.
 */
#include "UI/Qt/Dropdown/SelectionBackground.h"

#include <QVBoxLayout>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNMetrics.h"

namespace varnel {

SelectionBackground::SelectionBackground(bool selected, QWidget* parent)
    : CanvasWidget(parent), selected_(selected) {}

void SelectionBackground::setSelected(bool selected) {
    // An unchanged state returns early, so no repaint is requested.
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void SelectionBackground::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    // When unselected nothing is painted and the parent shows through.
    if (!selected_) return;
    CanvasPath shape;
    shape.addRoundedRect({0, 0, size.width, size.height}, VNMetrics::innerRadius, VNMetrics::innerRadius);
    canvas.setFillColor(VNColor::track.resolve(appearance));
    canvas.fillPath(shape);
}

SelectionBackground* vnSelected(QWidget* view, bool selected) {
    // The background takes the view's current parent, and addWidget then moves the view inside it.
    // The caller must still put the returned background where the view was.
    auto* background = new SelectionBackground(selected, view->parentWidget());
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
    return background;
}

}  // namespace varnel
