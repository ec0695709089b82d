#include "UI/Fans/FanSpeedSlider.h"

#include <gtest/gtest.h>

namespace varnel {
namespace fan_speed_slider_tests {

namespace S = FanSpeedSlider;

constexpr double width = 214;  // a track of 200 points

TEST(FanSpeedSlider, PointerGivesTheNearestStepHeldInTheRange) {
    struct Case {
        double x;
        double expected;
    };
    // 1234…5777: the leading end rounds to 1250, the trailing end's 5800 is held to 5777; the
    // pointer beyond either end counts as the end.
    for (const auto& [x, expected] : {Case{7, 1250}, Case{-40, 1250}, Case{207, 5777}, Case{400, 5777},
                                      Case{107, 3500} /* 3505.5 */, Case{0, 1250}}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(S::speedAt(x, width, 1234, 5777), expected);
    }
}

TEST(FanSpeedSlider, ArrowKeysStepOnTheGridAndStopAtTheEnds) {
    struct Case {
        double value;
        bool up;
        double expected;
    };
    for (const auto& [value, up, expected] :
         {Case{1250, false, 1234}, Case{5750, true, 5777}, Case{1234, true, 1300}, Case{1234, false, 1234},
          Case{3000, false, 2950}, Case{5777, true, 5777}}) {
        SCOPED_TRACE(::testing::Message() << value << (up ? " right" : " left"));
        EXPECT_EQ(S::speedAfterKey(value, up, 1234, 5777), expected);
    }
    // 1234 with the left arrow goes to 1200 where the range allows it.
    EXPECT_EQ(S::speedAfterKey(1234, false, 1000, 5777), 1200);
}

TEST(FanSpeedSlider, EmptyRangeGivesTheLowestSpeedForEveryGestureAndKey) {
    for (const auto& [lowest, highest] : {std::pair{3000.0, 3000.0}, std::pair{4000.0, 2000.0}}) {
        SCOPED_TRACE(lowest);
        for (const double x : {-10.0, 7.0, 100.0, 500.0})
            EXPECT_EQ(S::speedAt(x, width, lowest, highest), lowest);
        EXPECT_EQ(S::speedAfterKey(lowest, true, lowest, highest), lowest);
        EXPECT_EQ(S::speedAfterKey(lowest, false, lowest, highest), lowest);
        EXPECT_EQ(S::knobFraction(9999, lowest, highest), 0);
        EXPECT_EQ(S::layout(9999, lowest, highest, width).knob.x, 0);
    }
}

TEST(FanSpeedSlider, LayoutPlacesKnobFillAndTrack) {
    const S::Layout middle = S::layout(3000, 2000, 4000, width);
    EXPECT_EQ(middle.knob.x, 100);
    EXPECT_EQ(middle.knob.width, 14);
    EXPECT_EQ(middle.fill.x, 5);
    EXPECT_EQ(middle.fill.width, 107);
    EXPECT_EQ(middle.track.x, 7);
    EXPECT_EQ(middle.track.width, 200);
    EXPECT_EQ(middle.track.height, 4);
    EXPECT_EQ(middle.track.y, 5);
    // Beyond the range the knob stays at an end; a strip narrower than the knob still has a track of 1.
    EXPECT_EQ(S::layout(9000, 2000, 4000, width).knob.x, 200);
    EXPECT_EQ(S::trackLength(3), 1);
}

}  // namespace fan_speed_slider_tests
}  // namespace varnel
