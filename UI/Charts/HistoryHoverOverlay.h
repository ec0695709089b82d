#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Charts/HistoryHit.h"
#include "UI/Charts/HistoryLayer.h"
#include "UI/Charts/HistoryReadout.h"
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/TextMeasurer.h"
#include "UI/Values/AppearanceVariant.h"

namespace varnel {

/// The pointer read-out laid over a history chart's plot: a marker on the hit slot, dots on the lines'
/// values there and a box with each layer's value and the slot's time. Geometry is in the plot's own
/// points (origin at its top left). A value rebuilt with the chart; the pointer lives in
/// `HistoryHoverState`. Main thread.
struct HistoryHoverOverlay {
    std::vector<HistoryLayer> layers{};
    std::vector<HistoryLayer> mirrored{};
    double upper = 1;
    HistoryReadout::Format value{};
    std::string timeZone{};
    std::vector<IndexRange> steps{};

    /// The marker: a thin line for line charts, a band over the hit's columns otherwise.
    struct Marker {
        Rect rect;
        double radius = 0;
        /// The opacity of the primary text colour that fills it.
        double opacity = 0;
        friend bool operator==(const Marker&, const Marker&) = default;
    };
    /// A value dot: a 7-point circle in the layer's colour, edged inside in the popover background.
    struct Dot {
        Rect rect;
        AdaptiveColor color;
        friend bool operator==(const Dot&, const Dot&) = default;
    };
    /// The read-out box laid out: its frame and its pieces, in plot points.
    struct Readout {
        struct Circle {
            Rect rect;
            AdaptiveColor color;
        };
        struct Text {
            std::string text;
            Point topLeft;
            bool secondary = false;
        };
        Rect frame;
        bool multiline = false;
        std::vector<Circle> circles;
        std::vector<Text> texts;
    };

    /// Upright layers followed by mirrored ones: what the hit test and the rows read.
    std::vector<HistoryLayer> allLayers() const;
    /// The hit at x in a plot `width` wide.
    std::optional<HistoryHit> hit(double x, double width) const;
    /// Whether no layer is drawn as columns.
    bool isLineChart() const noexcept;
    Marker marker(const HistoryHit& hit, double width, double height) const;
    std::vector<Dot> dots(const HistoryHit& hit, double width, double height) const;
    Readout readout(const HistoryHit& hit, double width, const TextMeasurer& measurer) const;
    /// The box's left edge: left of the marker past the middle, else right of it; inside the plot.
    static double readoutX(double boxWidth, const HistoryHit& hit, double width) noexcept;

    /// Draws marker, dots and read-out for the pointer at `x` in `plot` (nothing without a hit).
    void draw(Canvas& canvas, Rect plot, double x, AppearanceVariant appearance,
              const TextMeasurer& measurer) const;
};

/// The overlay's one piece of state: where the pointer is. It changes only when what is shown changes,
/// so a move within one slot asks for no redraw.
struct HistoryHoverState {
    std::optional<double> pointer;

    /// Follows the pointer to `x` (none: hovering ended) over a plot `width` wide; returns whether the
    /// overlay must be redrawn.
    bool track(std::optional<double> x, const HistoryHoverOverlay& overlay, double width);
    /// The x the overlay shows: the pointer, else `width × preview`, else none.
    std::optional<double> shownX(std::optional<double> preview, double width) const noexcept;
};

}  // namespace varnel
