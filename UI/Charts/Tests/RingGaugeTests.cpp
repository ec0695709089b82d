/*
 * Tests ring drawing by recording canvas calls. RingGauge draws a track arc, a value arc when the
 * value is above a small threshold, and then optional centre text. RingArcs sets up the stroke
 * style and colours, and ArcShape maps a frame to a centre and a radius. The gap angle opens the
 * ring symmetrically around the bottom. SixPointMeasurer gives text fixed widths, so the expected
 * text positions can be worked out by hand.
 */
#include "UI/Charts/RingGauge.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>
#include "UI/Charts/RingFigure.h"
#include "UI/Charts/Tests/Support/SixPointMeasurer.h"
#include "UI/Drawing/RecordingCanvas.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace ring_gauge_tests {

// Used for the undefined-value case; NaN must draw only the track.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Converts degrees to radians; arc angles are recorded in radians.
constexpr double degree = std::numbers::pi / 180;

// Keeps only strokePath calls, in drawing order, so index 0 is the track and index 1 the value
// arc.
std::vector<CanvasCall> strokes(const RecordingCanvas& canvas) {
    std::vector<CanvasCall> result;
    for (const CanvasCall& call : canvas.calls())
        if (call.kind == CanvasCall::Kind::strokePath) result.push_back(call);
    return result;
}

// Expects a path made of a single arc; std::get throws bad_variant_access if that element is not
// an Arc.
CanvasPath::Arc arcOf(const CanvasCall& call) {
    EXPECT_EQ(call.path.elements().size(), 1u);
    return std::get<CanvasPath::Arc>(call.path.elements().front());
}

TEST(RingGauge, ValuesAtOrBelowTheThresholdDrawTheTrackOnly) {
    struct Case {
        double value;
        std::size_t strokes;
        double sweepDegrees;  // of the value arc, when drawn
    };
    // A 40° gap: the ring sweeps 320°.
    const std::vector<Case> cases{
        {0, 1, 0},          {0.005, 1, 0}, {-0.3, 1, 0},  {nan, 1, 0},
        {0.0051, 2, 1.632}, {0.5, 2, 160}, {1.7, 2, 320}, {std::numeric_limits<double>::infinity(), 2, 320}};
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        RingGauge<>(c.value, VNColor::cpu, 6, 40)
            .draw(canvas, {0, 0, 80, 80}, AppearanceVariant::light, testing::SixPointMeasurer{});
        const auto drawn = strokes(canvas);
        ASSERT_EQ(drawn.size(), c.strokes) << c.value;
        const CanvasPath::Arc track = arcOf(drawn[0]);
        // The start is 90° + 40/2 = 110° (straight down plus half the gap), and the end is 110 +
        // 320 = 430°.
        EXPECT_DOUBLE_EQ(track.startAngle, 110 * degree);
        EXPECT_DOUBLE_EQ(track.endAngle, 430 * degree);
        if (c.strokes == 2) {
            const CanvasPath::Arc value = arcOf(drawn[1]);
            EXPECT_DOUBLE_EQ(value.startAngle, 110 * degree) << c.value;
            EXPECT_NEAR(CanvasPath::sweep(value), c.sweepDegrees * degree, 1e-12) << c.value;
        }
    }
}

// Checks the stroke style, and that the track is stroked before the value. In dark appearance each
// uses its colour's dark variant, and the whole drawing sits inside a save and restore pair.
TEST(RingGauge, StrokesTrackThenValueWithRoundCapsInTheirColours) {
    RecordingCanvas canvas;
    RingArcs{0.25, VNColor::cpu, 6, 40}.draw(canvas, {0, 0, 80, 80}, AppearanceVariant::dark);
    const std::vector<std::string> log = canvas.log();
    const auto has = [&](const std::string& line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    };
    EXPECT_TRUE(has("lineWidth 6"));
    EXPECT_TRUE(has("lineCap round"));
    EXPECT_TRUE(has("lineJoin miter"));
    EXPECT_TRUE(has("miterLimit 10"));
    const auto drawn = strokes(canvas);
    ASSERT_EQ(drawn.size(), 2u);
    // The stroke colour set before each stroke.
    std::vector<Color> colours;
    for (const CanvasCall& call : canvas.calls())
        if (call.kind == CanvasCall::Kind::setStrokeColor) colours.push_back(call.color);
    ASSERT_GE(colours.size(), 2u);
    // The second-to-last colour set belongs to the track stroke.
    EXPECT_EQ(colours[colours.size() - 2], VNColor::track.dark);
    EXPECT_EQ(colours.back(), VNColor::cpu.dark);
    EXPECT_EQ(canvas.calls().front().kind, CanvasCall::Kind::save);
    EXPECT_EQ(canvas.calls().back().kind, CanvasCall::Kind::restore);
}

