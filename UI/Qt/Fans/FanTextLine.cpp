/*
 * Lays out and paints a text line by line in one font and colour. setText, and width changes of a
 * wrapping line, rerun layOut. layOut splits the text at the current width and fixes the widget's
 * height to the lines it needs; sizeHint and paintEvent then use those lines.
 */
#include "UI/Qt/Fans/FanTextLine.h"

#include <QResizeEvent>
#include <cmath>
#include "UI/Qt/Sensors/SensorsPainting.h"

namespace varnel {

FanTextLine::FanTextLine(FontSpec font, AdaptiveColor color, bool wraps, QWidget* parent)
    : QWidget(parent), font_(font), color_(color), wraps_(wraps) {
    // Wrapping lines take the width they are given, while single lines keep their measured width.
    // The height is fixed either way.
    setSizePolicy(wraps_ ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    layOut();
}

void FanTextLine::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    if (!silent_) setAccessibleName(QString::fromStdString(text_));
    layOut();
    updateGeometry();
    update();
}

void FanTextLine::setColor(AdaptiveColor color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QSize FanTextLine::sizeHint() const {
    const TextMeasurer& measurer = SensorsPainting::measurer();
    const double lineHeight = measurer.lineHeight(font_);
    if (wraps_)
        return {std::max(width(), 40),
                static_cast<int>(std::ceil(std::max<std::size_t>(lines_.size(), 1) * lineHeight))};
    return {static_cast<int>(std::ceil(measurer.advance(text_, font_))),
            static_cast<int>(std::ceil(lineHeight))};
}

QSize FanTextLine::minimumSizeHint() const { return wraps_ ? QSize(40, sizeHint().height()) : sizeHint(); }

void FanTextLine::layOut() {
    const double lineHeight = SensorsPainting::measurer().lineHeight(font_);
    // Until the widget has a width, the whole text stays on one line.
    lines_ = wraps_ && width() > 0 ? SensorsPainting::wrap(text_, font_, width()) : std::vector{text_};
    // A new width may need another number of lines: the layout gives the height they take.
    const int height = static_cast<int>(std::ceil(std::max<std::size_t>(lines_.size(), 1) * lineHeight));
    if (minimumHeight() != height) setFixedHeight(height);
}

void FanTextLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a change of width can move the line breaks.
    if (wraps_ && event->size().width() != event->oldSize().width()) layOut();
}

void FanTextLine::paintEvent(QPaintEvent*) {
    SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
        const double lineHeight = SensorsPainting::measurer().lineHeight(font_);
        const Color color = color_.resolve(appearance);
        double top = 0;
        for (const std::string& line : lines_) {
            canvas.drawText(line, Point{0, top}, font_, color);
            top += lineHeight;
        }
    });
}

}  // namespace varnel
