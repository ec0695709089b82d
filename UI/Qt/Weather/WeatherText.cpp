/*
 * A text widget drawn on a canvas. wrapping, link and bottomPadding return *this for chaining, and
 * the ones that change size call updateGeometry. sizeHint and stackItem measure through
 * WeatherPainting, and draw lays out the same lines one line height apart. A wrap width of 0 means
 * a single unwrapped line. Link behaviour exists only while action_ is set; otherwise mouse events
 * go to CanvasWidget.
 */
#include "UI/Qt/Weather/WeatherText.h"

#include <QMouseEvent>
#include <cmath>
#include "UI/Qt/Weather/WeatherPainting.h"

namespace varnel {

WeatherText::WeatherText(std::string text, FontSpec font, AdaptiveColor color, QWidget* parent)
    : CanvasWidget(parent), text_(std::move(text)), font_(font), color_(color) {
    // Fixed in both directions, so the layout uses sizeHint exactly.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString(text_));
}

WeatherText& WeatherText::wrapping(double width, bool centred) {
    wrapWidth_ = width;
    centred_ = centred;
    updateGeometry();
    return *this;
}

WeatherText& WeatherText::link(std::function<void()> action) {
    action_ = std::move(action);
    setCursor(Qt::PointingHandCursor);
    return *this;
}

WeatherText& WeatherText::bottomPadding(double points) {
    bottomPadding_ = points;
    updateGeometry();
    return *this;
}

void WeatherText::setText(std::string text) {
    // Equal text returns early, which avoids a relayout, a repaint and a new accessible name.
    if (text == text_) return;
    text_ = std::move(text);
    setAccessibleName(QString::fromStdString(text_));
    updateGeometry();
    update();
}

void WeatherText::click() {
    if (action_) action_();
}

QSize WeatherText::sizeHint() const {
    // Wrapped: the width is the wrap width, and the height is lines × line height + padding,
    // rounded up. For example, 3 lines at 15.4 points with no padding give 46.2, then 47.
    if (wrapWidth_ > 0) {
        const auto lines = WeatherPainting::lines(text_, font_, wrapWidth_);
        const double height =
            static_cast<double>(lines.size()) * WeatherPainting::lineHeight(font_) + bottomPadding_;
        return {static_cast<int>(std::ceil(wrapWidth_)), static_cast<int>(std::ceil(height))};
    }
    return {static_cast<int>(std::ceil(WeatherPainting::advance(text_, font_))),
            static_cast<int>(std::ceil(WeatherPainting::lineHeight(font_) + bottomPadding_))};
}

StackItem WeatherText::stackItem() const {
    const QSize hint = sizeHint();
    // The font's ascender is passed alongside the rounded size.
    return StackItem::fixed({static_cast<double>(hint.width()), static_cast<double>(hint.height())},
                            WeatherPainting::ascender(font_));
}

void WeatherText::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    const Color color = color_.resolve(appearance);
    // Wrapping uses the actual drawn width, not wrapWidth_, with no line limit; bottomPadding_
    // adds space only and is not drawn.
    const std::vector<std::string> lines =
        wrapWidth_ > 0 ? WeatherPainting::lines(text_, font_, size.width) : std::vector<std::string>{text_};
    double top = 0;
    for (const std::string& line : lines) {
        // Centred lines start at half the spare width: a 200-point widget with a 120-point line
        // gives x = 40.
        const double x = centred_ ? (size.width - WeatherPainting::advance(line, font_)) / 2 : 0;
        // The baseline sits one ascender below the line's top.
        WeatherPainting::text(canvas, line, x, top + WeatherPainting::ascender(font_), font_, color);
        top += WeatherPainting::lineHeight(font_);
    }
}

void WeatherText::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from the parent, so the release that follows decides the click.
    if (!action_) return CanvasWidget::mousePressEvent(event);
    event->accept();
}

void WeatherText::mouseReleaseEvent(QMouseEvent* event) {
    if (!action_ || event->button() != Qt::LeftButton) return CanvasWidget::mouseReleaseEvent(event);
    event->accept();
    // The click fires only if the release is inside the widget, so dragging off before releasing
    // cancels it.
    if (rect().contains(event->position().toPoint())) click();
}

}  // namespace varnel
