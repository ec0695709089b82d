#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/TextMeasurer.h"
#include "UI/Values/AppearanceVariant.h"
#include "UI/Values/ArcShape.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// The open ring of a gauge without its centre: a track over the whole ring and a value arc that grows
/// clockwise from the left of the opening at the bottom. Drawn by `RingGauge`, which adds the centre.
struct RingArcs {
    /// The filled share, 0 to 1; clamped when drawn, and a negative or undefined value counts as 0.
    double value = 0;
    AdaptiveColor color{};
    double lineWidth = 6;
    /// The opening at the bottom, in degrees.
    double gap = 0;

    /// Below or at this share no value arc is drawn.
    static constexpr double visibleValue = 0.005;

    /// 90° (straight down) plus half the gap: the ring starts just left of the bottom.
    double startDegrees() const noexcept { return gap * 0.5 + 90; }
    /// The whole ring: 360° less the gap.
    double sweepDegrees() const noexcept { return 360 - gap; }
    /// `value` clamped to 0…1, with NaN as 0.
    double clampedValue() const noexcept;

    ArcShape track() const noexcept { return {startDegrees(), sweepDegrees(), lineWidth}; }
    /// The value arc, none when the clamped value is 0.005 or less.
    std::optional<ArcShape> valueArc() const noexcept;

    /// Strokes the track in `VNColor.track` and the value arc in `color`, round caps, miter joins
    /// with a limit of 10, both centred in `rect`.
    void draw(Canvas& canvas, Rect rect, AppearanceVariant appearance) const;
    /// The two steps of `draw`: the track alone, then the value arc alone over it.
    void drawTrack(Canvas& canvas, Rect rect, AppearanceVariant appearance) const;
    void drawValue(Canvas& canvas, Rect rect, AppearanceVariant appearance) const;

private:
    // Begins a stroke of the arcs' width, caps and joins.
    void beginStroke(Canvas& canvas) const;
};

/// A centre that draws nothing: the rings of the sensors' gauge header.
struct NoRingCenter {
    void draw(Canvas&, Rect, AppearanceVariant, const TextMeasurer&) const {}
};

/// The ring gauge of the dropdown cards: an open ring whose coloured arc grows clockwise with the
/// value, with its centre content (any type with `draw(Canvas&, Rect, AppearanceVariant, const
/// TextMeasurer&)`, typically a `RingFigureText`) drawn centred on top. A value rebuilt for every
/// redraw; main thread.
template <class Center = NoRingCenter>
class RingGauge {
public:
    RingGauge(double value, AdaptiveColor color, double lineWidth, double gap, Center center = {})
        : arcs_{value, color, lineWidth, gap}, center_(std::move(center)) {}

    const RingArcs& arcs() const noexcept { return arcs_; }
    const Center& center() const noexcept { return center_; }

    /// Draws the track, the value arc and the centre content, in that order, centred in `rect`.
    void draw(Canvas& canvas, Rect rect, AppearanceVariant appearance, const TextMeasurer& measurer) const {
        arcs_.draw(canvas, rect, appearance);
        center_.draw(canvas, rect, appearance, measurer);
    }

private:
    RingArcs arcs_;
    Center center_;
};

/// The caption under a ring: one line in `VNFont.ringName`, in the primary text colour.
struct RingName {
    std::string text;

    /// A caption from a key of the text catalog, shown in the current language.
    static RingName localized(std::string_view key, std::string_view englishDefault,
                              std::string_view translatorComment = {});
    /// A caption shown as given.
    static RingName verbatim(std::string text) { return RingName{std::move(text)}; }

    /// Its width and line height.
    Size size(const TextMeasurer& measurer) const;
    /// Draws the line centred in `rect`, never wrapped.
    void draw(Canvas& canvas, Rect rect, AppearanceVariant appearance, const TextMeasurer& measurer) const;
};

}  // namespace varnel
