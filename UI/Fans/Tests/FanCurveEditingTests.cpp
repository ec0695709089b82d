/*
 * Checks FanCurveEditing, the curve arithmetic behind the chart: interpolating a fraction,
 * validating a curve, and moving, adding and removing points. It also covers turning fractions
 * into rpm and choosing which fan's range to show. A randomized test checks that every curve the
 * editor accepts also passes FanCurveRules once FanCurve turns it into rpm, so the editor's limits
 * and the stored rules must agree.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>
#include "FanHelperProtocol/FanCurveRules.h"
#include "Fans/FanCurve.h"
#include "UI/Fans/FanCurveEditing.h"

namespace varnel {
namespace fan_curve_editing_tests {

using Curve = FanCurveEditing::Curve;
namespace E = FanCurveEditing;

// The fraction stays flat before the first point and after the last. 60 °C, midway from 0.2 at 50
// to 0.6 at 70, gives 0.4. An empty curve has no fraction.
TEST(FanCurveEditing, FractionIsFlatOutsideThePointsAndLinearBetween) {
    const Curve curve{{50, 0.2}, {70, 0.6}, {90, 1}};
    EXPECT_EQ(E::fraction(40, {}), std::nullopt);
    EXPECT_DOUBLE_EQ(*E::fraction(30, curve), 0.2);
    EXPECT_DOUBLE_EQ(*E::fraction(60, curve), 0.4);
    EXPECT_DOUBLE_EQ(*E::fraction(70, curve), 0.6);
    EXPECT_DOUBLE_EQ(*E::fraction(100, curve), 1);
}

// A valid curve has two to six points at 30 to 100 °C, fractions up to 1, no NaN, points at least
// 2 °C apart, speeds that never fall, and at least half speed at 95 °C. The gap and the 95 °C
// limit both allow a tiny tolerance. The {50, 0} to {100, 0.5} curve fails because it reaches only
// 0.45 at 95 °C.
TEST(FanCurveEditing, ValidityTable) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        Curve curve;
        bool valid;
    };
    const std::vector<Case> cases{
        {"two points, safe", {{50, 0}, {95, 0.5}}, true},
        {"one point", {{95, 0.5}}, false},
        {"seven points",
         {{30, 0.5}, {40, 0.5}, {50, 0.5}, {60, 0.5}, {70, 0.5}, {80, 0.5}, {90, 0.5}},
         false},
        {"below 30 °C", {{29, 0.5}, {95, 0.5}}, false},
        {"above 100 °C", {{50, 0.5}, {101, 0.5}}, false},
        {"fraction above 1", {{50, 0.5}, {95, 1.01}}, false},
        {"not a number", {{nan, 0.5}, {95, 0.5}}, false},
        {"gap of 2 less a hair", {{50, 0.5}, {51.9999999995, 0.5}}, true},
        {"gap of 1.9", {{50, 0.5}, {51.9, 0.5}}, false},
        {"falling speed", {{50, 0.6}, {95, 0.5}}, false},
        {"too slow at 95 °C", {{50, 0}, {100, 0.5}}, false},
        {"safe at 95 °C less a hair", {{50, 0.4999999995}, {95, 0.4999999995}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(E::isValid(c.curve), c.valid) << c.name;
}

// A move rounds the temperature to a whole degree and the fraction to a hundredth, halves away
// from zero. It then clamps the point at 30 °C or more, 2 °C from each neighbour and within their
// fractions. Finally it raises the fraction until the curve is safe at 95 °C. For the third row,
// lifting the last point to f needs 0.3 + 0.75 × (f − 0.3) ≥ 0.5, so f ≥ 0.567, rounded up to
// 0.57. Impossible moves, NaN and bad indexes return the curve unchanged.
TEST(FanCurveEditing, MoveTable) {
    struct Case {
        const char* name;
        Curve curve;
        std::size_t index;
        double celsius;
        double fraction;
        Curve expected;
    };
    const std::vector<Case> cases{
        {"lifted back to safe", {{50, 0}, {95, 0.5}}, 1, 95, 0.2, {{50, 0}, {95, 0.5}}},
        {"flat above the last point", {{50, 0}, {95, 0.5}}, 1, 93.6, 0.5, {{50, 0}, {94, 0.5}}},
        {"lifted in whole hundredths to 0.57",
         {{50, 0}, {80, 0.3}, {100, 0.8}},
         2,
         100,
         0.5,
         {{50, 0}, {80, 0.3}, {100, 0.57}}},
        {"first point held at 30 °C",
         {{50, 0.2}, {70, 0.6}, {90, 1}},
         0,
         20,
         0.2,
         {{30, 0.2}, {70, 0.6}, {90, 1}}},
        {"stops 2 °C before its neighbour",
         {{50, 0.2}, {70, 0.6}, {90, 1}},
         0,
         75,
         0.2,
         {{68, 0.2}, {70, 0.6}, {90, 1}}},
        {"halves away from zero",
         {{40, 0}, {60, 0.6}, {95, 1}},
         0,
         47.5,
         0.125,
         {{48, 0.13}, {60, 0.6}, {95, 1}}},
        {"not faster than the right neighbour",
         {{40, 0}, {60, 0.6}, {95, 1}},
         1,
         60,
         0.9,
         {{40, 0}, {60, 0.9}, {95, 1}}},
        {"not slower than the left neighbour",
         {{40, 0.3}, {60, 0.6}, {95, 1}},
         1,
         60,
         0.1,
         {{40, 0.3}, {60, 0.3}, {95, 1}}},
        {"index outside", {{50, 0}, {95, 0.5}}, 2, 60, 0.5, {{50, 0}, {95, 0.5}}},
        {"no room between neighbours",
         {{50, 0}, {52, 0.2}, {54, 0.5}},
         1,
         53,
         0.2,
         {{50, 0}, {52, 0.2}, {54, 0.5}}},
        {"not a number", {{50, 0}, {95, 0.5}}, 0, std::nan(""), 0.1, {{50, 0}, {95, 0.5}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(E::move(c.curve, c.index, c.celsius, c.fraction), c.expected) << c.name;
    // Exactly the hundredth, not a sum of hundredths.
    EXPECT_EQ(E::move({{50, 0}, {80, 0.3}, {100, 0.8}}, 2, 100, 0.5)[2].fraction, 0.57);
}

// The temperature rounds to a whole degree and the fraction is read off the line there: 72.4 gives
// 72 and 0.2 + 22/45 × 0.4 ≈ 0.396, stored as 0.4. It is refused within 2 °C of a point, past 100
// °C after rounding, on an empty curve, or with six points already.
TEST(FanCurveEditing, AddTable) {
    struct Case {
        const char* name;
        Curve curve;
        double celsius;
        std::optional<E::Added> expected;
    };
    const Curve endsAt95{{50, 0.2}, {95, 0.6}};
    const std::vector<Case> cases{
        {"on the line", endsAt95, 72.4, E::Added{{{50, 0.2}, {72, 0.4}, {95, 0.6}}, 1}},
        {"1 °C from the last point", endsAt95, 96, std::nullopt},
        {"100.4 °C rounds to 100", endsAt95, 100.4, E::Added{{{50, 0.2}, {95, 0.6}, {100, 0.6}}, 2}},
        {"100.6 °C rounds past 100", endsAt95, 100.6, std::nullopt},
        {"below the first point", endsAt95, 30, E::Added{{{30, 0.2}, {50, 0.2}, {95, 0.6}}, 0}},
        {"on a point", endsAt95, 50, std::nullopt},
        {"empty curve", {}, 60, std::nullopt},
        {"six points", {{30, 0.5}, {40, 0.5}, {50, 0.5}, {60, 0.5}, {70, 0.5}, {80, 0.5}}, 90, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(E::add(c.curve, c.celsius), c.expected) << c.name;
}

// Removal must leave two points and a curve still safe at 95 °C; without the point at 95 the line
// from 50 to 100 °C gives only 0.45 there.
TEST(FanCurveEditing, RemoveRefusesTooFewPointsAndUnsafeCurves) {
    EXPECT_EQ(E::remove({{50, 0}, {95, 0.5}}, 0), std::nullopt);
    const Curve three{{50, 0}, {95, 0.5}, {100, 0.5}};
    EXPECT_EQ(E::remove(three, 3), std::nullopt);
    EXPECT_EQ(E::remove(three, 1), std::nullopt) << "95 °C would fall to 0.45";
    EXPECT_EQ(E::remove(three, 2), (Curve{{50, 0}, {95, 0.5}}));
}

// The result is rounded up to the next 50 rpm and clamped to the range: 0.01 gives 1248, then
// 1250. Out-of-range fractions fall to the nearer limit, and NaN to the minimum.
TEST(FanCurveEditing, RPMRoundsUpToFiftyWithinTheRange) {
    struct Case {
        double fraction;
        double expected;
    };
    for (const Case& c : std::vector<Case>{{0, 1200},
                                           {0.01, 1250},
                                           {0.5, 3600},
                                           {1, 6000},
                                           {1.2, 6000},
                                           {-1, 1200},
                                           {std::nan(""), 1200}}) {
        EXPECT_EQ(E::rpm(c.fraction, {1200, 6000}), c.expected) << c.fraction;
    }
}

// With a range the speed shows in rpm (0.5 of 1200 to 6000 is 3600), without one as a percent.
TEST(FanCurveEditing, PointTextIsRPMWithARangeAndPercentWithout) {
    EXPECT_EQ(E::pointText(40, 0.5, std::pair(1200.0, 6000.0), TemperatureUnit::celsius),
              "40\u202F°C, 3600\u202Frpm");
    EXPECT_EQ(E::pointText(40, 0.5, std::nullopt, TemperatureUnit::celsius), "40\u202F°C, 50\u202F%");
}

// A scope naming a fan picks it even with an unusable range. With no scope, or a scope such as 7
// that names no fan, the first fan with a usable range is picked, passing over fans[0] with its
// minimum of 0. No usable fan gives nullptr.
TEST(FanCurveEditing, ShownFanPrefersTheScopeThenTheFirstUsableRange) {
    const std::vector<FanControlRow> fans{FanControlRow(0, "Fan 1", 0, 0, 5000),
                                          FanControlRow(1, "Fan 2", 2000, 1200, 5800),
                                          FanControlRow(2, "Fan 3", 2000, 1000, 4000)};
    EXPECT_EQ(E::shownFan(std::nullopt, fans), &fans[1]);
    EXPECT_EQ(E::shownFan(0, fans), &fans[0]) << "the scope's fan whatever its range";
    EXPECT_EQ(E::shownFan(7, fans), &fans[1]);
    EXPECT_EQ(E::shownFan(std::nullopt, {fans[0]}), nullptr);
}

// Every curve the editor accepts must pass the fan control's own rules once turned into rpm.
TEST(FanCurveEditing, AcceptedCurvesPassTheRulesInRPM) {
    // The fixed seed makes the 4000 random curves the same on every run.
    std::mt19937 random(106);
    std::uniform_real_distribution<double> unit(0, 1);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        Curve curve;
        // Two to six points start between 30 and 50 °C and step 2 to 22 °C up to 100 °C. Fractions
        // are in hundredths, never fall and are capped at 1.
        const int count = 2 + static_cast<int>(unit(random) * 5);
        double celsius = 30 + std::round(unit(random) * 20);
        double fraction = std::round(unit(random) * 50) / 100;
        for (int i = 0; i < count && celsius <= 100; ++i) {
            curve.push_back({celsius, fraction});
            celsius += 2 + std::round(unit(random) * 20);
            fraction = std::min(1.0, fraction + std::round(unit(random) * 40) / 100);
        }
        // Edits made the way the chart makes them.
        curve =
            E::move(curve, static_cast<std::size_t>(unit(random) * 6), 30 + unit(random) * 70, unit(random));
        if (!E::isValid(curve)) continue;
        ++accepted;
        // Random limits have a minimum of 500 to 2000 rpm and a maximum at least 100 rpm above it.
        const double minimum = 500 + std::round(unit(random) * 1500);
        const double maximum = minimum + 100 + std::round(unit(random) * 6000);
        FanCurve stored;
        for (const FanCurveViewPoint& point : curve)
            stored.points.push_back({point.celsius, point.fraction});
        const auto points = stored.rpmPoints(minimum, maximum);
        EXPECT_EQ(FanCurveRules::problem(points, {static_cast<float>(minimum), static_cast<float>(maximum)}),
                  std::nullopt)
            << "limits " << minimum << "…" << maximum;
        // Each stored rpm must equal the editor's own rpm for that point, cast to float as the
        // rules take it.
        for (std::size_t i = 0; i < curve.size(); ++i) {
            EXPECT_EQ(points[i].rpm, static_cast<float>(E::rpm(curve[i].fraction, {minimum, maximum})));
        }
    }
    // Requires enough accepted curves that the checks above really ran.
    EXPECT_GT(accepted, 500);
}

}  // namespace fan_curve_editing_tests
}  // namespace varnel
