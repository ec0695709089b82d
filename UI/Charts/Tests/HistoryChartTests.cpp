/*
 * Tests the history chart and its shapes. It covers how the upper bound treats stacked columns,
 * lines, mirrored layers and peaks, and how a fixed range floors values while labels stay real. It
 * also checks how styles are mapped at creation, the geometry of columns, edges, peaks and grid
 * lines, and the drawing order logged by a recording canvas.
 */
#include "UI/Charts/HistoryChart.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "UI/Charts/HistoryShapes.h"
#include "UI/Charts/Tests/Support/SixPointMeasurer.h"
#include "UI/Drawing/RecordingCanvas.h"

namespace varnel {
namespace history_chart_tests {

using Style = HistoryLayer::Style;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const AdaptiveColor blue = AdaptiveColor::of(Color::hex(0x0000FF), Color::hex(0x0000FF));

// Spreads positions evenly from 0 to 1; a single value sits at 1.
HistoryLayer layer(std::vector<double> values, Style style, std::vector<double> maxima = {}) {
    std::vector<double> positions;
    for (std::size_t i = 0; i < values.size(); ++i) {
        positions.push_back(
            values.size() < 2 ? 1 : static_cast<double>(i) / static_cast<double>(values.size() - 1));
    }
    return {.values = std::move(values),
            .positions = std::move(positions),
            .color = blue,
            .style = style,
            .maxima = std::move(maxima)};
}

// Formats labels as rounded whole numbers.
std::string percent(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

TEST(HistoryChartScale, UpperBoundStacksLinesMirrorsAndPeaks) {
    const auto automatic = ChartScale::automatic(1);
    // Column layers stack per index: 0.3 + 0.5 stays under the floor of 1, while 3.2 + 2 = 5.2 is
    // expected as 6.
    EXPECT_EQ(HistoryChart::upperBound({layer({0.3}, Style::bars), layer({0.5}, Style::bars)}, {}, automatic),
              1);
    EXPECT_EQ(HistoryChart::upperBound({layer({3.2}, Style::bars), layer({2}, Style::bars)}, {}, automatic),
              6);
    // Lines are not summed; a NaN poisons the sum of its index only.
    EXPECT_EQ(
        HistoryChart::upperBound({layer({3, 3}, Style::line), layer({4, 1}, Style::line)}, {}, automatic), 4);
    // Index 0's sum is NaN and drops out, leaving index 1's 1 + 1 = 2.
    EXPECT_EQ(
        HistoryChart::upperBound({layer({nan, 1}, Style::bars), layer({7, 1}, Style::bars)}, {}, automatic),
        2);
    // One column layer's maxima count; with two they are ignored.
    EXPECT_EQ(HistoryChart::upperBound({layer({4, 4.5}, Style::bars, {7.5, 4.5})}, {}, automatic), 8);
    EXPECT_EQ(HistoryChart::upperBound({layer({4, 4.5}, Style::bars, {7.5, 4.5}), layer({0, 0}, Style::bars)},
                                       {}, automatic),
              5);
    // Mirrored values raise the top; the floor holds for empty data.
    EXPECT_EQ(HistoryChart::upperBound({layer({1}, Style::bars)}, {layer({30}, Style::bars)}, automatic), 30);
    // Empty data takes the floor, but a floor of 0 still yields 1.
    EXPECT_EQ(HistoryChart::upperBound({}, {}, ChartScale::automatic(0)), 1);
    EXPECT_EQ(HistoryChart::upperBound({}, {}, ChartScale::automatic(3)), 3);
    // A fixed range reports its upper end, 80, even when a value reaches 500.
    EXPECT_EQ(HistoryChart::upperBound({layer({500}, Style::bars)}, {}, ChartScale::fixed(20, 80)), 80);
}

TEST(HistoryChartScale, TwoMirroredColumnLayersAreSummedAsTheyAreDrawn) {
    // Drawn stacked downward, 3 + 4 must fit under the top rather than be cut at 4.
    EXPECT_EQ(HistoryChart::upperBound({}, {layer({3}, Style::bars), layer({4}, Style::bars)},
                                       ChartScale::automatic(1)),
              8);
}

TEST(HistoryChartScale, FixedRangeFloorsValuesButLabelsAndReadoutsStayReal) {
    const HistoryChart chart({layer({50, 60}, Style::bars, {55, 70})}, {}, ChartScale::fixed(20, 80), 100,
                             percent);
    // Labels run from 80 down to 20, with the midpoint 50.
    EXPECT_EQ(chart.labelTexts(), (std::vector<std::string>{"80", "50", "20"}));
    const HistoryChart::Floored f = chart.floored(80);
    // Flooring subtracts the range's lower end 20: top 80 → 60, value 60 → 40, maximum 70 → 50.
    // label adds it back, so 40 reads "60".
    EXPECT_EQ(f.top, 60);
    ASSERT_EQ(f.layers.size(), 1u);
    EXPECT_EQ(f.layers[0].values.back(), 40);
    EXPECT_EQ(f.layers[0].maxima.back(), 50);
    EXPECT_EQ(f.label(40), "60");
    // A chart with mirrored layers labels top, 0 and top.
    const HistoryChart mirroredChart({layer({2}, Style::bars)}, {layer({3}, Style::bars)},
                                     ChartScale::automatic(0), 100, percent);
    // The mirrored top is 3, labelled at both ends, with 0 in the middle.
    EXPECT_EQ(mirroredChart.labelTexts(), (std::vector<std::string>{"3", "0", "3"}));
    // The read-out prefers the value label.
    const HistoryChart labelled({layer({1}, Style::bars)}, {}, ChartScale::automatic(0), 100, percent,
                                std::nullopt, {}, [](double v) { return "v" + percent(v); });
    EXPECT_EQ(labelled.floored(1).label(1), "v1");
}

TEST(HistoryChartLayers, StyleMappingAndAlignmentAtCreation) {
    const HistoryChart single({layer({1, 2, 3}, Style::line)}, {}, ChartScale::automatic(0), 50, percent);
    // A lone line layer is drawn as columns, and its column count is its value count.
    EXPECT_EQ(single.layers()[0].style, Style::bars);
    EXPECT_EQ(single.layers()[0].columns, 3u);
    const HistoryChart two({layer({1, 2, 3}, Style::line), layer({1, 2}, Style::line)}, {},
                           ChartScale::automatic(0), 50, percent);
    EXPECT_EQ(two.layers()[0].style, Style::line);
    // With two line layers the style holds, and the shorter layer is aligned to the longer one's 3
    // columns.
    EXPECT_EQ(two.layers()[1].columns, 3u);
}

TEST(HistoryShapes, ColumnMetricsAndCorners) {
    const ColumnMetrics sixty = ColumnMetrics::of(300, 60);
    // 300 pt over 60 slots: slot 5, column 3.75, radius 1.5. Over 240 slots the column is 0.5, and
    // over 10 slots it stops at 6 rather than growing with the 100 pt slot.
    EXPECT_DOUBLE_EQ(sixty.slot, 5);
    EXPECT_DOUBLE_EQ(sixty.column, 3.75);
    EXPECT_DOUBLE_EQ(sixty.radius, 1.5);
    const ColumnMetrics many = ColumnMetrics::of(300, 240);
    EXPECT_DOUBLE_EQ(many.slot, 1.25);
    EXPECT_DOUBLE_EQ(many.column, 0.5);
    EXPECT_DOUBLE_EQ(ColumnMetrics::of(1000, 10).column, 6);

    // Upright columns in a 300 × 100 rect over 60 slots with upper 10.
    const std::vector<double> positions(60, 0.5);
    std::vector<double> top(60, nan);
    // With upper 10 in a 100-tall rect, 5 is 50 pt, 0.2 is 2 pt, and 0 still draws 1 pt.
    top[0] = 5;    // 50 points tall: rounded top corners
    top[1] = 0.2;  // 2 points, not above 2k = 3: square
    top[2] = 0;    // still 1 point tall
    const CanvasPath path =
        HistoryPartShape{top, nullptr, positions, 10, false, HistoryPartShape::Part::columns, true}.path(
            {0, 0, 300, 100});
    const std::string described = RecordingCanvas::describe(path);
    // The first column starts at 0.625, half of the 1.25 left between column and slot.
    EXPECT_NE(described.find("move 0.625 100; arc 2.125 51.5 1.5"), std::string::npos) << described;
    EXPECT_NE(described.find("rect 5.625 98 3.75 2"), std::string::npos) << described;
    EXPECT_NE(described.find("rect 10.625 99 3.75 1"), std::string::npos) << described;
    // 15.625 would be the left edge of the NaN column at index 3.
    EXPECT_EQ(described.find("15.625"), std::string::npos);  // NaN draws nothing

    // Inverted: from the top edge down, bottom corners rounded.
    const CanvasPath down =
        HistoryPartShape{top, nullptr, positions, 10, true, HistoryPartShape::Part::columns, true}.path(
            {0, 0, 300, 100});
    // Inverted columns hang from y 0 and round their lower corners.
    EXPECT_NE(RecordingCanvas::describe(down).find("move 0.625 0; line 4.375 0; arc 2.875 48.5 1.5 0"),
              std::string::npos)
        << RecordingCanvas::describe(down);
}

TEST(HistoryShapes, EdgeRunsDashesPeaksAndGrid) {
    const std::vector<double> top{nan, 4, nan, 2, 3, nan, 1};
    const std::vector<double> positions{0, 1.0 / 6, 2.0 / 6, 0.5, 4.0 / 6, 5.0 / 6, 1};
    const CanvasPath edge =
        HistoryPartShape{top, nullptr, positions, 4, false, HistoryPartShape::Part::edge}.path(
            {0, 0, 60, 40});
    // NaNs break the edge into runs. A lone value becomes a 3 pt dash centred on its position, for
    // example 10 ± 1.5 at 1/6 of 60, and the last one is cut at the right edge. The pair at
    // indices 3 and 4 is a line from (30, 20) to (40, 10).
    EXPECT_EQ(RecordingCanvas::describe(edge),
              "move 8.5 0; line 11.5 0; move 30 20; line 40 10; move 58.5 30; line 60 30");
    const std::vector<double> shortPositions{0, 1};
    // With fewer positions than values, no edge is drawn.
    EXPECT_TRUE((HistoryPartShape{top, nullptr, shortPositions, 4, false, HistoryPartShape::Part::edge}
                     .path({0, 0, 60, 40})
                     .isEmpty()));

    const std::vector<double> mean{1, 1, 1, nan};
    // Only index 0 draws a peak. Index 2's maximum is under its mean, and index 3's mean is NaN.
    const std::vector<double> maxima{3, 1.004, 0.5, 3};  // 0.4 points tall at [1]: not drawn
    const CanvasPath peaks = HistoryPeakShape{mean, maxima, 10, false}.path({0, 0, 40, 100});
    EXPECT_EQ(RecordingCanvas::describe(peaks).find("move 2 90; arc 3.5 71.5 1.5"), 0u)
        << RecordingCanvas::describe(peaks);
    const std::string peakPath = RecordingCanvas::describe(peaks);
    // Counting 'm' counts the path's moves: exactly one peak.
    EXPECT_EQ(std::count(peakPath.begin(), peakPath.end(), 'm'), 1) << peakPath;

    // A plain chart has top and bottom lines on half-point offsets; a mirrored one has only a
    // middle line.
    EXPECT_EQ(RecordingCanvas::describe(GridShape{false}.path({0, 0, 100, 41})),
              "move 0 0.5; line 100 0.5; move 0 40.5; line 100 40.5");
    EXPECT_EQ(RecordingCanvas::describe(GridShape{true}.path({0, 0, 100, 41})), "move 0 21.5; line 100 21.5");
}

std::vector<std::string> matching(const RecordingCanvas& canvas, std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& line : canvas.log()) {
        // rfind at position 0 only matches the prefix at the start of the line.
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
}

TEST(HistoryChartDrawing, GridStrokesLabelsAndTimeRow) {
    testing::SixPointMeasurer measurer;
    // A 364-wide rect leaves a 300 pt plot and a label column from 306, 58 wide.
    const HistoryChart chart({layer({20, 40, 60}, Style::area)}, {}, ChartScale::automatic(0), 100, percent,
                             HistoryChart::TimeAxis{"1 h", "now"});
    RecordingCanvas canvas;
    chart.draw(canvas, {0, 0, 364, 200}, AppearanceVariant::light, measurer);
    const std::vector<std::string> log = canvas.log();
    const std::string all = [&] {
        std::string s;
        for (const auto& l : log)
            s += l + "\n";
        return s;
    }();
    // The grid is stroked 1 pt wide with butt caps and no dash.
    EXPECT_NE(all.find("lineWidth 1\nlineCap butt\nlineJoin miter\nmiterLimit 10\nlineDash 0\n"),
              std::string::npos);
    EXPECT_NE(all.find("stroke move 0 0.5; line 300 0.5; move 0 99.5; line 300 99.5"), std::string::npos)
        << all;
    // The middle line is dashed; the outer lines are solid.
    EXPECT_NE(all.find("lineDash 0 2 3\nstroke move 0 50.5; line 300 50.5"), std::string::npos) << all;
    EXPECT_EQ(matching(canvas, "gradient").size(), 1u);
    // One area gradient, spanning the plot from y 0 to 100.
    EXPECT_NE(matching(canvas, "gradient")[0].find("gradient 0 0 0 100 0 0 1 1 0 0 1 0.6 "),
              std::string::npos);
    // Labels 60 / 30 / 0 in the column at 306, 58 wide, reaching 5 beyond the plot; the time row below.
    EXPECT_NE(all.find("text \"60\" box 306 -5 58 12"), std::string::npos) << all;
    EXPECT_NE(all.find("text \"30\" box 306 44 58 12"), std::string::npos) << all;
    EXPECT_NE(all.find("text \"0\" box 306 93 58 12"), std::string::npos) << all;
    // The time row starts 4 pt below the 100 pt plot and is 12 tall, making the total height 104 +
    // 12 = 116.
    EXPECT_NE(all.find("text \"1 h\" box 0 104 300 12"), std::string::npos) << all;
    EXPECT_NE(all.find("text \"now\" box 0 104 300 12"), std::string::npos) << all;
    EXPECT_EQ(chart.totalHeight(measurer), 116);

    // Mirrored: a solid middle line, and the lower half drawn downward.
    const HistoryChart flows({layer({1, 2}, Style::area)}, {layer({2, 1}, Style::area)},
                             ChartScale::automatic(0), 100, percent);
    RecordingCanvas mirrored;
    flows.draw(mirrored, {0, 0, 364, 100}, AppearanceVariant::dark, measurer);
    // Mirrored charts draw their middle line undashed.
    EXPECT_TRUE(matching(mirrored, "lineDash 0 2").empty());
    const auto gradients = matching(mirrored, "gradient");
    ASSERT_EQ(gradients.size(), 2u);
    // The lower layer's gradient runs from the bottom, y 100, up to the middle, y 50.
    EXPECT_EQ(gradients[1].find("gradient 0 100 0 50 "), 0u) << gradients[1];
}

TEST(HistoryChartDrawing, LinesStrokeRoundAndPeaksOnlyOverALoneColumnLayer) {
    testing::SixPointMeasurer measurer;
    const HistoryChart lines({layer({1, 2}, Style::line), layer({2, 1}, Style::line)}, {},
                             ChartScale::automatic(0), 50, percent);
    RecordingCanvas canvas;
    lines.draw(canvas, {0, 0, 164, 50}, AppearanceVariant::light, measurer);
    std::string all;
    for (const auto& l : canvas.log())
        all += l + "\n";
    // Line layers are stroked 1.5 wide with round caps and joins, and no gradient fill.
    EXPECT_NE(all.find("lineWidth 1.5\nlineCap round\nlineJoin round\nmiterLimit 10\n"), std::string::npos)
        << all;
    EXPECT_TRUE(matching(canvas, "gradient").empty());

    const HistoryChart peaked({layer({1, 2}, Style::bars, {4, 2})}, {}, ChartScale::automatic(0), 50,
                              percent);
    RecordingCanvas withPeaks;
    peaked.draw(withPeaks, {0, 0, 164, 50}, AppearanceVariant::light, measurer);
    // Peaks are filled in the layer colour at 0.32 opacity, but only over a lone column layer.
    EXPECT_EQ(matching(withPeaks, "fillColor 0 0 1 0.32").size(), 1u);
    const HistoryChart stacked({layer({1, 2}, Style::bars, {4, 2}), layer({1, 1}, Style::bars)}, {},
                               ChartScale::automatic(0), 50, percent);
    RecordingCanvas withoutPeaks;
    stacked.draw(withoutPeaks, {0, 0, 164, 50}, AppearanceVariant::light, measurer);
    EXPECT_TRUE(matching(withoutPeaks, "fillColor 0 0 1 0.32").empty());
    // Two stacked column layers each get a gradient, and neither draws peaks.
    EXPECT_EQ(matching(withoutPeaks, "gradient").size(), 2u);
}

}  // namespace history_chart_tests
}  // namespace varnel
