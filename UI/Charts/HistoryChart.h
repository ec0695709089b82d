#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "UI/Charts/HistoryChartDescriptor.h"
#include "UI/Charts/HistoryHoverOverlay.h"
#include "UI/Charts/HistoryLayer.h"
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/TextMeasurer.h"
#include "UI/Values/AppearanceVariant.h"
#include "UI/Values/ChartScale.h"

namespace varnel {

/// Draws one list of layers in a rectangle: lines stroked at `lineWidth`, columns stacked and filled
/// with a vertical gradient, peak marks over a lone column layer. Upward from the bottom edge, or
/// downward from the top edge when `inverted`.
struct HistoryLayersView {
    const std::vector<HistoryLayer>& layers;
    double upper = 1;
    bool inverted = false;
    double lineWidth = 1.5;

    void draw(Canvas& canvas, Rect rect, AppearanceVariant appearance) const;
};

/// The chart of recent history: layers as lines or stacked columns, optionally mirrored layers drawn
/// downward from the middle, three value labels in a column on the right, an optional row of start and
/// end texts under the plot, the pointer read-out and an accessibility description. A value rebuilt
/// for every redraw; main thread.
class HistoryChart {
public:
    using Format = std::function<std::string(double)>;
    struct TimeAxis {
        std::string start;
        std::string end;
        friend bool operator==(const TimeAxis&, const TimeAxis&) = default;
    };

    static constexpr double labelColumnWidth = 58;
    static constexpr double labelGap = 6;
    /// Between the plot row and the time row.
    static constexpr double rowSpacing = 4;
    /// How far the first and last labels reach beyond the plot's top and bottom edges.
    static constexpr double labelOverhang = 5;

    /// Maps both lists to what they draw (`HistoryLayer::asColumns`) and aligns them on one grid.
    HistoryChart(std::vector<HistoryLayer> layers, std::vector<HistoryLayer> mirrored, ChartScale scale,
                 double height, Format label, std::optional<TimeAxis> timeAxis = std::nullopt,
                 std::vector<std::string> seriesNames = {}, Format valueLabel = {}, std::string timeZone = {},
                 std::vector<IndexRange> steps = {});

    const std::vector<HistoryLayer>& layers() const noexcept { return layers_; }
    const std::vector<HistoryLayer>& mirrored() const noexcept { return mirrored_; }
    const ChartScale& scale() const noexcept { return scale_; }
    double height() const noexcept { return height_; }
    const std::vector<IndexRange>& steps() const noexcept { return steps_; }

    /// The top of the value axis: a fixed range's top, or niceTop of the largest line value, stacked
    /// column sum, mirrored value and (for a list with one column layer) maximum, never below the floor.
    static double upperBound(const std::vector<HistoryLayer>& layers,
                             const std::vector<HistoryLayer>& mirrored, const ChartScale& scale);

    /// The layers with a fixed range's bottom taken off, the top over that bottom, and the read-out
    /// format giving real values back; unchanged for a bottom of 0 or not finite.
    struct Floored {
        std::vector<HistoryLayer> layers;
        std::vector<HistoryLayer> mirrored;
        double top = 1;
        Format label;
    };
    Floored floored(double top) const;

    /// Where the parts go in `bounds`: the plot (`height` tall, left), the label column (58 wide, 6 to
    /// the right of the plot), and the time row (under the plot, as wide as it) when there is one.
    struct Layout {
        Rect plot;
        Rect labelColumn;
        std::optional<Rect> timeRow;
    };
    Layout layout(Rect bounds, const TextMeasurer& measurer) const;
    /// The whole chart's height: the plot, plus the time row and its spacing.
    double totalHeight(const TextMeasurer& measurer) const;

    /// The texts of the label column, top to bottom.
    std::vector<std::string> labelTexts() const;

    /// The read-out over the plot, with the floored layers.
    HistoryHoverOverlay overlay() const;
    /// The accessibility description, of the floored layers.
    HistoryChartDescriptor descriptor() const;

    /// Draws grid, layers, labels and time row in `bounds`, and the read-out for the pointer at
    /// `hoverX` (plot points) when given.
    void draw(Canvas& canvas, Rect bounds, AppearanceVariant appearance, const TextMeasurer& measurer,
              std::optional<double> hoverX = std::nullopt) const;
    /// `draw` in two steps for a picture kept under the layers: the grid over `plot` and the labels
    /// and time row in `bounds`, which change only with the plot, the appearance,
    /// `dashesMiddleLine`, `labelTexts` and `timeAxis`; then over them the layers and the read-out.
    /// The layers keep inside the plot, clear of the labels' and time row's pixels, so the picture
    /// is `draw`'s.
    void drawGrid(Canvas& canvas, Rect plot, AppearanceVariant appearance) const;
    void drawLabels(Canvas& canvas, Rect bounds, AppearanceVariant appearance,
                    const TextMeasurer& measurer) const;
    void drawSeries(Canvas& canvas, Rect bounds, AppearanceVariant appearance, const TextMeasurer& measurer,
                    std::optional<double> hoverX = std::nullopt) const;
    const std::optional<TimeAxis>& timeAxis() const noexcept { return timeAxis_; }
    /// Whether `other` draws the same picture without a read-out: the same layers, scale, height,
    /// labels and time row.
    bool drawsAs(const HistoryChart& other) const;
    /// The middle grid line is dashed (no mirrored layers).
    bool dashesMiddleLine() const noexcept { return mirrored_.empty(); }

private:
    /// The layers when `layers`, and the read-out at `hoverX` over them.
    void drawOver(Canvas& canvas, Rect bounds, AppearanceVariant appearance, const TextMeasurer& measurer,
                  std::optional<double> hoverX, bool layers) const;
    std::vector<HistoryLayer> layers_;
    std::vector<HistoryLayer> mirrored_;
    ChartScale scale_;
    double height_;
    Format label_;
    std::optional<TimeAxis> timeAxis_;
    std::vector<std::string> seriesNames_;
    Format valueLabel_;
    std::string timeZone_;
    std::vector<IndexRange> steps_;
};

}  // namespace varnel
