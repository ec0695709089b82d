// The side panel's frame rule in y-up screen space, and the anchor registry it follows.
#include "UI/Dropdown/SidePanelPlacement.h"

#include <gtest/gtest.h>

#include <vector>

#include "UI/Dropdown/SidePanelAnchors.h"

namespace varnel {
namespace side_panel_placement_tests {

struct PlacementCase {
    const char* name;
    SidePanelPlacement placement;
    Size size;
    Rect expected;
};

TEST(SidePanelPlacement, FrameRule) {
    const std::vector<PlacementCase> cases{
        // Room on the right: 8 points right of the window, top level with the window's top.
        {"right",
         {{100, 500, 340, 450}, std::nullopt, {0, 0, 1512, 950}, 934},
         {340, 400},
         {448, 550, 340, 400}},
        // 1440 + 8 + 340 > 1512: left of the window instead, 1100 − 8 − 340.
        {"left",
         {{1100, 500, 340, 450}, std::nullopt, {0, 0, 1512, 950}, 934},
         {340, 400},
         {752, 550, 340, 400}},
        // Neither side fits a 700-wide screen: the left side's −148 is clamped to 0.
        {"clampedLeft",
         {{200, 500, 340, 450}, std::nullopt, {0, 0, 700, 950}, 934},
         {340, 400},
         {0, 550, 340, 400}},
        // A panel wider than the usable width: its left edge is the right clamp's.
        {"wider",
         {{10, 500, 100, 450}, std::nullopt, {0, 0, 300, 950}, 934},
         {340, 400},
         {-40, 550, 340, 400}},
        // Row top 120 below the window's top (maxY 950): the top edge at 830, a 400-high panel at 430.
        {"anchored", {{100, 500, 340, 450}, 830.0, {0, 0, 1512, 982}, 966}, {340, 400}, {448, 430, 340, 400}},
        // A top above the usable area is lowered to its top.
        {"topAboveScreen",
         {{100, 500, 340, 450}, 1200.0, {0, 0, 1512, 982}, 966},
         {340, 400},
         {448, 582, 340, 400}},
        // Taller than the room below the top: pushed up to the usable bottom.
        {"pushedUp", {{100, 40, 340, 200}, 240.0, {0, 20, 1512, 900}, 884}, {340, 400}, {448, 20, 340, 400}},
        // Taller than the usable area: cut to its height.
        {"cut",
         {{100, 40, 340, 200}, std::nullopt, {0, 20, 1512, 300}, 284},
         {340, 500},
         {448, 20, 340, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sidePanelFrame(c.size, c.placement), c.expected) << c.name;
}

TEST(SidePanelPlacement, MaxHeightAndSize) {
    EXPECT_EQ(sidePanelMaxHeight(300), 284);
    EXPECT_EQ(sidePanelMaxHeight(150), 200);
    EXPECT_EQ(sidePanelMaxHeight(216), 200);
    EXPECT_EQ(sidePanelSize(412.3, 900), (Size{340, 413}));
    EXPECT_EQ(sidePanelSize(412.3, 284), (Size{340, 284}));
    EXPECT_EQ(sidePanelSize(200, 284), (Size{340, 200}));
}

TEST(SidePanelAnchors, ReportsMoveOnlyTheFollowedAnchor) {
    SidePanelAnchors anchors;
    std::vector<Rect> moves;
    anchors.report("cpu.temp", {0, 40, 340, 20});
    anchors.followed = "fan.1";
    anchors.onMove = [&](Rect frame) { moves.push_back(frame); };
    anchors.report("cpu.temp", {0, 60, 340, 20});
    anchors.report("fan.1", {0, 80, 340, 20});
    anchors.report("fan.1", {0, 90, 340, 20});
    EXPECT_EQ(moves, (std::vector<Rect>{{0, 80, 340, 20}, {0, 90, 340, 20}}));
    EXPECT_EQ(anchors.frame("cpu.temp"), (Rect{0, 60, 340, 20}));
    EXPECT_EQ(anchors.frame("fan.1"), (Rect{0, 90, 340, 20}));
    EXPECT_EQ(anchors.frame("absent"), std::nullopt);
}

TEST(SidePanelAnchors, MoveCallbackMayStopTheFollowing) {
    SidePanelAnchors anchors;
    int moves = 0;
    anchors.followed = "a";
    anchors.onMove = [&](Rect) {
        ++moves;
        anchors.followed.reset();
        anchors.onMove = nullptr;
    };
    anchors.report("a", {});
    anchors.report("a", {});
    EXPECT_EQ(moves, 1);
}

}  // namespace side_panel_placement_tests
}  // namespace varnel
