/*
 * Draws a row of equally wide segments on a rounded track and reports the chosen index.
 * `segmentFrames` is the one source of geometry: `sizeHint`, painting and hit testing all derive
 * from it, so a change of font or padding moves all three together. `setEntries` takes the titles
 * and the selection from the binding. `choose`, reached by a click or the arrow keys, sets the
 * selection itself and then calls `onSelect`.
 */
#include "UI/Qt/Settings/SegmentedPicker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include "UI/Qt/QtFonts.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

namespace {

constexpr double segmentInset = 2;
constexpr double segmentPadding = 12;
constexpr double trackHeight = 22;
constexpr FontSpec segmentFont = VNTextStyle::callout;

}  // namespace

SegmentedPicker::SegmentedPicker(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedPicker::setEntries(std::vector<std::string> titles, std::optional<std::size_t> selected) {
    if (titles == titles_ && selected == selected_) return;
    // Only new titles can change the width, so only then is the layout asked to query `sizeHint`
    // again. A new selection only repaints.
    const bool resized = titles != titles_;
    titles_ = std::move(titles);
    selected_ = selected;
    if (resized) updateGeometry();
    update();
}

std::vector<QRectF> SegmentedPicker::segmentFrames() const {
    // Every segment is as wide as the widest title, as in a native segmented control.
    double widest = 0;
    for (const std::string& title : titles_)
        widest = std::max(widest, widgetMeasurer().advance(title, segmentFont));
    // Example: a widest title of 40.3 points gives ceil(40.3 + 24) = 65 per segment. The frames
    // then start at x 2, 67 and 132, each 18 high, centred in the widget's height.
    const double segment = std::ceil(widest + 2 * segmentPadding);
    std::vector<QRectF> frames;
    for (std::size_t i = 0; i < titles_.size(); ++i)
        frames.emplace_back(segmentInset + static_cast<double>(i) * segment,
                            (this->height() - (trackHeight - 2 * segmentInset)) / 2, segment,
                            trackHeight - 2 * segmentInset);
    return frames;
}

void SegmentedPicker::choose(std::size_t index) {
    // An out-of-range index or a disabled picker is ignored with no callback. An index already
    // selected still calls `onSelect`.
    if (index >= titles_.size() || !isEnabled()) return;
    selected_ = index;
    update();
    if (onSelect) onSelect(index);
}

QSize SegmentedPicker::sizeHint() const {
    const std::vector<QRectF> frames = segmentFrames();
    // Example: three segments of 65 give 2 + 195 + 2 = 199 wide. With no entries the width is 4.
    // The height is always 22.
    const double width = frames.empty() ? 2 * segmentInset : frames.back().right() + segmentInset;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(trackHeight)};
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.4);
    // The track uses the hinted width, not the widget's, so extra width from a layout stays empty
    // on the right.
    const QRectF track(0, (this->height() - trackHeight) / 2, sizeHint().width(), trackHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 6, 6);
    painter.fillPath(trackPath, qtColorIn(this, VNColor::track));
    if (hasFocus()) {
        painter.setPen(QPen(qtColorIn(this, SettingsColors::accent), 1.5));
        // The focus ring is drawn one point outside the track, with a radius one larger, so it
        // follows the track's corners.
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), 7, 7);
    }
    const std::vector<QRectF> frames = segmentFrames();
    painter.setFont(widgetFont(segmentFont));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const bool selected = selected_ == i;
        if (selected) {
            QPainterPath chip;
            chip.addRoundedRect(frames[i], 5, 5);
            // The shadow is the same chip shifted half a point down, drawn under the chip fill.
            painter.fillPath(chip.translated(0, 0.5), QColor(0, 0, 0, 30));
            painter.fillPath(chip, qtColorIn(this, VNColor::chipSelected));
        }
        painter.setPen(qtColorIn(this, selected ? primaryText : VNColor::textOnTrack));
        painter.drawText(frames[i], Qt::AlignCenter, QString::fromStdString(titles_[i]));
    }
}

void SegmentedPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const std::vector<QRectF> frames = segmentFrames();
        // Selection happens on release, by where the button was released.
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (frames[i].contains(event->position())) choose(i);
    }
    QWidget::mouseReleaseEvent(event);
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    const std::size_t count = titles_.size();
    if (count == 0 || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With nothing selected, the keys count from index 0: Right selects 1 and Left does nothing.
    // At either end the key is consumed and nothing changes.
    const std::size_t current = selected_.value_or(0);
    if (event->key() == Qt::Key_Left && current > 0) choose(current - 1);
    if (event->key() == Qt::Key_Right && current + 1 < count) choose(current + 1);
}

}  // namespace varnel
