#include "UI/Qt/Dropdown/RangeSelector.h"

#include <QMouseEvent>
#include <cmath>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"

namespace varnel {

namespace {

constexpr double inset = 2;
constexpr double gap = 2;
constexpr double labelInsetX = 7;
constexpr double labelInsetY = 2.5;
constexpr double trackOpacity = 0.7;
constexpr FontSpec highlightedFont{11, FontWeight::semibold, false, FontDesign::standard};
constexpr FontSpec plainFont{11, FontWeight::medium, false, FontDesign::standard};

const FontSpec& fontOf(const RangeSegment& segment) {
    return segment.highlighted ? highlightedFont : plainFont;
}

double segmentHeight() {
    return 2 * labelInsetY +
           std::max(widgetMeasurer().lineHeight(highlightedFont), widgetMeasurer().lineHeight(plainFont));
}

std::vector<Rect> framesOf(const std::vector<RangeSegment>& segments) {
    std::vector<Rect> frames;
    frames.reserve(segments.size());
    double x = inset;
    for (const RangeSegment& segment : segments) {
        const double width = 2 * labelInsetX + widgetMeasurer().advance(segment.label, fontOf(segment));
        frames.push_back({x, inset, width, segmentHeight()});
        x += width + gap;
    }
    return frames;
}

}  // namespace

RangeSelector::RangeSelector(RangeSelection selection, QWidget* parent)
    : CanvasWidget(parent), selection_(std::move(selection)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("History range"));
}

void RangeSelector::setSelection(RangeSelection selection) {
    selection_ = std::move(selection);
    updateGeometry();
    update();
}

std::vector<QRectF> RangeSelector::segmentFrames() const {
    std::vector<QRectF> result;
    for (const Rect& frame : framesOf(segments()))
        result.emplace_back(frame.x, frame.y, frame.width, frame.height);
    return result;
}

void RangeSelector::tapSegment(std::size_t index) {
    const std::vector<RangeSegment> shown = segments();
    if (index >= shown.size()) return;
    selection_.tap(shown[index].range);
    updateGeometry();
    update();
}

QSize RangeSelector::sizeHint() const {
    const std::vector<Rect> frames = framesOf(segments());
    const double width = frames.empty() ? 2 * inset : frames.back().x + frames.back().width + inset;
    const double height = segmentHeight() + 2 * inset;
    return {static_cast<int>(std::ceil(width - 1e-6)), static_cast<int>(std::ceil(height - 1e-6))};
}

void RangeSelector::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    const std::vector<RangeSegment> shown = segments();
    const std::vector<Rect> frames = framesOf(shown);
    // The frames start at the top inset; centre them vertically in whatever height the row gives.
    const double offsetY = (size.height - (segmentHeight() + 2 * inset)) / 2;

    CanvasPath track;
    track.addPill({0, offsetY, size.width, segmentHeight() + 2 * inset});
    const Color trackColor = VNColor::track.resolve(appearance);
    canvas.setFillColor(trackColor.withAlpha(trackColor.alpha * trackOpacity));
    canvas.fillPath(track);

    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Rect frame{frames[i].x, frames[i].y + offsetY, frames[i].width, frames[i].height};
        if (shown[i].highlighted) {
            // The chip's shadow: black at 12 %, half a point down, softened by a wider faint ring.
            CanvasPath softShadow;
            softShadow.addPill({frame.x - 0.5, frame.y, frame.width + 1, frame.height + 1});
            canvas.setFillColor(Color::black(0.04));
            canvas.fillPath(softShadow);
            CanvasPath shadow;
            shadow.addPill({frame.x, frame.y + 0.5, frame.width, frame.height});
            canvas.setFillColor(Color::black(0.12));
            canvas.fillPath(shadow);
            CanvasPath chip;
            chip.addPill(frame);
            canvas.setFillColor(VNColor::chipSelected.resolve(appearance));
            canvas.fillPath(chip);
        }
        const FontSpec& font = fontOf(shown[i]);
        const Color color = (shown[i].highlighted ? primaryText : VNColor::textOnTrack).resolve(appearance);
        const double top = frame.y + (frame.height - widgetMeasurer().lineHeight(font)) / 2;
        canvas.drawText(shown[i].label, Point{frame.x + labelInsetX, top}, font, color);
    }
}

void RangeSelector::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPointF point = event->position();
        const double offsetY = (height() - (segmentHeight() + 2 * inset)) / 2;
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
