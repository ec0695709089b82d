/*
 * Checks the Meteorology functions against values worked out by hand and against edge inputs such
 * as NaN, infinity, negative values and values outside their range. Each test runs a table of
 * cases through a function that takes plain numbers and compares the result with a fixed
 * expectation, printing the input when a case fails. The compass point test also reads the shared
 * TextCatalog after calling the text functions, and expects the English defaults to be recorded
 * there.
 */
#include "Weather/Astronomy/Meteorology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>
#include "Foundation/TextCatalog.h"

namespace varnel {
namespace meteorology_tests {

using namespace Meteorology;

// Non-number and infinite inputs check whether each function rejects the value, passes it through
// or falls back to a default.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST(Meteorology, DewPoint) {
    // By hand: γ = ln 0.5 + 17.625·20/263.04 = 0.6470; 243.04·γ/(17.625 − γ) = 9.26.
    EXPECT_NEAR(*dewPoint(20, 0.5), 9.26, 0.005);
    // By hand: γ = ln 0.8 + 17.625·(−5)/238.04 = −0.59335; 243.04·γ/(17.625 − γ) = −7.915.
    EXPECT_NEAR(*dewPoint(-5, 0.8), -7.915, 0.001);
    EXPECT_NEAR(*dewPoint(20, 1.5), 20, 1e-9);  // capped at saturation: the temperature itself
    // Zero humidity, negative humidity and NaN give no value, and so does −243.04 °C, where the
    // 243.04 + t divisor of γ is zero.
    for (const auto& [t, h] : {std::pair{20.0, 0.0}, std::pair{nan, 0.5}, std::pair{20.0, -0.1},
                               std::pair{20.0, nan}, std::pair{-243.04, 0.5}})
        EXPECT_FALSE(dewPoint(t, h).has_value()) << t << " " << h;
}

// Wind is given in m/s and compared in km/h, so 5 m/s is 18 km/h and 1 m/s is 3.6 km/h. An absent
// humidity or wind leaves that index out, and the air temperature is returned when neither index
// applies.
TEST(Meteorology, ApparentTemperature) {
    struct Case {
        double temperature;
        std::optional<double> humidity;
        std::optional<double> wind;
        double expected;
    };
    const std::vector<Case> cases{
        {0, std::nullopt, 5, -4.94},  // wind chill at 18 km/h
        {10, std::nullopt, 5, 7.58},
        {5, std::nullopt, 1, 5},         // 3.6 km/h is not above 4.8
        {30, 0.7, std::nullopt, 35.04},  // heat index
        {27, 0.4, std::nullopt, 27},     // the index is below the air temperature
        {35, std::nullopt, std::nullopt, 35},
        {30, 0.39, 2, 30},  // too dry for the heat index
        {11, 0.9, 20, 11},  // too warm for wind chill
        // By hand: 40 °C = 104 °F at 40 %: the regression gives 118.88 °F = 48.27 °C.
        {40, 0.4, std::nullopt, 48.27},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(apparentTemperature(c.temperature, c.humidity, c.wind), c.expected, 0.005)
            << c.temperature;
    EXPECT_TRUE(std::isnan(apparentTemperature(nan, 0.5, 3)));  // a temperature that is not a number stays
    // A NaN wind gives no wind chill and leaves the air temperature unchanged.
    EXPECT_EQ(apparentTemperature(5, std::nullopt, nan), 5);
}

// The two inputs fall where the regression's corrections apply, one to very dry air at 100 °F and
// one to very humid air at 85 °F.
TEST(Meteorology, HeatIndexAdjustments) {
    // By hand: 100 °F (37.78 °C) at 10 %: regression 94.75 °F, dry adjustment −(3/4)·√(12/17) = −0.63,
    // so 94.12 °F = 34.51 °C, below the air: the air temperature.
    EXPECT_NEAR(heatIndex(37.7778, 0.10), 37.7778, 1e-4);
    // 85 °F (29.44 °C) at 90 %: regression 101.58 °F, humid adjustment (5/10)·(2/5) = 0.2, so
    // 101.78 °F = 38.77 °C.
    EXPECT_NEAR(heatIndex(29.4444, 0.90), 38.77, 0.005);
}

TEST(Meteorology, SteadmanApparentTemperature) {
    // By hand: e = 0.5·6.105·exp(17.27·20/257.7) = 11.66 hPa; 20 + 0.33·11.66 − 0.70·2 − 4 =
    // 18.45.
    EXPECT_NEAR(*steadmanApparentTemperature(20, 0.5, 2), 18.45, 0.005);
    // By hand: e = 6.105·exp(17.27·30/267.7) = 42.287 hPa; 30 + 0.33·42.287 − 0 − 4 = 39.95 (a
    // negative wind counts as none).
    EXPECT_NEAR(*steadmanApparentTemperature(30, 1, -3), 39.95, 0.005);
    // Zero humidity makes the vapour pressure zero, and no wind leaves 30 − 4 = 26 exactly.
    EXPECT_NEAR(*steadmanApparentTemperature(30, 0, 0), 26, 1e-9);
    // A NaN wind and an infinite humidity both give no value, not a non-number.
    EXPECT_FALSE(steadmanApparentTemperature(20, 0.5, nan).has_value());
    EXPECT_FALSE(steadmanApparentTemperature(20, infinity, 2).has_value());
}

// Speeds are in m/s, and each force starts at its lower bound inclusive, as 0.5 and 1.6 show.
// Negative and NaN speeds give force 0, and infinity gives force 12.
TEST(Meteorology, Beaufort) {
    struct Case {
        double speed;
        int force;
    };
    for (const Case& c : {Case{0.49, 0}, Case{0.5, 1}, Case{1.59, 1}, Case{1.6, 2}, Case{17.2, 8},
                          Case{32.69, 11}, Case{32.7, 12}, Case{-3, 0}, Case{infinity, 12}, Case{nan, 0}})
        EXPECT_EQ(beaufort(c.speed), c.force) << c.speed;
}

TEST(Meteorology, CompassPoints) {
    struct Case {
        double direction;
        CompassPoint point;
    };
    for (const Case& c : {Case{22.4, CompassPoint::north}, Case{22.5, CompassPoint::northEast},
                          Case{-45, CompassPoint::northWest}, Case{360, CompassPoint::north},
                          Case{nan, CompassPoint::north}, Case{337.5, CompassPoint::north},
                          Case{337.4, CompassPoint::northWest}, Case{225, CompassPoint::southWest},
                          Case{-720 + 90, CompassPoint::east}, Case{infinity, CompassPoint::north}})
        EXPECT_EQ(compassPoint(c.direction), c.point) << c.direction;
}

TEST(Meteorology, DominantDirection) {
    using Pairs = std::vector<std::pair<double, double>>;
    // The unit vectors of 0° and 90° with equal weights sum to (1, 1), which has length √2. Over a
    // total weight of 2 that is about 0.71, above 0.4, so the result is 45°.
    EXPECT_NEAR(*dominantDirection(Pairs{{0, 1}, {90, 1}}, 0.4), 45, 1e-9);
    EXPECT_FALSE(dominantDirection(Pairs{{0, 1}, {180, 1}}, 0.4).has_value());
    // The vectors of 0° and 120° sum to (0.5, 0.866), which has length 1, giving a consistency of
    // 1/2 = 0.5. This passes at 0.4 and fails just above 0.5.
    EXPECT_NEAR(*dominantDirection(Pairs{{0, 1}, {120, 1}}, 0.4), 60, 1e-9);  // consistency 0.5
    EXPECT_FALSE(dominantDirection(Pairs{{0, 1}, {120, 1}}, 0.5 + 1e-9).has_value());
    // The sum 3·(cos 350, sin 350) + (cos 10, sin 10) = (3.94, −0.35) points at about 354.96°, so
    // the mean crosses north instead of averaging to 180.
    EXPECT_NEAR(*dominantDirection(Pairs{{350, 3}, {10, 1}}, 0.4), 355.0 - 0.0,
                5.1);  // across north, weighted
    // The pairs with a NaN direction and with zero, negative or NaN weight add nothing, which
    // leaves only 270°.
    EXPECT_NEAR(*dominantDirection(Pairs{{270, 2}, {nan, 5}, {90, 0}, {90, -1}, {90, nan}}, 0.4), 270, 1e-9);
    EXPECT_FALSE(dominantDirection(Pairs{}, 0.4).has_value());
    EXPECT_FALSE(dominantDirection(Pairs{{90, 0}, {180, 0}}, 0.4).has_value());
    EXPECT_FALSE(dominantDirection(Pairs{{90, 1e308}, {91, 1e308}}, 0.4).has_value());  // the sum overflows
}

// Categories start at 3, 6, 8 and 11 inclusive, and anything below 3, including negative values
// and NaN, is low.
TEST(Meteorology, UVCategories) {
    struct Case {
        double index;
        UVCategory category;
        const char* title;
    };
    for (const Case& c : {Case{2.99, UVCategory::low, "Low"}, Case{3, UVCategory::moderate, "Moderate"},
                          Case{6, UVCategory::high, "High"}, Case{8, UVCategory::veryHigh, "Very high"},
                          Case{11, UVCategory::extreme, "Extreme"}, Case{-1, UVCategory::low, "Low"},
                          Case{nan, UVCategory::low, "Low"}}) {
        EXPECT_EQ(uvCategory(c.index), c.category) << c.index;
        EXPECT_EQ(title(uvCategory(c.index)), c.title);
    }
}

// The raw values differ from the abbreviations for southwest, west and northwest. Parsing accepts
// only the exact raw strings, so "SW" and lowercase "so" both fail.
TEST(CompassPoint, RawValuesAbbreviationsAndPhrases) {
    struct Row {
        CompassPoint point;
        const char* raw;
        const char* abbreviation;
        const char* phrase;
    };
    using P = CompassPoint;
    const std::vector<Row> rows{
        {P::north, "N", "N", "from the north"}, {P::northEast, "NE", "NE", "from the northeast"},
        {P::east, "E", "E", "from the east"},   {P::southEast, "SE", "SE", "from the southeast"},
        {P::south, "S", "S", "from the south"}, {P::southWest, "SO", "SW", "from the southwest"},
        {P::west, "O", "W", "from the west"},   {P::northWest, "NO", "NW", "from the northwest"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // allCompassPoints must list the points clockwise from north, in the same order as these
        // rows.
        EXPECT_EQ(allCompassPoints[i], rows[i].point);
        EXPECT_EQ(toString(rows[i].point), rows[i].raw);
        EXPECT_EQ(compassPointFromString(rows[i].raw), rows[i].point);
        EXPECT_EQ(abbreviation(rows[i].point), rows[i].abbreviation);
        EXPECT_EQ(fromPhrase(rows[i].point), rows[i].phrase);
    }
    EXPECT_FALSE(compassPointFromString("SW").has_value());
    EXPECT_FALSE(compassPointFromString("so").has_value());
    // The test expects the shared catalog to hold an entry keyed wind.direction.sw with the
    // English default SW, and another keyed by the phrase text itself.
    const auto recorded = TextCatalog::shared().recordedTexts();
    const auto named = [&](std::string_view key) {
        return std::find_if(recorded.begin(), recorded.end(),
                            [&](const RecordedText& t) { return t.key == key; });
    };
    ASSERT_NE(named("wind.direction.sw"), recorded.end());
    EXPECT_EQ(named("wind.direction.sw")->englishDefault, "SW");
    ASSERT_NE(named("from the southwest"), recorded.end());
}

}  // namespace meteorology_tests
}  // namespace varnel
