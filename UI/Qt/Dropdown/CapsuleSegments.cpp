/*
 * Lays out and paints a row of labelled pill segments on a translucent track pill, with every
 * measure taken from the widget measurer. frames places the segments left to right from the inset,
 * each as wide as its label plus the side insets. size closes the row with the trailing inset.
 * draw recomputes the same frames and centres them with offsetY, fills the track across the box's
 * full width, then paints each highlighted segment's shadows and chip before every label.
 */
#include "UI/Qt/Dropdown/CapsuleSegments.h"

#include <algorithm>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"

namespace varnel::CapsuleSegments {

namespace {

constexpr double capsuleSegmentsInset = 2;
constexpr double gap = 2;
constexpr double labelInsetX = 7;
constexpr double labelInsetY = 2.5;
constexpr double trackOpacity = 0.7;
constexpr FontSpec highlightedFont{11, FontWeight::semibold, false, FontDesign::standard};
constexpr FontSpec plainFont{11, FontWeight::medium, false, FontDesign::standard};

const FontSpec& fontOf(const CapsuleSegment& segment) {
    return segment.highlighted ? highlightedFont : plainFont;
}

// The taller of the two fonts' lines sets the height, so highlighted and plain segments match and
// moving the highlight never changes the row's height; a 14-point line gives 2 × 2.5 + 14 = 19.
double segmentHeight() {
    return 2 * labelInsetY +
           std::max(widgetMeasurer().lineHeight(highlightedFont), widgetMeasurer().lineHeight(plainFont));
}

}  // namespace

std::vector<Rect> frames(const std::vector<CapsuleSegment>& segments) {
    std::vector<Rect> result;
    result.reserve(segments.size());
    double x = capsuleSegmentsInset;
    for (const CapsuleSegment& segment : segments) {
        // A label 30 points wide gives a segment 44 wide, and the next one starts at 2 + 44 + 2 =
        // 48.
        const double width = 2 * labelInsetX + widgetMeasurer().advance(segment.label, fontOf(segment));
        result.push_back({x, capsuleSegmentsInset, width, segmentHeight()});
        x += width + gap;
    }
    return result;
}

Size size(const std::vector<CapsuleSegment>& segments) {
    const std::vector<Rect> all = frames(segments);
    // An empty row is only the two insets, 4 points wide.
    const double width =
        all.empty() ? 2 * capsuleSegmentsInset : all.back().x + all.back().width + capsuleSegmentsInset;
    return {width, segmentHeight() + 2 * capsuleSegmentsInset};
}

// Negative when the box is shorter than the row: with 19-point segments the row is 23 high, so a
// 30-point box gives 3.5.
double offsetY(double height) { return (height - (segmentHeight() + 2 * capsuleSegmentsInset)) / 2; }

void draw(Canvas& canvas, Size size, AppearanceVariant appearance,
          const std::vector<CapsuleSegment>& segments) {
    const std::vector<Rect> all = frames(segments);
    const double top = offsetY(size.height);

    CanvasPath track;
    track.addPill({0, top, size.width, segmentHeight() + 2 * capsuleSegmentsInset});
    const Color trackColor = VNColor::track.resolve(appearance);
    // The track colour keeps its hue, and its own alpha is scaled by 0.7.
    canvas.setFillColor(trackColor.withAlpha(trackColor.alpha * trackOpacity));
    canvas.fillPath(track);

    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Rect frame{all[i].x, all[i].y + top, all[i].width, all[i].height};
        if (segments[i].highlighted) {
            // The chip's shadow: black at 12 %, half a point down, softened by a wider faint ring.
            CanvasPath softShadow;
            // It is one point wider and taller and half a point to the left, so only a faint rim
            // of it shows round the shadow and chip painted over it.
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
        const FontSpec& font = fontOf(segments[i]);
        const Color color =
            (segments[i].highlighted ? primaryText : VNColor::textOnTrack).resolve(appearance);
        // Each label is centred by its own font's line height, not by the shared segment height.
        const double textTop = frame.y + (frame.height - widgetMeasurer().lineHeight(font)) / 2;
        canvas.drawText(segments[i].label, Point{frame.x + labelInsetX, textTop}, font, color);
    }
}

}  // namespace varnel::CapsuleSegments
