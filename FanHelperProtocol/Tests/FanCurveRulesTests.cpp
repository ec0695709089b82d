/*
 * Checks FanCurveRules in three ways. A table of named curves must make problem() report only the
 * first rule each curve breaks, in a fixed order. rpm() must hold the end speeds outside the curve
 * and interpolate linearly inside it. rpm() must also match, bit for bit, a plain C reference run
 * on 100,000 seeded random curves. Each case streams its name or input into the failure message,
 * so the output names a broken case.
 */
#include "FanHelperProtocol/FanCurveRules.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace varnel {
namespace fan_curve_rules_tests {

using Curve = std::vector<FanCurvePoint>;
using Problem = std::optional<FanCurveProblem>;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(FanCurveRules, FirstProblemInTheRulesOrder) {
    struct Case {
        const char* name;
        Curve points;
        FanCurveRules::ClosedRange<float> limits;
        Problem expected;
    };
    // Both thresholds used in this test sit half an rpm below the middle of the range: (1000 +
    // 5000) / 2 − 0.5 = 2999.5, and for the {0, 100} cases below, 50 − 0.5 = 49.5.
    const FanCurveRules::ClosedRange<float> fan{1000, 5000};  // threshold 2999.5 rpm at 95 °C
    // Six points is the most that passes. Its last point, 3500 rpm at 90 °C, carries on to 95 °C
    // and clears 2999.5.
    const Curve six{{40, 1000}, {50, 1500}, {60, 2000}, {70, 2500}, {80, 3000}, {90, 3500}};
    Curve seven = six;
    seven.push_back({95, 4000});
    // Temperature problems include points under 2 °C above the one before, and they win over a
    // fall. In the interpolated case, 95 °C on {40, 1000} to {100, 3000} gives 1000 + 55/60 × 2000
    // ≈ 2833 rpm, which is under 2999.5.
    const Case cases[] = {
        {"six points", six, fan, std::nullopt},
        {"no points", {}, fan, FanCurveProblem::pointCount},
        {"one point", {{40, 4000}}, fan, FanCurveProblem::pointCount},
        {"seven points", seven, fan, FanCurveProblem::pointCount},
        {"30 and 100 °C pass", {{30, 1000}, {100, 5000}}, fan, std::nullopt},
        {"29.9 °C", {{29.9f, 1000}, {100, 5000}}, fan, FanCurveProblem::temperature},
        {"100.1 °C", {{30, 3000}, {100.1f, 5000}}, fan, FanCurveProblem::temperature},
        {"NaN °C", {{nan, 3000}, {100, 5000}}, fan, FanCurveProblem::temperature},
        {"infinite °C", {{30, 3000}, {inf, 5000}}, fan, FanCurveProblem::temperature},
        {"speed at both limits", {{40, 1000}, {90, 5000}}, fan, std::nullopt},
        {"speed below the fan's minimum", {{40, 999}, {90, 5000}}, fan, FanCurveProblem::speedOutOfRange},
        {"speed above the fan's maximum", {{40, 3000}, {90, 5000.5f}}, fan, FanCurveProblem::speedOutOfRange},
        {"infinite speed", {{40, 3000}, {90, inf}}, fan, FanCurveProblem::speedOutOfRange},
        {"NaN speed", {{40, nan}, {90, 5000}}, fan, FanCurveProblem::speedOutOfRange},
        {"2 °C apart", {{88, 3000}, {90, 3000}}, fan, std::nullopt},
        {"1.9 °C apart", {{88.1f, 3000}, {90, 3000}}, fan, FanCurveProblem::temperature},
        {"same temperature, falling speed", {{90, 4000}, {90, 3000}}, fan, FanCurveProblem::temperature},
        {"falling temperature", {{90, 3000}, {80, 3000}}, fan, FanCurveProblem::temperature},
        {"equal speeds pass", {{40, 3000}, {60, 3000}, {90, 3000}}, fan, std::nullopt},
        {"a fall", {{40, 3000}, {60, 3500}, {90, 3499}}, fan, FanCurveProblem::decreasing},
        // Each point in turn, both its checks, before the next point…
        {"point 0's speed before point 1's temperature",
         {{40, 999}, {101, 5000}},
         fan,
         FanCurveProblem::speedOutOfRange},
        // …and every point before any pair.
        {"point 1's temperature before the fall",
         {{40, 5000}, {101, 3000}},
         fan,
         FanCurveProblem::temperature},
        {"threshold 49.5 reached", {{90, 49.5f}, {100, 49.5f}}, {0, 100}, std::nullopt},
        {"threshold 49.5 missed", {{90, 49}, {100, 49}}, {0, 100}, FanCurveProblem::slowWhenHot},
        {"slow at 95 °C, interpolated", {{40, 1000}, {100, 3000}}, fan, FanCurveProblem::slowWhenHot},
        {"a curve ending below 95 °C keeps its last speed", {{40, 1000}, {60, 3000}}, fan, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FanCurveRules::problem(c.points, c.limits), c.expected) << c.name;
}

// Between points the speed is interpolated: 50 °C is halfway from 40 to 60, so 10 + 0.5 × 20 = 20.
// Outside the curve the end speed holds. A NaN temperature gets the last speed because every
// comparison with NaN is false.
TEST(FanCurveRules, SpeedAtATemperature) {
    const Curve curve{{40, 10}, {60, 30}};
    struct Case {
        float celsius;
        float rpm;
    };
    for (const Case c : {Case{20, 10}, Case{40, 10}, Case{50, 20}, Case{55, 25}, Case{60, 30}, Case{80, 30},
                         Case{nan, 30}, Case{-inf, 10}, Case{inf, 30}})
        EXPECT_EQ(FanCurveRules::rpm(c.celsius, curve), c.rpm) << c.celsius;
    EXPECT_EQ(FanCurveRules::rpm(50, {}), std::nullopt);
    // A one-point curve has nothing to interpolate, so its speed comes back for any temperature,
    // NaN included.
    for (const float celsius : {-40.0f, 55.0f, 200.0f, nan})
        EXPECT_EQ(FanCurveRules::rpm(celsius, Curve{{55, 1234}}), 1234) << celsius;
}

// The curve's speed as plain C computes it: the same steps, in the same order, each rounded to a
// float (volatile, so that no step is fused or kept wider, whatever the compiler does).
int referenceRPM(float t, const float* celsius, const float* rpm, int n, float* out) {
    // With no points, the 0 return stands for no speed, matching the empty optional from rpm().
    if (n == 0) return 0;
    if (t <= celsius[0]) {
        *out = rpm[0];
        return 1;
    }
    if (t >= celsius[n - 1]) {
        *out = rpm[n - 1];
        return 1;
    }
    // Here celsius[0] < t < celsius[n − 1], and the first point at or above t is used. Since t was
    // above the previous point, the divisor below is always positive, even for curves that are out
    // of order.
    for (int i = 1; i < n; ++i) {
        if (t <= celsius[i]) {
            // The order rise, share, step, sum must match rpm(): a formula grouped another way,
            // such as (t − c0) × (r1 − r0) / (c1 − c0), can round differently.
            volatile float rise = t - celsius[i - 1];
            volatile float share = rise / (celsius[i] - celsius[i - 1]);
            volatile float step = share * (rpm[i] - rpm[i - 1]);
            *out = rpm[i - 1] + step;
            return 1;
        }
    }
    *out = rpm[n - 1];
    // Only a NaN t reaches this line. Any other t below the last temperature is caught by the
    // loop.
    return 1;
}

TEST(FanCurveRules, SpeedEqualsThePlainReferenceBitForBit) {
    // A fixed seed draws the same curves on every run, so the round number printed on failure can
    // be replayed.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> count(0, 6);
    std::uniform_real_distribution<float> temperature(20, 110);
    std::uniform_real_distribution<float> speed(0, 8000);
    std::uniform_int_distribution<int> kind(0, 19);
    int compared = 0;
    for (int round = 0; round < 100'000; ++round) {
        const int n = count(random);
        float celsius[6];
        float rpm[6];
        Curve curve;
        // The first temperature starts 20 °C below a draw, so between 0 and 90 °C, and some t fall
        // before the curve.
        float previous = temperature(random) - 20;
        for (int i = 0; i < n; ++i) {
            // Mostly rising curves, some in any order.
            previous = kind(random) == 0 ? temperature(random) : previous + 0.5f + temperature(random) / 10;
            celsius[i] = previous;
            rpm[i] = speed(random);
            curve.push_back({celsius[i], rpm[i]});
        }
        const int pick = kind(random);
        // One t in 20 is NaN, and one in 20 lands exactly on a point's temperature, which
        // exercises the <= and >= edges. With no points that second pick falls back to a uniform
        // draw.
        const float t = pick == 0 ? nan : pick == 1 && n > 0 ? celsius[random() % n] : temperature(random);
        float expected = 0;
        const bool has = referenceRPM(t, celsius, rpm, n, &expected) != 0;
        const auto got = FanCurveRules::rpm(t, curve);
        ASSERT_EQ(got.has_value(), has) << "round " << round;
        if (has) {
            // Bits are compared rather than values, so even a different sign of zero fails.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(*got), std::bit_cast<std::uint32_t>(expected))
                << "round " << round << " t " << t;
            ++compared;
        }
    }
    // Empty curves come up in about 1 round in 7, which leaves roughly 85,700 compared rounds. The
    // bound checks that most rounds really reached the bit comparison.
    EXPECT_GT(compared, 80'000);
}

}  // namespace fan_curve_rules_tests
}  // namespace varnel
