#pragma once

#include <optional>
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/Geometry.h"
#include "UI/Values/AppearanceVariant.h"
#include "UI/Values/BatteryState.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// The battery glyph of the battery card: a rounded body outline with its terminal cap, the charge
/// level filled inside, and while connected to power a bolt or plug cut out of the fill with a clear
/// margin and drawn in the outline colour. A value rebuilt for every redraw; main thread.
struct BatteryGlyph {
    /// Charge, 0 to 1; clamped when drawn, 0 when negative or undefined.
    double level = 0;
    BatteryState state = BatteryState::discharging;
    AdaptiveColor fillColor{};
    /// The outline, the cap and the symbol.
    AdaptiveColor outlineColor{};
    /// Height of the bolt or plug.
    double symbolSize = 8;

    /// The outline and cap are drawn at this opacity of `outlineColor`.
    static constexpr double outlineOpacity = 0.55;
    static constexpr double outlineWidth = 1.5;

    /// Where the parts go in a glyph of `size` (origin at its top left).
    struct Layout {
        /// (0.75, 0.75, W − 4.25, H − 1.5): the body, its outline stroked 1.5 pt wide.
        Rect body;
        /// (W − 2, H / 2 − 1.5, 2, 3): the ellipse of the terminal cap.
        Rect cap;
        /// The body inset by 2: where the charge fills.
        Rect inner;
        /// The charge: the inner rectangle's left part, inner width × clamped level wide.
        Rect fill;
        /// The symbol's box: 0.8 × s wide and s high, centred on the body.
        Rect symbol;
    };
    Layout layout(Size size) const noexcept;
    /// `level` clamped to 0…1, 0 when negative or undefined.
    double clampedLevel() const noexcept;
    /// The stroke around the symbol that is cut out of the fill with it: max(s / 5, 1.5).
    double cutoutWidth() const noexcept;

    /// Draws the glyph with its top left corner at `origin`, `size` large.
    void draw(Canvas& canvas, Point origin, Size size, AppearanceVariant appearance) const;

    /// The outline of the charge symbol of `state`, fitted to `rect` (y down): a lightning bolt while
    /// charging or charged, a plug when plugged in but not charging, none when discharging. Every
    /// subpath is closed, so the outline fills by winding and strokes as a closed shape.
    static std::optional<CanvasPath> chargePath(BatteryState state, Rect rect);

    /// Appends the same outline to `path` (which keeps its storage, so a caller drawing every second
    /// allocates nothing); returns false and appends nothing when the state has no symbol.
    static bool appendChargePath(CanvasPath& path, BatteryState state, Rect rect);
};

}  // namespace varnel
