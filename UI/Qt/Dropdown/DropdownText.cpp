/*
 * Draws one line of text as a widget and measures it through the shared widget measurer. The
 * measures are cached per text and per measurer and handed to the stack layout as a text item that
 * can be shortened. Setters store a value and then either repaint or, when the size can change,
 * ask for a new layout. Shortening happens at paint time against the current width, so it follows
 * whatever width the layout gave.
 */
#include "UI/Qt/Dropdown/DropdownText.h"

#include <cmath>
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Dropdown/TextElision.h"
#include "UI/Dropdown/TextLines.h"
#include "UI/Qt/WidgetMeasurer.h"

namespace varnel {

DropdownText::DropdownText(std::string text, FontSpec font, std::optional<AdaptiveColor> color,
                           QWidget* parent)
    : CanvasWidget(parent), text_(std::move(text)), font_(font), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString::fromStdString(text_));
}

void DropdownText::setText(std::string text) {
    // An equal text returns here, so nothing is measured again and nothing repaints.
    if (text == text_) return;
    // The ideal width is read before the change so that a new layout is requested only when the
    // width really moves.
    const double before = idealWidth();
    text_ = std::move(text);
    // Dropping the cache makes the next idealWidth() measure the new text; without it the old
    // text's width would be reported.
    measures_.reset();
    setAccessibleName(QString::fromStdString(text_));
    if (idealWidth() != before) updateGeometry();
    update();
}

std::string DropdownText::shownText() const {
    // A millionth of a point of slack, so a text measured a hair wider than the whole-point width
    // is not shortened.
    const double available = static_cast<double>(width()) + 1e-6;
    if (truncation_ == Truncation::middle) return middleElidedText(text_, available, font_, widgetMeasurer());
    return elidedText(text_, available, font_, widgetMeasurer());
}

void DropdownText::setColor(std::optional<AdaptiveColor> color) {
    color_ = color;
    update();
}

void DropdownText::setAlignment(Alignment alignment) {
    alignment_ = alignment;
    update();
}

void DropdownText::setTruncation(Truncation truncation) {
    truncation_ = truncation;
    update();
}

void DropdownText::setPriority(int priority) {
    priority_ = priority;
    updateGeometry();
}

void DropdownText::setInvisible(bool invisible) {
    invisible_ = invisible;
    update();
}

void DropdownText::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

const DropdownText::Measures& DropdownText::measures() const {
    const TextMeasurer& measurer = widgetMeasurer();
    // Measures again when nothing is cached or when widgetMeasurer() now returns another measurer,
    // whose widths may differ.
    if (!measures_ || measures_->measurer != &measurer)
        measures_ = Measures{&measurer, measurer.advance(text_, font_), measurer.advance(ellipsis, font_),
                             measurer.lineHeight(font_), measurer.ascender(font_)};
    return *measures_;
}

double DropdownText::idealWidth() const { return measures().idealWidth; }

StackItem DropdownText::stackItem() const {
    const Measures& measured = measures();
    // Whole points, so that unshortened texts sit on whole-point frames and are never cut by rounding.
    const double width = std::ceil(measured.idealWidth - 1e-6);
    // The last argument is the narrowest the text may become: the ellipsis width, or the whole
    // text's width when that is narrower.
    return StackItem::text({width, measured.lineHeight}, measured.ascender, priority_,
                           std::min(measured.idealWidth, measured.ellipsisWidth));
}

QSize DropdownText::sizeHint() const {
    const Measures& measured = measures();
    return {static_cast<int>(std::ceil(measured.idealWidth)), static_cast<int>(measured.lineHeight)};
}

// A zero minimum width lets Qt layouts squeeze the text as far as they like; it is then drawn
// shortened.
QSize DropdownText::minimumSizeHint() const { return {0, sizeHint().height()}; }

void DropdownText::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    if (invisible_ || opacity_ <= 0) return;
    const Color base = color_.value_or(primaryText).resolve(appearance);
    // Opacity scales the colour's own alpha, so a token with alpha 0.5 at opacity 0.4 draws at
    // 0.2.
    const Color color = base.withAlpha(base.alpha * opacity_);
    const std::string shown = shownText();
    // Centres the line vertically: a 16-point line in a 20-point box starts at 2.
    const double top = (size.height - widgetMeasurer().lineHeight(font_)) / 2;
    // Trailing alignment measures the shown, possibly shortened, string, so its end meets the
    // right edge.
    const double x =
        alignment_ == Alignment::leading ? 0 : size.width - widgetMeasurer().advance(shown, font_);
    canvas.drawText(shown, Point{x, top}, font_, color);
}

}  // namespace varnel
