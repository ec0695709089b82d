// The way from a sensor row to its side panel: which pointer paths are still on their way.
#include "UI/Dropdown/SidePanelApproach.h"

#include <gtest/gtest.h>

#include <vector>

namespace varnel {
namespace side_panel_approach_tests {

// A dropdown at x 1090…1430 whose row 1106…1414 × 220…244 opened a panel left of it, 8 points
// away, 400 high from the row's top (all y-down screen points).
constexpr Rect row{1106, 220, 308, 24};
constexpr Rect panel{742, 220, 340, 400};

struct PathCase {
    const char* name;
    std::vector<Point> path;  // where the pointer left the row, then the places it was seen
    std::vector<bool> onItsWay;
};

TEST(SidePanelApproach, PathsThatReachThePanelAndPathsThatTurnAway) {
    const std::vector<PathCase> cases{
        // Straight left, across the padding and the gap.
        {"straight", {{1105, 232}, {1095, 232}, {1086, 232}}, {true, true}},
        // Down and to the left towards the panel's lower half, steeply: still between row and panel.
        {"downwards", {{1105, 240}, {1098, 300}, {1090, 380}, {1084, 470}}, {true, true, true}},
        // Up to the panel's top edge at a shallow angle.
        {"upwards", {{1105, 228}, {1095, 224}, {1085, 221}}, {true, true}},
        // Down the dropdown's padding first, then across: the way bends, the panel still ahead.
        {"bent", {{1105, 240}, {1100, 300}, {1095, 380}, {1085, 400}}, {true, true, true}},
        // Resting in the gap: not on its way once it stops.
        {"resting", {{1105, 232}, {1088, 232}, {1088, 232}}, {true, false}},
        // Arrived and at rest in the panel: the panel stays (on a busy machine the pointer can be
        // there before the panel is told it entered).
        {"arrived", {{1105, 232}, {1060, 240}, {1060, 240}, {1060, 240}}, {true, true, true}},
        // Back to the right, away from the panel.
        {"back", {{1105, 232}, {1100, 232}, {1120, 232}}, {true, false}},
        // Up to the strip: out of the way between row and panel.
        {"upToTheStrip", {{1105, 222}, {1104, 200}}, {false}},
        // Down the dropdown, far below the panel's reach.
        {"downTheDropdown", {{1105, 240}, {1105, 300}, {1110, 700}}, {true, false}},
    };
    for (const PathCase& c : cases) {
        SidePanelApproach approach(row, panel, c.path.front());
        for (std::size_t i = 1; i < c.path.size(); ++i)
            EXPECT_EQ(approach.follow(c.path[i]), c.onItsWay[i - 1]) << c.name << ", place " << i;
    }
}

TEST(SidePanelApproach, TheWayIsTheHullOfRowAndPanel) {
    const SidePanelApproach approach(row, panel, {1105, 232});
    EXPECT_TRUE(approach.isOnTheWay({1090, 232}));   // the gap beside the row
    EXPECT_TRUE(approach.isOnTheWay({1090, 600}));   // the gap low beside the panel
    EXPECT_TRUE(approach.isOnTheWay({1106, 244}));   // the row's corner
    EXPECT_FALSE(approach.isOnTheWay({1090, 219}));  // above both
    EXPECT_FALSE(approach.isOnTheWay({1300, 500}));  // the dropdown far below the row
    EXPECT_EQ(approach.distanceToPanel({1092, 300}), 10);
    EXPECT_EQ(approach.distanceToPanel({800, 300}), 0);
}

}  // namespace side_panel_approach_tests
}  // namespace varnel
