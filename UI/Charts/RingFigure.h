#pragma once

#include <optional>
#include <string>
#include <string_view>
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/FontSpec.h"
#include "UI/Drawing/TextMeasurer.h"
#include "UI/Values/AppearanceVariant.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// The font a ring's figure is drawn and measured in: the pinned family at `size`, semibold, with
/// tabular digits, in the rounded design where the family has one.
constexpr FontSpec roundedFigureFont(double size) noexcept {
    return {size, FontWeight::semibold, true, FontDesign::rounded};
}

/// The font of the unit beside a ring's figure: 11 pt medium, rounded where the family has it.
inline constexpr FontSpec roundedUnitFont{11, FontWeight::medium, false, FontDesign::rounded};

/// The size of the figure inside a ring, chosen so that the widest figure the ring will show fits
/// between the stroke. Equal when the sizes are equal.
struct RingFigure {
    /// The figure's font size in points, never below `minimumSize`.
    double size = minimumSize;

    /// The figure may be this share of the inner diameter high…
    static constexpr double heightShare = 0.34;
    /// …and its text, with the unit, this share of it wide.
    static constexpr double widthShare = 0.74;
    /// Between the figure and its unit, in points.
    static constexpr double unitGap = 1;
    static constexpr double minimumSize = 14;
    /// The unit's font.
    static constexpr FontSpec unit = roundedUnitFont;

    constexpr RingFigure() noexcept = default;
    constexpr explicit RingFigure(double fontSize) noexcept : size(fontSize) {}

    /// The largest half-point size, starting at inner × 0.34 rounded down (inner being the diameter
    /// inside the stroke, `diameter` − 2 × `lineWidth`, at least 0), at which `widest` measures no
    /// wider than inner × 0.74 less the unit's width and `unitGap` when there is a unit; 14 pt when
    /// no size above 14 fits. Widths come from `measurer` in the fonts the figure is drawn in.
    RingFigure(std::string_view widest, double diameter, double lineWidth,
               std::optional<std::string_view> unitText, const TextMeasurer& measurer);

    /// The figure's font at `size`.
    constexpr FontSpec font() const noexcept { return roundedFigureFont(size); }

    friend constexpr bool operator==(const RingFigure&, const RingFigure&) = default;
};

/// The figure in the middle of a ring: the value in the figure's font, and an optional unit in the
/// unit font and the secondary text colour, 1 pt apart on one shared baseline, on one line, centred.
struct RingFigureText {
    /// Shown as given.
    std::string value;
    /// Shown as given: a caller with a catalog key passes its text through `tr`.
    std::optional<std::string> unit;
    RingFigure style;
    AdaptiveColor color{};

    /// The width of value, gap and unit, and the height from the highest ascender to the lowest
    /// descender of the two fonts.
    Size size(const TextMeasurer& measurer) const;
    /// Draws the line centred in `rect`.
    void draw(Canvas& canvas, Rect rect, AppearanceVariant appearance, const TextMeasurer& measurer) const;
};

}  // namespace varnel
