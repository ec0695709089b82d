#include "UI/Dropdown/RingFigureSizes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include "UI/Charts/RingFigure.h"
#include "UI/Dropdown/Tests/Support/ScaledMeasurer.h"

namespace varnel {
namespace ring_figure_sizes_tests {

using testing::ScaledMeasurer;

struct DecimalCase {
    const char* name;
    double perPoint;  // width of "88.88" per point of size
    double expected;
};

TEST(RingFigureSizes, DecimalFigureIsTheLargestHalfPointThatFits) {
    const DecimalCase cases[] = {
        {"fits at the largest size", 2.0, 23.5},  // 47 pt at 23.5
        {"just fits at the largest", 51.79 / 23.5, 23.5},
        {"just misses the largest", 51.81 / 23.5, 23.0},
        {"fits lower down", 2.5, 20.5},  // 20.72 is the limit
        {"smallest measured size fits", 51.79 / 14.5, 14.5},
        {"nothing fits", 10.0, 14},
    };
    for (const DecimalCase& c : cases) {
        ScaledMeasurer measurer;
        measurer.set("88.88", c.perPoint);
        EXPECT_DOUBLE_EQ(fitRingDecimalFigureSize("88.88", measurer), c.expected) << c.name;
        // Measured only in the figure font, never below 14.5 points.
        for (const auto& call : measurer.calls) {
            EXPECT_EQ(call.font, roundedFigureFont(call.font.size)) << c.name;
            EXPECT_GE(call.font.size, 14.5) << c.name;
        }
    }
}

TEST(RingFigureSizes, PercentFigureLeavesRoomForThePercentSignAndOnePoint) {
    struct Case {
        const char* name;
        double hundredPerPoint;
        double percentPerPoint;  // in the 11-pt unit font
        double expected;
    };
    const Case cases[] = {
        // 100 alone would fit at 23.5 (2 × 23.5 = 47), but 47 + 5.5 + 1 does not: 2s + 6.5 ≤ 51.8 → 22.65.
        {"the sign's width counts", 2.0, 0.5, 22.5},
        {"a zero-width sign still costs one point", 50.8 / 23.5, 0, 23.5},
        {"a sign too wide for any size", 1.0, 4.0, 14},
    };
    for (const Case& c : cases) {
        ScaledMeasurer measurer;
        measurer.set("100", c.hundredPerPoint);
        measurer.set("%", c.percentPerPoint);
        EXPECT_DOUBLE_EQ(fitRingPercentFigureSize(measurer), c.expected) << c.name;
        const auto percentCalls = std::count_if(measurer.calls.begin(), measurer.calls.end(),
                                                [](const auto& call) { return call.text == "%"; });
        EXPECT_EQ(percentCalls, 1) << c.name;
        for (const auto& call : measurer.calls) {
            if (call.text == "%") {
                EXPECT_EQ(call.font, roundedUnitFont) << c.name;
            }
        }
    }
}

TEST(RingFigureSizes, SharedSizesAreComputedOnceAndNeverBelowTheFloor) {
    ScaledMeasurer first(0.4);
    const double decimal = ringDecimalFigureSize(first);
    const double percent = ringPercentFigureSize(first);
    const std::size_t measured = first.calls.size();
    ScaledMeasurer other(5);
    EXPECT_EQ(ringDecimalFigureSize(other), decimal);
    EXPECT_EQ(ringPercentFigureSize(other), percent);
    EXPECT_TRUE(other.calls.empty());
    EXPECT_EQ(first.calls.size(), measured);
    EXPECT_GE(decimal, 14);
    EXPECT_GE(percent, 14);
}

}  // namespace ring_figure_sizes_tests
}  // namespace varnel