// Each case follows start = 90 + gap/2 and end = 450 − gap/2; for a gap of 30 that gives 105° to
// 435°.
TEST(RingGauge, GapOpensTheRingAroundTheBottom) {
    // Gap 0: a whole circle from straight down back to it. Gap 90: from 45° left of the bottom
    // (135°, clockwise on screen) over the top to 45° right of it (405° = 45°).
    struct Case {
        double gap;
        double start;
        double end;
    };
    for (const Case& c : std::vector<Case>{{0, 90, 450}, {90, 135, 405}, {30, 105, 435}}) {
        const CanvasPath path = RingArcs{1, VNColor::cpu, 4, c.gap}.track().path({0, 0, 50, 50});
        const auto arc = std::get<CanvasPath::Arc>(path.elements().front());
        EXPECT_DOUBLE_EQ(arc.startAngle, c.start * degree) << c.gap;
        EXPECT_DOUBLE_EQ(arc.endAngle, c.end * degree) << c.gap;
        EXPECT_EQ(arc.direction, ArcDirection::clockwise);
        EXPECT_NEAR(CanvasPath::sweep(arc), (360 - c.gap) * degree, 1e-12) << c.gap;
        // The start point lies left of the bottom for a gap, on it without one.
        const double startX = arc.center.x + arc.radius * std::cos(arc.startAngle);
        const double startY = arc.center.y + arc.radius * std::sin(arc.startAngle);
        // With y growing downward, a start angle between 90° and 180° puts the point below the
        // centre.
        EXPECT_GT(startY, arc.center.y);
        if (c.gap == 0) {
            EXPECT_NEAR(startX, arc.center.x, 1e-9);
        } else {
            EXPECT_LT(startX, arc.center.x);
        }
    }
}

// The centre is the frame's centre and the radius is half the smaller side minus half the line
// width. For 120×60 that is 30 − 3 = 27; for the frame at (10, 20) sized 60×100 the centre is (40,
// 70). For a 4×4 frame, 2 − 3 would be negative and the radius becomes 0.
TEST(RingGauge, NonSquareFrameUsesTheSmallerSideCentred) {
    struct Case {
        Rect rect;
        Point center;
        double radius;
    };
    for (const Case& c : std::vector<Case>{{{0, 0, 120, 60}, {60, 30}, 27},
                                           {{10, 20, 60, 100}, {40, 70}, 27},
                                           {{0, 0, 4, 4}, {2, 2}, 0}}) {  // stroke wider than the frame
        // ArcShape is given start 90°, end 360° and line width 6; only the centre and radius are
        // checked here.
        const auto arc = std::get<CanvasPath::Arc>(ArcShape{90, 360, 6}.path(c.rect).elements().front());
        EXPECT_EQ(arc.center, c.center);
        EXPECT_EQ(arc.radius, c.radius);
    }
}

// The last two log lines must be the figure and then the unit, so the text is drawn over the arcs.
TEST(RingGauge, CentreIsDrawnAfterTheArcs) {
    RecordingCanvas canvas;
    const testing::SixPointMeasurer measurer;
    RingGauge gauge(0.5, VNColor::memory, 6, 40, RingFigureText{"42", "%", RingFigure(23), VNColor::memory});
    gauge.draw(canvas, {0, 0, 80, 80}, AppearanceVariant::light, measurer);
    const std::vector<std::string> log = canvas.log();
    ASSERT_GE(log.size(), 2u);
    // Figure 12 wide, gap 1, unit 6: 19 wide, centred at 40; one baseline 9 below a 12-high line.
    EXPECT_EQ(log[log.size() - 2], "text \"42\" at 30.5 34 font 23 semibold tabular rounded color " +
                                       RecordingCanvas::number(VNColor::memory.light.red) + " " +
                                       RecordingCanvas::number(VNColor::memory.light.green) + " " +
                                       RecordingCanvas::number(VNColor::memory.light.blue) + " 1");
    // The unit starts at 30.5 + 12 + 1 = 43.5. It shares the figure's y of 34, which is 40 − 12/2
    // for a 12-high line centred in the 80-point frame.
    EXPECT_TRUE(log.back().starts_with("text \"%\" at 43.5 34 font 11 medium rounded color"));
}

// "GPU" is 18 wide, so x = (80 − 18)/2 = 31. The y of 104 is 100 + (20 − 12)/2. In light
// appearance the text is drawn in black at 0.85 alpha.
TEST(RingName, CentredLineInTheCaptionFont) {
    RecordingCanvas canvas;
    RingName::verbatim("GPU").draw(canvas, {0, 100, 80, 20}, AppearanceVariant::light,
                                   testing::SixPointMeasurer{});
    ASSERT_EQ(canvas.log().size(), 1u);
    EXPECT_EQ(canvas.log()[0], "text \"GPU\" at 31 104 font 13 semibold color 0 0 0 0.85");
    EXPECT_EQ(RingName::localized("Memory", "Memory").text, "Memory");
}

}  // namespace ring_gauge_tests
}  // namespace varnel
