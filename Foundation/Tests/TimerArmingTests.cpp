/*
 * Checks how TimerArming merges timer windows, each a deadline plus a leeway. It arms at the
 * earliest deadline, with a leeway that reaches at most to the smallest window end. A window whose
 * end overflows 64 bits is left out of that minimum.
 */
#include "Foundation/TimerArming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace varnel {
namespace timer_arming_tests {

constexpr std::uint64_t top = UINT64_MAX;

struct ArmingCase {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> windows;  // (deadline, leeway), in order added
    std::uint64_t deadline;
    std::uint64_t leeway;
};

TEST(TimerArming, ArmsAtEarliestDeadlineWithLeewayUpToSmallestWindowEnd) {
    // For {10, 20} and {22, 0} the ends are 30 and 22, so the leeway is 22 − 10 = 12. For {top −
    // 20, 100} and {top − 10, 5} only the second end, top − 5, counts, giving 15. When no end is
    // representable, the leeway is 0.
    const ArmingCase cases[] = {
        {"single window", {{100, 7}}, 100, 7},
        {"earliest leeway fits inside later deadline", {{10, 5}, {22, 0}}, 10, 5},
        {"later deadline cuts earliest leeway", {{10, 20}, {22, 0}}, 10, 12},
        {"order added does not matter", {{22, 0}, {10, 20}}, 10, 12},
        {"equal deadlines keep the smaller leeway", {{50, 9}, {50, 3}}, 50, 3},
        {"overflowing window does not shorten the others", {{10, 5}, {top - 2, 10}}, 10, 5},
        {"overflowing earliest window takes the others' end", {{top - 20, 100}, {top - 10, 5}}, top - 20, 15},
        {"sum exactly at the top still fits", {{top - 10, 10}}, top - 10, 10},
        {"every window overflows: leeway 0", {{top - 3, 10}, {top - 2, top}}, top - 3, 0},
    };
    for (const auto& c : cases) {
        TimerArming arming;
        for (const auto& [deadline, leeway] : c.windows)
            arming.include(deadline, leeway);
        ASSERT_TRUE(arming.hasTimers()) << c.name;
        EXPECT_EQ(arming.deadline(), c.deadline) << c.name;
        EXPECT_EQ(arming.leeway(), c.leeway) << c.name;
    }
}

TEST(TimerArming, NothingToArmWithoutTimers) { EXPECT_FALSE(TimerArming().hasTimers()); }

}  // namespace timer_arming_tests
}  // namespace varnel
