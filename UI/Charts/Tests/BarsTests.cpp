/*
 * Tests the level bar and the composition bar. Each draws a capsule track that clips its fills.
 * The tests compare only the clip and fill lines that a recording canvas logs against exact
 * expected geometry.
 */
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>
#include "UI/Charts/CompositionBar.h"
#include "UI/Charts/LevelBar.h"
#include "UI/Drawing/RecordingCanvas.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace bars_tests {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Keeps only fill and clip lines, so colour and state calls do not affect the comparisons.
std::vector<std::string> pathCalls(const RecordingCanvas& canvas) {
    std::vector<std::string> result;
    for (const std::string& line : canvas.log())
        if (line.starts_with("fill ") || line.starts_with("clip ")) result.push_back(line);
    return result;
}

TEST(LevelBar, TrackAndLevelClippedToAnEightPointCapsule) {
    struct Case {
        double value;
        Rect offered;
        std::vector<std::string> calls;
    };
    // The level rect is the value's share of the width: 0.0011 of 100 gives 0.11 pt, while 0.001,
    // 0, and NaN draw only the track. Value 2 fills no more than the offered 50 pt. The capsule
    // radius is half its height.
    const std::vector<Case> cases{
        // Offered 20 pt: 8 high, centred.
        {0.5,
         {0, 0, 100, 20},
         {"clip roundedRect 0 6 100 8 4 4", "fill roundedRect 0 6 100 8 4 4", "fill rect 0 6 50 8"}},
        {0.001, {0, 0, 100, 8}, {"clip roundedRect 0 0 100 8 4 4", "fill roundedRect 0 0 100 8 4 4"}},
        {0, {0, 0, 100, 8}, {"clip roundedRect 0 0 100 8 4 4", "fill roundedRect 0 0 100 8 4 4"}},
        {nan, {0, 0, 100, 8}, {"clip roundedRect 0 0 100 8 4 4", "fill roundedRect 0 0 100 8 4 4"}},
        {0.0011,
         {0, 0, 100, 8},
         {"clip roundedRect 0 0 100 8 4 4", "fill roundedRect 0 0 100 8 4 4", "fill rect 0 0 0.11 8"}},
        // Less than 8 offered: it takes what it gets.
        {2,
         {10, 0, 50, 6},
         {"clip roundedRect 10 0 50 6 3 3", "fill roundedRect 10 0 50 6 3 3", "fill rect 10 0 50 6"}},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        LevelBar{c.value, VNColor::disks}.draw(canvas, c.offered, AppearanceVariant::light);
        EXPECT_EQ(pathCalls(canvas), c.calls) << c.value;
    }
    // A negative level gives an empty rect, not a negative width.
    EXPECT_EQ(LevelShape{-1}.rect({0, 0, 10, 2}).width, 0);
}

TEST(CompositionBar, SlicesAreSharesOfTheWholeWithAGapAtTheirEnd) {
    const auto bar = [](std::vector<double> values, double total) {
        // Segments are named s0, s1, … in order, all with one colour.
        CompositionBar result{{}, total};
        for (std::size_t i = 0; i < values.size(); ++i)
            result.segments.push_back({"s" + std::to_string(i), values[i], VNColor::memApp});
        return result;
    };
    struct Case {
        const char* name;
        CompositionBar bar;
        std::vector<std::string> slices;  // the slice fills in a 200 × 10 bar
    };
    // Each slice is its share of 200 pt less a 1.5 pt gap at its end. For example, 4 of 16 gives
    // 50 pt, drawn 48.5 wide, with the next slice starting at 50.
    const std::vector<Case> cases{
        {"of a total",
         bar({4, 2, 2}, 16),
         {"fill rect 0 0 48.5 10", "fill rect 50 0 23.5 10", "fill rect 75 0 23.5 10"}},
        {"total 0 counts as 1", bar({0.25, 0.5}, 0), {"fill rect 0 0 48.5 10", "fill rect 50 0 98.5 10"}},
        {"total 0.5 counts as 1", bar({0.5}, 0.5), {"fill rect 0 0 98.5 10"}},
        // An overflow runs past the end: the capsule clip cuts it.
        {"overflow", bar({6, 6}, 8), {"fill rect 0 0 148.5 10", "fill rect 150 0 148.5 10"}},
        // 1 % of 200 is 2 pt: 0.5 remains; 0.5 % is 1 pt: nothing; an undefined value adds nothing.
        {"narrow", bar({0.01, 0.005, nan, 0.5}, 1), {"fill rect 0 0 0.5 10", "fill rect 3 0 98.5 10"}},
    };
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        c.bar.draw(canvas, {0, 0, 200, 10}, AppearanceVariant::light);
        std::vector<std::string> expected{"clip roundedRect 0 0 200 10 5 5",
                                          "fill roundedRect 0 0 200 10 5 5"};
        expected.insert(expected.end(), c.slices.begin(), c.slices.end());
        EXPECT_EQ(pathCalls(canvas), expected) << c.name;
    }
    // A NaN total counts as 1, as zero does.
    EXPECT_EQ(bar({1}, nan).whole(), 1);
}

}  // namespace bars_tests
}  // namespace varnel
