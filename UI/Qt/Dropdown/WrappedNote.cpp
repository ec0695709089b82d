/*
 * Draws a text note wrapped into lines at the widget's width and reports sizes that make room for
 * every line. heightFor counts the lines that linesAt gives at a width capped to a card's content
 * width and multiplies them by the font's line height, and draw walks the lines that linesAt gives
 * at its own width, with the same font. A new text, a new line limit or a resize that changes the
 * height calls updateGeometry so the enclosing layout measures again.
 */
#include "UI/Qt/Dropdown/WrappedNote.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include "UI/Dropdown/PopoverRootRules.h"
#include "UI/Dropdown/TextLines.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

// Subtracting 1e-6 keeps float noise from adding a point: 120.0000001 gives 120, while 120.2 still
// gives 121.
int wrappedNoteCeiled(double value) { return static_cast<int>(std::ceil(value - 1e-6)); }

}  // namespace

WrappedNote::WrappedNote(std::string text, QWidget* parent)
    : WrappedNote(std::move(text), VNColor::textTertiary, parent) {}

WrappedNote::WrappedNote(std::string text, AdaptiveColor color, QWidget* parent)
    : WrappedNote(std::move(text), color, VNFont::detail, parent) {}

WrappedNote::WrappedNote(std::string text, AdaptiveColor color, FontSpec font, QWidget* parent)
    : CanvasWidget(parent), text_(std::move(text)), color_(color), font_(font) {
    // The note takes no mouse events, so presses go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString::fromStdString(text_));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WrappedNote::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    setAccessibleName(QString::fromStdString(text_));
    updateGeometry();
    update();
}

StackItem WrappedNote::stackItem() const {
    StackItem item = StackItem::fixed(
        {std::ceil(widgetMeasurer().advance(text_, font_) - 1e-6), static_cast<double>(heightFor(width()))});
    // The stack may not shrink the note below the height its lines need.
    item.minimumLength = item.ideal.height;
    item.fillsCrossAxis = true;
    item.baseline = widgetMeasurer().ascender(font_);
    return item;
}

QSize WrappedNote::sizeHint() const {
    return {wrappedNoteCeiled(widgetMeasurer().advance(text_, font_)), heightFor(width())};
}

void WrappedNote::resizeEvent(QResizeEvent* event) {
    CanvasWidget::resizeEvent(event);
    // Only a width change that alters the line count asks the layout to measure again.
    if (heightFor(event->oldSize().width()) != heightFor(width())) updateGeometry();
}

void WrappedNote::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    const double line = widgetMeasurer().lineHeight(font_);
    double y = 0;
    for (const std::string& text : linesAt(size.width)) {
        canvas.drawText(text, Point{0, y}, font_, color_.resolve(appearance));
        y += line;
    }
}

int WrappedNote::heightFor(int width) const {
    // Not laid out yet (or still at its one-line ideal width): wrapped to the content width of a
    // card in the dropdown, so the column's first measure already makes room for every line.
    constexpr double contentWidth = PopoverRootRules::popoverWidth - 4 * 12;
    // A width of 0 or less, or one wider than a card's content, is measured at the content width.
    const double at = width > 0 ? std::min<double>(width, contentWidth) : contentWidth;
    // Empty text still takes one line of height.
    const std::size_t lines = std::max<std::size_t>(1, linesAt(at).size());
    return wrappedNoteCeiled(static_cast<double>(lines) * widgetMeasurer().lineHeight(font_));
}

void WrappedNote::setMaximumLines(std::size_t lines) {
    maximumLines_ = lines;
    updateGeometry();
    update();
}

std::vector<std::string> WrappedNote::shownLines() const { return linesAt(width()); }

std::vector<std::string> WrappedNote::linesAt(double width) const {
    // The extra 1e-6 lets a line whose advance equals the width stay on that line.
    if (maximumLines_ == 0) return wrappedLines(text_, width + 1e-6, font_, widgetMeasurer());
    return wrappedLines(text_, width + 1e-6, font_, widgetMeasurer(), maximumLines_);
}

}  // namespace varnel
