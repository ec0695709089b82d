/*
 * Tests the battery glyph. It checks the charge symbol path chosen for each state, the layout of
 * body, cap, inner area, fill and symbol for a 30 × 14 glyph, and the drawing sequence. That
 * sequence fills the level in a layer, cuts the symbol out of it, and then fills the symbol again
 * above the layer in the outline colour.
 */
#include "UI/Charts/BatteryGlyph.h"

#include <gtest/gtest.h>

#include <limits>
#include "UI/Drawing/RecordingCanvas.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace battery_glyph_tests {

TEST(BatteryGlyph, BoltIsTheSevenPointPolygonInTheRect) {
    // A 10 × 20 box at (100, 200): fractions map to exact points.
    const Rect box{100, 200, 10, 20};
    // Charging and charged share the same bolt.
    for (BatteryState state : {BatteryState::charging, BatteryState::charged}) {
        const auto path = BatteryGlyph::chargePath(state, box);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(RecordingCanvas::describe(*path),
                  "move 106.2 200; line 100.5 211.6; line 104.5 211.6; line 103.5 220; line 109.5 208; "
                  "line 105.5 208; close");
    }
}

TEST(BatteryGlyph, PlugIsBodyTwoProngsAndCord) {
    // In a 10 × 100 box: a body from y 32, 40 tall, with 1.5 corners; two 26-tall prongs from y 8;
    // and a square 24-tall cord from y 70.
    const auto path = BatteryGlyph::chargePath(BatteryState::pluggedNotCharging, {0, 0, 10, 100});
    ASSERT_TRUE(path.has_value());
    const auto& e = path->elements();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(std::get<CanvasPath::RoundedRect>(e[0]), (CanvasPath::RoundedRect{{0, 32, 10, 40}, 1.5, 1.5}));
    EXPECT_EQ(std::get<CanvasPath::RoundedRect>(e[1]).rect, (Rect{2, 8, 1.6, 26}));
    EXPECT_EQ(std::get<CanvasPath::RoundedRect>(e[2]).rect, (Rect{6.4, 8, 1.6, 26}));
    EXPECT_EQ(std::get<CanvasPath::RoundedRect>(e[3]).rect, (Rect{4.2, 70, 1.6, 24}));
    EXPECT_EQ(std::get<CanvasPath::RoundedRect>(e[3]).radiusX, 0);
}

TEST(BatteryGlyph, DischargingHasNoSymbolAndAppendsNothing) {
    EXPECT_FALSE(BatteryGlyph::chargePath(BatteryState::discharging, {0, 0, 6.4, 8}).has_value());
    CanvasPath path;
    path.moveTo({1, 1});
    // Returns false and leaves the path's existing single move in place.
    EXPECT_FALSE(BatteryGlyph::appendChargePath(path, BatteryState::discharging, {0, 0, 6.4, 8}));
    EXPECT_EQ(path.elements().size(), 1u);
}

TEST(BatteryGlyph, LayoutOfBodyCapInnerFillAndSymbol) {
    const BatteryGlyph glyph{0.5, BatteryState::charging, VNColor::battery, VNColor::textSecondary, 10};
    const BatteryGlyph::Layout parts = glyph.layout({30, 14});
    // The body is inset by 0.75, half the 1.5 outline width, so the stroke stays inside the 30 ×
    // 14 box.
    EXPECT_EQ(parts.body, (Rect{0.75, 0.75, 25.75, 12.5}));
    EXPECT_EQ(parts.cap, (Rect{28, 5.5, 2, 3}));
    EXPECT_EQ(parts.inner, (Rect{2.75, 2.75, 21.75, 8.5}));
    // Half of the 21.75 inner width for level 0.5.
    EXPECT_EQ(parts.fill.width, 10.875);
    EXPECT_EQ(parts.symbol, (Rect{9.625, 2, 8, 10}));
    // Cutout width is 2 for symbol size 10 and 1.5 for size 5.
    EXPECT_EQ(glyph.cutoutWidth(), 2);
    EXPECT_EQ((BatteryGlyph{.symbolSize = 5}.cutoutWidth()), 1.5);

    // Negative and NaN levels fill nothing; a level above 1 fills the whole inner width.
    for (double level : {-1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ((BatteryGlyph{.level = level}.layout({30, 14}).fill.width), 0);
    EXPECT_EQ((BatteryGlyph{.level = 4}.layout({30, 14}).fill.width), 21.75);
}

TEST(BatteryGlyph, CutsTheSymbolOutOfTheFillInALayerThenDrawsIt) {
    for (BatteryState state : {BatteryState::discharging, BatteryState::charging, BatteryState::charged,
                               BatteryState::pluggedNotCharging}) {
        const BatteryGlyph glyph{0.5, state, VNColor::battery, VNColor::textSecondary, 10};
        RecordingCanvas canvas;
        glyph.draw(canvas, {100, 50}, {30, 14}, AppearanceVariant::light);
        std::vector<std::string> lines;
        for (const std::string& line : canvas.log()) {
            // The "fill" prefix also keeps fillColor and fillAndStroke lines. Stroke-colour lines
            // and other state are dropped.
            if (line.starts_with("fill") || line.starts_with("stroke ") || line.starts_with("clip") ||
                line.starts_with("blend") || line.starts_with("lineWidth") || line.starts_with("lineJoin") ||
                line.starts_with("begin") || line.starts_with("end") || line.starts_with("translate"))
                lines.push_back(line);
        }
        const auto symbol = BatteryGlyph::chargePath(state, glyph.layout({30, 14}).symbol);
        const Color outline = VNColor::textSecondary.light;
        const std::string outlineColour = "fillColor " + RecordingCanvas::number(outline.red) + " " +
                                          RecordingCanvas::number(outline.green) + " " +
                                          RecordingCanvas::number(outline.blue);
        // Expected sequence: translate to the origin, stroke the body, fill the cap in the outline
        // colour at 0.55 opacity, then open a layer clipped to the rounded inner rect and fill the
        // level.
        std::vector<std::string> expected{
            "translate 100 50",
            "lineWidth 1",
            "lineJoin miter",
            "lineWidth 1.5",
            "stroke roundedRect 0.75 0.75 25.75 12.5 6.25 6.25",
            outlineColour + " 0.55",
            "fill ellipse 28 5.5 2 3",
            "beginLayer",
            "clip roundedRect 2.75 2.75 21.75 8.5 4.25 4.25",
            "fillColor " + RecordingCanvas::number(VNColor::battery.light.red) + " " +
                RecordingCanvas::number(VNColor::battery.light.green) + " " +
                RecordingCanvas::number(VNColor::battery.light.blue) + " 1",
            "fill rect 2.75 2.75 10.875 8.5",
        };
        if (symbol) {
            // Opaque black under destinationOut erases the symbol from the layer. The 2 pt
            // round-joined stroke widens the cut around its edge.
            for (const char* line : {
                     "blend destinationOut",
                     "fillColor 0 0 0 1",
                     "lineWidth 2",
                     "lineJoin round",
                 })
                expected.push_back(line);
            expected.push_back("fillAndStroke " + RecordingCanvas::describe(*symbol));
        }
        expected.push_back("endLayer");
        // After the layer ends, the symbol is filled at full opacity in the outline colour.
        // Discharging has no symbol, so it skips both steps.
        if (symbol) {
            expected.push_back(outlineColour + " 1");
            expected.push_back("fill " + RecordingCanvas::describe(*symbol));
        }
        EXPECT_EQ(lines, expected) << toString(state);
    }
}

}  // namespace battery_glyph_tests
}  // namespace varnel
