/*
 * Draws one figure-column cell. Its width is asked of the FigureColumnWidths shared for the
 * current measurer, so cells of the same columns can agree on one width. Its height fits the
 * taller of the two fonts. The stack layout gets it as a fixed item with a baseline, and painting
 * right-aligns the text.
 */
#include "UI/Qt/Dropdown/FigureColumnCell.h"

#include <cmath>
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Dropdown/FigureColumnWidths.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

// A cell is as tall as the taller of its two fonts, since it holds hidden texts of both.
double cellHeight() {
    return std::max(widgetMeasurer().lineHeight(VNFont::value), widgetMeasurer().lineHeight(VNFont::caption));
}
}  // namespace

FigureColumnCell::FigureColumnCell(FigureColumns columns, std::string text, bool isHeader,
                                   std::optional<AdaptiveColor> color, QWidget* parent)
    : CanvasWidget(parent),
      columns_(std::move(columns)),
      text_(std::move(text)),
      isHeader_(isHeader),
      color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FigureColumnCell::setText(std::string text) {
    // An unchanged text returns at once.
    if (text == text_) return;
    const double before = cellWidth();
    text_ = std::move(text);
    // Only a change of cell width needs a new layout; otherwise the new text only repaints.
    if (cellWidth() != before) updateGeometry();
    update();
}

double FigureColumnCell::cellWidth() const {
    return FigureColumnWidths::shared(widgetMeasurer()).cellWidth(columns_, text_, isHeader_);
}

StackItem FigureColumnCell::stackItem() const {
    const FontSpec& font = isHeader_ ? VNFont::caption : VNFont::value;
    const double height = cellHeight();
    // The centred line's top plus its ascender gives the baseline. For example, a height of 18, a
    // line of 14 and an ascender of 11 give 2 + 11 = 13, so cells in either font line up in a row.
    const double baseline =
        (height - widgetMeasurer().lineHeight(font)) / 2 + widgetMeasurer().ascender(font);
    return StackItem::fixed({std::ceil(cellWidth() - 1e-6), height}, baseline);
}

QSize FigureColumnCell::sizeHint() const {
    return {static_cast<int>(std::ceil(cellWidth() - 1e-6)), static_cast<int>(std::ceil(cellHeight()))};
}

void FigureColumnCell::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    const FontSpec& font = isHeader_ ? VNFont::caption : VNFont::value;
    // Starting at the width minus the advance makes the text end at the trailing edge.
    const double width = widgetMeasurer().advance(text_, font);
    const double top = (size.height - widgetMeasurer().lineHeight(font)) / 2;
    canvas.drawText(text_, Point{size.width - width, top}, font,
                    color_.value_or(primaryText).resolve(appearance));
}

}  // namespace varnel
