/*
 * Sizes and draws the figure inside a ring. The constructor starts from a share of the inner
 * diameter and steps down in half points until the widest expected figure fits, never going below
 * 14 pt. `RingFigureText` measures the value and its optional unit with one `TextMeasurer`,
 * centres that line in a rectangle and draws both parts on a shared baseline.
 */
#include "UI/Charts/RingFigure.h"

#include <algorithm>
#include <cmath>
#include "UI/Values/VNColor.h"

namespace varnel {

RingFigure::RingFigure(std::string_view widest, double diameter, double lineWidth,
                       std::optional<std::string_view> unitText, const TextMeasurer& measurer) {
    double inner = diameter - 2 * lineWidth;
    // A NaN or negative inner diameter becomes 0, so the search is skipped and the size falls to
    // the minimum.
    if (!std::isfinite(inner) || inner < 0) inner = 0;
    double available = inner * widthShare;
    // The unit's width and the gap are reserved out of the available width first.
    if (unitText) available -= measurer.advance(*unitText, roundedUnitFont) + unitGap;
    // The start is rounded down to a half point. An inner diameter of 61 gives 20.74, then
    // floor(41.48) / 2 = 20.5.
    double s = std::floor(inner * heightShare * 2) / 2;
    while (s > minimumSize) {
        if (measurer.advance(widest, roundedFigureFont(s)) <= available) break;
        const double smaller = s - 0.5;
        if (smaller == s) break;  // beyond the precision of half points: nothing smaller is reachable
        s = smaller;
    }
    // A start already below 14 is raised to 14 here.
    size = std::max(s, minimumSize);
}

Size RingFigureText::size(const TextMeasurer& measurer) const {
    const FontSpec figure = style.font();
    double width = measurer.advance(value, figure);
    double ascent = measurer.ascender(figure);
    // The descender is negated to get a positive depth below the baseline.
    double descent = -measurer.descender(figure);
    if (unit) {
        width += RingFigure::unitGap + measurer.advance(*unit, RingFigure::unit);
        ascent = std::max(ascent, measurer.ascender(RingFigure::unit));
        descent = std::max(descent, -measurer.descender(RingFigure::unit));
    }
    return {width, ascent + descent};
}

void RingFigureText::draw(Canvas& canvas, Rect rect, AppearanceVariant appearance,
                          const TextMeasurer& measurer) const {
    const FontSpec figure = style.font();
    const Size line = size(measurer);
    double ascent = measurer.ascender(figure);
    if (unit) ascent = std::max(ascent, measurer.ascender(RingFigure::unit));
    const double left = rect.x + (rect.width - line.width) / 2;
    // The centred line box puts its baseline at the highest ascent below its top. Each text is
    // drawn one of its own ascenders above that baseline, so the figure and unit line up.
    const double baseline = rect.y + (rect.height - line.height) / 2 + ascent;
    canvas.drawText(value, Point{left, baseline - measurer.ascender(figure)}, figure,
                    color.resolve(appearance));
    if (unit) {
        // The unit begins after the value's advance plus the 1-point gap.
        const double unitLeft = left + measurer.advance(value, figure) + RingFigure::unitGap;
        canvas.drawText(*unit, Point{unitLeft, baseline - measurer.ascender(RingFigure::unit)},
                        RingFigure::unit, VNColor::textSecondary.resolve(appearance));
    }
}

}  // namespace varnel
