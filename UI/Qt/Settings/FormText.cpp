/*
 * Draws a text through the canvas. `lines()` is the single source of the shown lines: one unbroken
 * line, or the wrapped lines cut to the maximum with an ellipsis. `textHeight`, the Qt size hints
 * and `draw` all go through it, so the height a layout reserves matches the lines drawn. Setters
 * that can change the line count call `updateGeometry` before `update`, so layouts ask
 * `heightForWidth` again.
 */
#include "UI/Qt/Settings/FormText.h"

#include <cmath>
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Dropdown/TextLines.h"
#include "UI/Qt/WidgetMeasurer.h"

namespace varnel {

namespace {

// Rounds up, but first subtracts 1e-6 so a measure like 20.0000001 gives 20 rather than 21.
int ceilPoints(double value) { return static_cast<int>(std::ceil(value - 1e-6)); }

}  // namespace

FormText::FormText(std::string text, FontSpec font, std::optional<AdaptiveColor> color, bool wraps,
                   QWidget* parent)
    : CanvasWidget(parent), text_(std::move(text)), font_(font), color_(color), wraps_(wraps) {
    // A wrapping text takes the height its width needs: a fixed vertical policy would cap it at its hint.
    QSizePolicy policy(wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed,
                       wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    setAccessibleName(QString::fromStdString(text_));
}

void FormText::setText(std::string text) {
    // An unchanged text skips the accessibility, geometry and repaint work.
    if (text == text_) return;
    text_ = std::move(text);
    setAccessibleName(QString::fromStdString(text_));
    updateGeometry();
    update();
}

void FormText::setColor(std::optional<AdaptiveColor> color) {
    color_ = color;
    update();
}

void FormText::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void FormText::setMaximumLines(std::optional<std::size_t> count) {
    maximumLines_ = count;
    updateGeometry();
    update();
}

std::vector<std::string> FormText::lines(double width) const {
    // A non-wrapping text is one line, or none when empty; `textHeight` still reserves one line
    // height for it.
    if (!wraps_) return text_.empty() ? std::vector<std::string>{} : std::vector<std::string>{text_};
    std::vector<std::string> lines = wrappedLines(text_, width, font_, widgetMeasurer());
    // A maximum of zero counts as no limit. E.g. five wrapped lines with a maximum of 2 keep two,
    // and the second gets "…" appended.
    if (maximumLines_ && *maximumLines_ > 0 && lines.size() > *maximumLines_) {
        lines.resize(*maximumLines_);
        lines.back() += "\u2026";
    }
    return lines;
}

double FormText::textHeight(double width) const {
    // At least one line height, so an empty text does not collapse to zero height.
    return static_cast<double>(std::max<std::size_t>(lines(width).size(), 1)) *
           widgetMeasurer().lineHeight(font_);
}

QSize FormText::sizeHint() const {
    const double ideal = widgetMeasurer().advance(text_, font_);
    if (!wraps_) return {ceilPoints(ideal), ceilPoints(widgetMeasurer().lineHeight(font_))};
    // A wrapping text prefers a comfortable width and takes the height its width needs.
    const double width = std::min(ideal, 420.0);
    return {ceilPoints(width), ceilPoints(textHeight(width))};
}

QSize FormText::minimumSizeHint() const {
    if (!wraps_) return sizeHint();
    // A width minimum of 0 lets layouts narrow a wrapping text freely; its height then grows
    // through `heightForWidth`.
    return {0, ceilPoints(widgetMeasurer().lineHeight(font_))};
}

int FormText::heightForWidth(int width) const {
    return wraps_ ? ceilPoints(textHeight(width)) : sizeHint().height();
}

void FormText::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    Color color = color_.value_or(primaryText).resolve(appearance);
    // The opacity scales the colour's own alpha; e.g. alpha 1 at opacity 0.4 draws at 0.4.
    color = color.withAlpha(color.alpha * opacity_);
    const double lineHeight = widgetMeasurer().lineHeight(font_);
    double top = 0;
    // Wraps at the drawn width, the same width `heightForWidth` was asked for, stacking lines one
    // line height apart from the top.
    for (const std::string& line : lines(size.width)) {
        canvas.drawText(line, Point{0, top}, font_, color);
        top += lineHeight;
    }
}

}  // namespace varnel
