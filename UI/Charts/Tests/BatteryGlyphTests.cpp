#include "UI/Charts/BatteryGlyph.h"

#include <gtest/gtest.h>

#include "UI/Drawing/RecordingCanvas.h"

namespace varnel {
namespace {

TEST(BatteryGlyph, BoltIsTheSevenPointPolygonInTheRect) {
    // A 10 × 20 box at (100, 200): fractions map to exact points.
    const Rect box{100, 200, 10, 20};
    for (BatteryState state : {BatteryState::charging, BatteryState::charged}) {
        const auto path = BatteryGlyph::chargePath(state, box);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(RecordingCanvas::describe(*path),
                  "move 106.2 200; line 100.5 211.6; line 104.5 211.6; line 103.5 220; line 109.5 208; "
                  "line 105.5 208; close");
    }
}

TEST(BatteryGlyph, PlugIsBodyTwoProngsAndCord) {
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
    EXPECT_FALSE(BatteryGlyph::appendChargePath(path, BatteryState::discharging, {0, 0, 6.4, 8}));
    EXPECT_EQ(path.elements().size(), 1u);
}

}  // namespace
}  // namespace varnel
