/*
 * Draws and runs a footer button as a canvas widget. `sizeHint` measures symbol and title with the
 * same font, paddings and gap that `draw` uses, so the capsule fits the content exactly. Enter and
 * leave events go through `setHovering`, which repaints only on a real change. A left-button
 * release inside the widget goes through `click`, which does nothing while the button is disabled
 * or has no action.
 */
#include "UI/Qt/Dropdown/FooterButton.h"

#include <QMouseEvent>
#include <cmath>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"

namespace varnel {

namespace {

constexpr FontSpec titleFont{12, FontWeight::medium, false, FontDesign::standard};

}  // namespace

FooterButton::FooterButton(LabelText title, std::string symbol, std::function<void()> action, QWidget* parent)
    : CanvasWidget(parent),
      title_(std::move(title.text)),
      symbol_(std::move(symbol)),
      action_(std::move(action)) {
    setAttribute(Qt::WA_Hover);
    // Only the title is exposed to accessibility; the symbol adds nothing to the name.
    setAccessibleName(QString::fromStdString(title_));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FooterButton::setHovering(bool hovering) {
    // A repeated enter or leave with the same state asks for no repaint.
    if (hovering == hovering_) return;
    hovering_ = hovering;
    update();
}

void FooterButton::click() {
    if (action_ && isEnabled()) action_();
}

QSize FooterButton::sizeHint() const {
    const Size symbol = SymbolTable::size(symbol_, titleFont.size);
    // Example: padding 8 on each side, a 12-point-wide symbol, gap 4 and a 50-point title give 16
    // + 12 + 4 + 50 = 82 points.
    const double width =
        2 * horizontalPadding + symbol.width + symbolGap + widgetMeasurer().advance(title_, titleFont);
    const double height =
        2 * verticalPadding + std::max(widgetMeasurer().lineHeight(titleFont), symbol.height);
    // The 1e-6 keeps floating-point noise from adding a whole point: 82.0000001 rounds up to 82,
    // not 83.
    return {static_cast<int>(std::ceil(width - 1e-6)), static_cast<int>(std::ceil(height - 1e-6))};
}

void FooterButton::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    if (hovering_ && isEnabled()) {
        CanvasPath capsule;
        capsule.addPill({0, 0, size.width, size.height});
        canvas.setFillColor(VNColor::cardFill.resolve(appearance));
        canvas.fillPath(capsule);
    }
    // A disabled button is drawn in the faintest text colour.
    const Color color = (isEnabled() ? VNColor::textSecondary : VNColor::textTertiary).resolve(appearance);
    const Bitmap& image = widgetSymbols().image(symbol_, color, paintScale(), titleFont.size);
    // When no image is available, the table size still reserves the symbol's space, so the title
    // keeps the x it has when the symbol draws.
    const Size symbol = image.isEmpty() ? SymbolTable::size(symbol_, titleFont.size) : image.pointSize();
    if (!image.isEmpty()) {
        canvas.drawImage(image,
                         {horizontalPadding, (size.height - symbol.height) / 2, symbol.width, symbol.height});
    }
    // The title is centred by the font's line height, independent of the symbol's height.
    const double top = (size.height - widgetMeasurer().lineHeight(titleFont)) / 2;
    canvas.drawText(title_, Point{horizontalPadding + symbol.width + symbolGap, top}, titleFont, color);
}

void FooterButton::enterEvent(QEnterEvent* event) {
    setHovering(true);
    CanvasWidget::enterEvent(event);
}

void FooterButton::leaveEvent(QEvent* event) {
    setHovering(false);
    CanvasWidget::leaveEvent(event);
}

void FooterButton::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only inside the widget's rect, so pressing and then dragging off cancels
    // the click; the base handler runs either way.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
    CanvasWidget::mouseReleaseEvent(event);
}

}  // namespace varnel
