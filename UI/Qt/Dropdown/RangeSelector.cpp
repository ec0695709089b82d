/*
 * Turns a `RangeSelection` into a row of capsule segments that `CapsuleSegments` measures and
 * draws, and maps left-button releases onto those segments. Every paint, size hint and hit test
 * converts the current segments to capsules afresh. `shown_` keeps the last set, so `setSelection`
 * can skip relayout and repaint when nothing visible changed. A click finds its segment by
 * shifting each frame down by the offset `CapsuleSegments` gives for the widget's height, then
 * taps that segment's range.
 */
#include "UI/Qt/Dropdown/RangeSelector.h"

#include <QMouseEvent>
#include <cmath>
#include "UI/Qt/Dropdown/CapsuleSegments.h"

namespace varnel {

namespace {

// Keeps only label and highlight, in order, so capsule i matches segment i; `tapSegment` relies on
// that when it turns a frame index back into a range.
std::vector<CapsuleSegment> capsulesOf(const std::vector<RangeSegment>& segments) {
    std::vector<CapsuleSegment> result;
    result.reserve(segments.size());
    for (const RangeSegment& segment : segments)
        result.push_back({segment.label, segment.highlighted});
    return result;
}

}  // namespace

RangeSelector::RangeSelector(RangeSelection selection, QWidget* parent)
    : CanvasWidget(parent), selection_(std::move(selection)), shown_(segments()) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("History range"));
}

void RangeSelector::setSelection(RangeSelection selection) {
    selection_ = std::move(selection);
    // Given once per redraw of the card: the same segments change nothing.
    std::vector<RangeSegment> now = segments();
    if (now == shown_) return;
    shown_ = std::move(now);
    updateGeometry();
    update();
}

std::vector<QRectF> RangeSelector::segmentFrames() const {
    std::vector<QRectF> result;
    for (const Rect& frame : CapsuleSegments::frames(capsulesOf(segments())))
        result.emplace_back(frame.x, frame.y, frame.width, frame.height);
    return result;
}

void RangeSelector::tapSegment(std::size_t index) {
    const std::vector<RangeSegment> shown = segments();
    if (index >= shown.size()) return;
    // The tap changes the bindings, so the segments are read again afterwards for `shown_` and the
    // new size.
    selection_.tap(shown[index].range);
    shown_ = segments();
    updateGeometry();
    update();
}

QSize RangeSelector::sizeHint() const {
    const Size size = CapsuleSegments::size(capsulesOf(segments()));
    // Subtracts a small tolerance before rounding up, so floating noise does not add a point: a
    // width of 80.0000001 gives 80, while 80.2 gives 81.
    return {static_cast<int>(std::ceil(size.width - 1e-6)), static_cast<int>(std::ceil(size.height - 1e-6))};
}

void RangeSelector::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    CapsuleSegments::draw(canvas, size, appearance, capsulesOf(segments()));
}

void RangeSelector::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPointF point = event->position();
        const double offsetY = CapsuleSegments::offsetY(height());
        const std::vector<QRectF> frames = segmentFrames();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].translated(0, offsetY).contains(point)) {
                tapSegment(i);
                break;
            }
        }
    }
    CanvasWidget::mouseReleaseEvent(event);
}

}  // namespace varnel
