#pragma once

#include <optional>
#include <vector>
#include "UI/Dropdown/RangeSelection.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"

namespace varnel {

/// The history card's range picker: the segments of `RangeSelection` in a row, 2 points apart and 2
/// inside a `VNColor.track` capsule at 70 %; each label 11-point (semibold and primary when
/// highlighted, medium and `VNColor.textOnTrack` otherwise) inset 7 by 2.5 points; a highlighted one
/// on a `VNColor.chipSelected` capsule with a soft shadow. A click on a segment's capsule taps it.
/// The segments are read from the bindings at each paint. Main thread.
class RangeSelector final : public CanvasWidget {
public:
    explicit RangeSelector(RangeSelection selection, QWidget* parent = nullptr);

    /// Replaces the bindings and live window (once per redraw of the card).
    void setSelection(RangeSelection selection);
    const RangeSelection& selection() const noexcept { return selection_; }

    /// The segments as shown now, and each one's capsule in widget points.
    std::vector<RangeSegment> segments() const { return selection_.segments(); }
    std::vector<QRectF> segmentFrames() const;
    /// Taps the segment at `index` (what a click on it does); out of range does nothing.
    void tapSegment(std::size_t index);

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    RangeSelection selection_;
    // The segments as last given or tapped.
    std::vector<RangeSegment> shown_;
};

}  // namespace varnel
