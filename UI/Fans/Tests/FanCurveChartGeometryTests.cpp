/*
 * Checks FanCurveChartGeometry, which maps temperature and speed fraction to positions in a plot
 * of a given size. Also covered are the free functions that turn clicks, keyboard commands and the
 * current reading into curve changes, markers and spoken labels. Edits come back as
 * FanCurveChartChange values, and an empty change means the input was refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>
#include "UI/Fans/FanCurveChartGeometry.h"

namespace varnel {
namespace fan_curve_chart_geometry_tests {

using Curve = FanCurveEditing::Curve;
using Command = FanCurveChartCommand;
// A usable range of 1200 to 6000 rpm, 4800 rpm wide, shared by the tables.
constexpr std::pair<double, double> wide{1200, 6000};

// For a size of 184 the expected values spread 30 to 100 °C over 100 points from x = 64, so 95 °C
// lands at 64 + 65 × 100 / 70 ≈ 156.9. Fraction 0 sits at y = 172 and 1 at y = 8, so y = 131 reads
// as 41 / 164 = 0.25. celsius inverts x without bounds, while y holds fractions above 1 at the
// top. Sizes of 85 and below still give a width of 1.
TEST(FanCurveChartGeometry, PlotAreaAndScales) {
    const FanCurveChartGeometry chart(184);
    EXPECT_EQ(chart.width, 100);
    EXPECT_EQ(chart.height, 164);
    EXPECT_DOUBLE_EQ(chart.x(30), 64);
    EXPECT_DOUBLE_EQ(chart.x(100), 164);
    EXPECT_NEAR(chart.x(95), 156.9, 0.05);
    EXPECT_DOUBLE_EQ(chart.y(0), 172);
    EXPECT_DOUBLE_EQ(chart.y(1), 8);
    EXPECT_DOUBLE_EQ(chart.y(1.5), 8) << "held within the plot";
    EXPECT_DOUBLE_EQ(chart.celsius(64 + 50), 65);
    EXPECT_NEAR(chart.celsius(10), 30 - 54 * 0.7, 1e-9) << "not bounded";
    EXPECT_DOUBLE_EQ(chart.fraction(172 - 41), 0.25);
    for (const double narrow : {85.0, 84.0, 10.0})
        EXPECT_EQ(FanCurveChartGeometry(narrow).width, 1) << narrow;
}

// One step is 50 rpm of the range, 50 / 4800 ≈ 0.0104 here; with no range, or a range of zero
// width, it is 0.01.
TEST(FanCurveChartGeometry, SpeedStepIsFiftyRPMOfAUsableRange) {
    EXPECT_DOUBLE_EQ(fanCurveSpeedStep(wide), 50.0 / 4800);
    EXPECT_DOUBLE_EQ(fanCurveSpeedStep(std::nullopt), 0.01);
    EXPECT_DOUBLE_EQ(fanCurveSpeedStep(std::pair(3000.0, 3000.0)), 0.01);
}

// The click's x becomes a rounded temperature. 96.4 °C gives 96, only 1 °C from the point at 95,
// and is refused; 96.6 gives 97, added flat at 0.6 as index 2.
TEST(FanCurveChartGeometry, DoubleClickAddsOnTheLine) {
    const FanCurveChartGeometry chart(184);
    const Curve curve{{50, 0.2}, {95, 0.6}};
    EXPECT_EQ(fanCurveChartDoubleClick(curve, chart, chart.x(96.4)), FanCurveChartChange{});
    const FanCurveChartChange added = fanCurveChartDoubleClick(curve, chart, chart.x(96.6));
    EXPECT_EQ(added, (FanCurveChartChange{Curve{{50, 0.2}, {95, 0.6}, {97, 0.6}}, 2, true}));
}

TEST(FanCurveChartGeometry, CommandTable) {
    const Curve curve{{50, 0.2}, {70, 0.5}, {90, 0.8}};
    struct Case {
        const char* name;
        Curve points;
        std::size_t index;
        Command command;
        bool shift;
        std::optional<std::pair<double, double>> range;
        FanCurveChartChange expected;
    };
    const std::vector<Case> cases{
        {"up by one 50 rpm step, rounded to 0.01",
         curve,
         1,
         Command::faster,
         false,
         wide,
         {Curve{{50, 0.2}, {70, 0.51}, {90, 0.8}}, std::nullopt, false}},
        {"shift up by five steps",
         curve,
         1,
         Command::faster,
         true,
         wide,
         {Curve{{50, 0.2}, {70, 0.55}, {90, 0.8}}, std::nullopt, false}},
        {"down without a range",
         curve,
         1,
         Command::slower,
         false,
         std::nullopt,
         {Curve{{50, 0.2}, {70, 0.49}, {90, 0.8}}, std::nullopt, false}},
        {"left",
         curve,
         1,
         Command::lessTemperature,
         false,
         wide,
         {Curve{{50, 0.2}, {69, 0.5}, {90, 0.8}}, std::nullopt, false}},
        {"shift right",
         curve,
         1,
         Command::moreTemperature,
         true,
         wide,
         {Curve{{50, 0.2}, {75, 0.5}, {90, 0.8}}, std::nullopt, false}},
        {"right against the neighbour",
         Curve{{50, 0.2}, {88, 0.5}, {90, 0.8}},
         1,
         Command::moreTemperature,
         false,
         wide,
         {}},
        {"return adds midway",
         curve,
         0,
         Command::addAfter,
         false,
         wide,
         {Curve{{50, 0.2}, {60, 0.35}, {70, 0.5}, {90, 0.8}}, 1, true}},
        {"return on the last point at 90 °C adds at 95",
         curve,
         2,
         Command::addAfter,
         false,
         wide,
         {Curve{{50, 0.2}, {70, 0.5}, {90, 0.8}, {95, 0.8}}, 3, true}},
        {"return on the last point at 99 °C fails at 100",
         Curve{{50, 0.2}, {99, 0.8}},
         1,
         Command::addAfter,
         false,
         wide,
         {}},
        {"delete on a two-point curve", Curve{{50, 0.2}, {95, 0.8}}, 1, Command::remove, false, wide, {}},
        {"delete", curve, 1, Command::remove, false, wide, {Curve{{50, 0.2}, {90, 0.8}}, std::nullopt, true}},
        {"index naming no point", curve, 3, Command::addAfter, false, wide, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fanCurveChartCommand(c.points, c.index, c.command, c.shift, c.range), c.expected) << c.name;
    }
}

// At 65 °C the line sits at x = 114. The diamond's height follows the speed within the range, so
// 3600 rpm, half of 1200 to 6000, gives y = 90, and its flag is false only for a stopped fan.
// Temperatures outside 30 to 100 °C, or unknown, give no marker; without a range or a speed only
// the line remains.
TEST(FanCurveChartGeometry, NowMarkerTable) {
    const FanCurveChartGeometry chart(184);
    using Marker = FanCurveNowMarker;
    struct Case {
        const char* name;
        std::optional<double> celsius;
        std::optional<double> rpm;
        std::optional<std::pair<double, double>> range;
        std::optional<Marker> expected;
    };
    const std::vector<Case> cases{
        {"29 °C", 29, 3000, wide, std::nullopt},
        {"101 °C", 101, 3000, wide, std::nullopt},
        {"no temperature", std::nullopt, 3000, wide, std::nullopt},
        {"stopped: outlined on the floor", 65, 0, wide, Marker{114, Marker::Diamond{172, false}}},
        {"above the maximum: filled on the top", 65, 7000, wide, Marker{114, Marker::Diamond{8, true}}},
        {"half way", 65, 3600, wide, Marker{114, Marker::Diamond{90, true}}},
        {"no range: the line alone", 65, 3600, std::nullopt, Marker{114, std::nullopt}},
        {"no speed: the line alone", 100, std::nullopt, wide, Marker{164, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fanCurveNowMarker(chart, c.celsius, c.rpm, c.range), c.expected) << c.name;
}

// The label gives the point count and the first and last points in rpm, then the current reading
// only when a temperature is known, with 20 rpm read as stopped. An empty curve gives an empty
// label, and point labels count from 1.
TEST(FanCurveChartGeometry, SpokenLabels) {
    const Curve four{{40, 0}, {60, 0.25}, {80, 0.5}, {95, 1}};
    const auto label = [&](std::optional<double> celsius, std::optional<double> rpm) {
        return fanCurveChartLabel(four, wide, celsius, rpm, TemperatureUnit::celsius);
    };
    const std::string first =
        "Speed curve, 4 points, from 40\u202F°C, 1200\u202Frpm to 95\u202F°C, 6000\u202Frpm";
    EXPECT_EQ(label(57, 20), first + ". Now 57\u202F°C, stopped");
    EXPECT_EQ(label(57, 2450), first + ". Now 57\u202F°C, 2450\u202Frpm");
    EXPECT_EQ(label(std::nullopt, 2450), first);
    EXPECT_EQ(fanCurveChartLabel({}, wide, 57, 20, TemperatureUnit::celsius), "");
    EXPECT_EQ(fanCurvePointLabel(1, 4), "Point 2 of 4");
}

}  // namespace fan_curve_chart_geometry_tests
}  // namespace varnel
