/*
 * Checks how a fan curve of temperature points with speed fractions becomes rpm points for one
 * fan's minimum and maximum. Each fraction is clamped to 0…1, scaled over the range, and rounded
 * up to a multiple of 50 but never past the maximum. The tests also cover curve validity, preset
 * names and factory curves. A seeded random test then feeds presets and generated curves through
 * FanCurveRules::problem over random limits.
 */
#include "Fans/FanCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "FanHelperProtocol/FanCurveRules.h"

namespace varnel {
namespace fan_curve_tests {

// One fraction converted for one fan: the point's speed, rpm.
float speedAt(double fraction, double minimum, double maximum) {
    // A single point at 60 °C isolates one fraction's conversion.
    return FanCurve({{60, fraction}}).rpmPoints(minimum, maximum).at(0).rpm;
}

TEST(FanCurve, FractionsBecomeSpeedsRoundedUpToFiftyWithinTheLimits) {
    struct Case {
        double minimum, maximum, fraction;
        float rpm;
    };
    // Traced over 1200…5000: 0.15 gives 1200 + 570 = 1770, rounded up to 1800; 0.35 gives 2530,
    // rounded up to 2550. Over 1234…4321, 0.5 gives 2777.5, which becomes 2800. Fractions outside
    // 0…1 are clamped to the limits.
    const Case cases[] = {
        {1200, 5000, 0, 1200},
        {1200, 5000, 0.15, 1800},
        {1200, 5000, 0.35, 2550},
        {1200, 5000, 0.5, 3100},
        {1200, 5000, 0.6, 3500},
        {1200, 5000, 0.75, 4050},
        {1200, 5000, 1, 5000},
        {1200, 5000, -0.2, 1200},
        {1200, 5000, 1.3, 5000},
        // Rounding up lifts the lowest speed to the next multiple of 50, and the highest is held at
        // a maximum that is none.
        {1234, 4321, 0, 1250},
        {1234, 4321, 1, 4321},
        {1234, 4321, 0.5, 2800},
        // A speed already on a multiple of 50 stays where it is.
        {1000, 2000, 0.5, 1500},
        {1000, 2000, 0.05, 1050},
        {1000, 2000, 0.0500001, 1100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(speedAt(c.fraction, c.minimum, c.maximum), c.rpm)
            << c.minimum << "…" << c.maximum << " at " << c.fraction;
}

TEST(FanCurve, ConversionKeepsOrderAndNarrowsTemperaturesAndCarriesNaN) {
    // Points keep their given order without sorting, and the 33.3 temperature is narrowed to
    // float.
    const FanCurve curve({{33.3, 0}, {40, 1}, {35, 0.5}});
    const auto points = curve.rpmPoints(1000, 3000);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0], (FanCurvePoint{33.3f, 1000}));
    EXPECT_EQ(points[1], (FanCurvePoint{40, 3000}));
    EXPECT_EQ(points[2], (FanCurvePoint{35, 2000}));
    EXPECT_TRUE(FanCurve().rpmPoints(1000, 3000).empty());
    // A NaN fraction is neither clamped nor rounded; it comes out as NaN.
    EXPECT_TRUE(std::isnan(speedAt(std::numeric_limits<double>::quiet_NaN(), 1000, 3000)));
}

TEST(FanCurve, ValidityNeedsUsableLimitsAndTheRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        FanCurve curve;
        double minimum, maximum;
        bool valid;
    };
    // Limits must be finite, the minimum above zero, and the maximum above the minimum. The curve
    // must be non-empty and pass the rules; these cases show a too-slow hot end, points one degree
    // apart and seven points each failing.
    const Case cases[] = {
        {FanCurve::balanced(), 1200, 5000, true},
        {FanCurve::balanced(), 0, 5000, false},
        {FanCurve::balanced(), -100, 5000, false},
        {FanCurve::balanced(), 2000, 2000, false},
        {FanCurve::balanced(), 3000, 2000, false},
        {FanCurve::balanced(), nan, 2000, false},
        {FanCurve::balanced(), 1000, nan, false},
        {FanCurve(), 1200, 5000, false},
        {FanCurve({{50, 0}, {95, nan}}), 1200, 5000, false},
        // Too slow at 95 °C: 0.4 of the range.
        {FanCurve({{50, 0}, {95, 0.4}}), 1200, 5000, false},
        // Temperatures too close, and a seventh point.
        {FanCurve({{50, 0}, {51, 1}}), 1200, 5000, false},
        {FanCurve({{30, 0}, {40, 0}, {50, 0}, {60, 0}, {70, 0}, {80, 0.5}, {90, 1}}), 1200, 5000, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].curve.isValid(cases[i].minimum, cases[i].maximum), cases[i].valid) << "case " << i;
}

TEST(FanCurvePreset, RawValuesAndFactoryCurves) {
    EXPECT_EQ(fanCurvePresetFromString("quiet"), FanCurvePreset::quiet);
    EXPECT_EQ(fanCurvePresetFromString("balanced"), FanCurvePreset::balanced);
    EXPECT_EQ(fanCurvePresetFromString("performance"), FanCurvePreset::performance);
    EXPECT_EQ(fanCurvePresetFromString("custom"), FanCurvePreset::custom);
    // Parsing is case-sensitive, and custom names a preset with no factory curve.
    EXPECT_EQ(fanCurvePresetFromString("Quiet"), std::nullopt);
    EXPECT_EQ(fanCurvePresetFromString(""), std::nullopt);
    EXPECT_EQ(factoryCurve(FanCurvePreset::custom), std::nullopt);
    EXPECT_EQ(factoryCurve(FanCurvePreset::quiet), FanCurve({{60, 0}, {75, 0.15}, {85, 0.35}, {95, 0.6}}));
    EXPECT_EQ(factoryCurve(FanCurvePreset::balanced), FanCurve({{50, 0}, {70, 0.25}, {85, 0.5}, {95, 0.75}}));
    EXPECT_EQ(factoryCurve(FanCurvePreset::performance),
              FanCurve({{45, 0.2}, {65, 0.5}, {80, 0.8}, {90, 1}}));
}

// The curve's fraction at 95 °C, interpolated as the rules interpolate speeds.
double fractionAt95(const FanCurve& curve) {
    const auto& p = curve.points;
    // At or below the first point's temperature the first fraction holds; at or beyond the last
    // point's, the last fraction holds.
    if (95 <= p.front().celsius) return p.front().fraction;
    if (95 >= p.back().celsius) return p.back().fraction;
    std::size_t i = 1;
    // Given the checks above, a point at or above 95 °C exists, so the search stops inside the
    // vector.
    while (95 > p[i].celsius)
        ++i;
    // Linear interpolation, e.g. between {90, 0.4} and {100, 1} it gives 0.4 + 5/10 × 0.6 = 0.7.
    return p[i - 1].fraction +
           (95 - p[i - 1].celsius) / (p[i].celsius - p[i - 1].celsius) * (p[i].fraction - p[i - 1].fraction);
}

// A curve that the rules accept in fractions: whole temperatures at least 2 °C apart within
// 30…100, fractions within 0…1 that never fall, at least half the range at 95 °C.
FanCurve randomFractionCurve(std::mt19937_64& random) {
    std::uniform_int_distribution<int> count(2, 6);
    std::uniform_real_distribution<double> unit(0, 1);
    for (;;) {
        const int n = count(random);
        std::vector<int> temperatures;
        // The inner loop stops at 100 °C, so a draw can yield fewer than n temperatures; it is
        // redrawn until all n fit.
        while (static_cast<int>(temperatures.size()) != n) {
            temperatures.clear();
            int t = std::uniform_int_distribution<int>(30, 60)(random);
            for (int i = 0; i < n && t <= 100; ++i) {
                temperatures.push_back(t);
                t += std::uniform_int_distribution<int>(2, 20)(random);
            }
        }
        std::vector<double> fractions;
        for (int i = 0; i < n; ++i)
            fractions.push_back(unit(random));
        // Sorting makes the fractions never fall from one point to the next.
        std::sort(fractions.begin(), fractions.end());
        // Lift the last point so that most candidates are fast enough when hot.
        fractions.back() = std::max(fractions.back(), 0.5 + unit(random) / 2);
        FanCurve curve;
        for (int i = 0; i < n; ++i)
            curve.points.push_back({static_cast<double>(temperatures[i]), fractions[i]});
        // Candidates under half the range at 95 °C are drawn again.
        if (fractionAt95(curve) >= 0.5) return curve;
    }
}

TEST(FanCurve, PresetsAndValidFractionCurvesPassTheRulesForAnyLimits) {
    // A fixed seed keeps the 10000 random cases the same on every run.
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> lower(0, 8000);
    std::uniform_real_distribution<double> span(-3, 4);  // 10^span rpm of range
    for (int i = 0; i < 10000; ++i) {
        double minimum = lower(random);
        // A zero minimum is not a usable limit, so it is lifted to 1.
        if (minimum == 0) minimum = 1;
        // The range width spans 10^-3 to 10^4 rpm, from almost none to very wide.
        const double maximum = minimum + std::pow(10.0, span(random));
        ASSERT_LT(minimum, maximum);
        const FanCurve curves[] = {FanCurve::quiet(), FanCurve::balanced(), FanCurve::performance(),
                                   randomFractionCurve(random)};
        // The rules take float limits, so the doubles are narrowed as rpmPoints narrows its
        // speeds.
        const FanCurveRules::ClosedRange<float> limits{static_cast<float>(minimum),
                                                       static_cast<float>(maximum)};
        for (const FanCurve& curve : curves) {
            const auto points = curve.rpmPoints(minimum, maximum);
            const auto problem = FanCurveRules::problem(points, limits);
            ASSERT_EQ(problem, std::nullopt) << "limits " << minimum << "…" << maximum << ", case " << i;
            // isValid must agree with the rules for the same limits.
            ASSERT_TRUE(curve.isValid(minimum, maximum));
        }
    }
}

}  // namespace fan_curve_tests
}  // namespace varnel
