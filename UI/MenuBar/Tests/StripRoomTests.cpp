/*
 * Tests stripRoom, which gives the rectangle of a strip of the given height, 36 here, at a
 * screen's top. The strip starts below docks along the top edge and beside docks at the sides.
 * Docks lower down, or on another screen, leave it alone.
 */
#include <gtest/gtest.h>

#include "UI/MenuBar/StripRoom.h"

namespace varnel {
namespace {

// Stacked panels count in either order, so the strip ends below both at 50; side panels narrow it
// by both widths: 1440 − 48 − 40 = 1352.
TEST(StripRoom, KeepsBelowAndBesideTheDocksAlongTheTopAndSides) {
    const Rect screen{0, 0, 1440, 900};
    struct Case {
        const char* name;
        std::vector<Rect> docks;
        Rect expected;
    };
    const std::vector<Case> cases{
        {"no dock", {}, {0, 0, 1440, 36}},
        {"a panel along the top (its window and its strut)",
         {{0, 0, 1440, 19}, {0, 0, 1440, 19}},
         {0, 19, 1440, 36}},
        {"a panel that reserves nothing", {{200, 0, 1040, 24}}, {0, 24, 1440, 36}},
        {"an autohidden panel's sliver", {{0, 0, 1440, 3}}, {0, 3, 1440, 36}},
        {"two panels stacked, listed lower first", {{0, 30, 1440, 20}, {0, 0, 1440, 30}}, {0, 50, 1440, 36}},
        {"a panel along the bottom", {{0, 870, 1440, 30}}, {0, 0, 1440, 36}},
        {"a floating dock lower down", {{600, 300, 200, 40}}, {0, 0, 1440, 36}},
        {"vertical panels at both sides", {{0, 0, 48, 900}, {1400, 0, 40, 900}}, {48, 0, 1352, 36}},
        {"a top panel and a left one below it", {{0, 0, 1440, 24}, {0, 24, 48, 876}}, {48, 24, 1392, 36}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripRoom(screen, c.docks, 36), c.expected) << c.name;
}

// Only a dock's part on this screen counts: a 1440 wide panel ends where the second screen starts,
// but a 3360 wide one reaches it and pushes the strip down to 28.
TEST(StripRoom, OnASecondScreenOnlyItsOwnDocksCount) {
    const Rect screen{1440, 0, 1920, 1080};
    EXPECT_EQ(stripRoom(screen, {{0, 0, 1440, 28}}, 36), (Rect{1440, 0, 1920, 36}));
    EXPECT_EQ(stripRoom(screen, {{0, 0, 3360, 28}}, 36), (Rect{1440, 28, 1920, 36}));
}

}  // namespace
}  // namespace varnel
