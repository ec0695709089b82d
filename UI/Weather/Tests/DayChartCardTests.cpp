/*
 * Tests the day chart card's building blocks through table-driven cases: how DayColumns turns
 * forecast steps into points, blocks and hourly or longer slots over a place's day; the scales and
 * value texts of DayMetrics; where wind arrows stand and how they are placed; the cards' titles,
 * notes and menus; and the area layer made from the columns. Helpers build UTC dates, steps with
 * wind, hourly runs and a zone's day window. The fixture sets an en_US locale before each test, so
 * formatted texts come out the same on any machine.
 */
#include "UI/Weather/DayChartCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include "Foundation/DayCalendar.h"
#include "Foundation/LocaleSource.h"
#include "Foundation/SystemTimeZones.h"
#include "Weather/Astronomy/Astronomy.h"

namespace varnel {
namespace day_chart_card_tests {

using namespace std::chrono;
using std::chrono::year;

using Steps = std::vector<ForecastStep>;

Date utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
    // Builds the date at UTC midnight, then adds the hours and minutes.
    return Date(sys_days(year(y) / month(m) / day(d))) + hours(h) + minutes(min);
}

ForecastStep step(Date start, int hours, std::optional<double> speed, std::optional<double> direction = 200) {
    // Only start, length and wind are set; the direction defaults to 200°, so wind arrows have a
    // direction unless it is reset.
    return ForecastStep{.start = start, .hours = hours, .windSpeed = speed, .windDirection = direction};
}

// Hourly steps from `start`, `count` of them, wind rising by 1 m/s an hour.
std::vector<ForecastStep> hourly(Date start, int count) {
    std::vector<ForecastStep> steps;
    // Step i has a wind of i m/s, so the last of 24 hourly steps blows at 23 m/s.
    for (int i = 0; i < count; ++i)
        steps.push_back(step(start + hours(i), 1, i * 1.0));
    return steps;
}

// The place calendar's day of `instant` in `zone`.
DateInterval dayIn(const char* zone, Date instant) {
    // The day is the instant's calendar day in that zone as the Astronomy day window gives it;
    // across a clock change it lasts 23 or 25 hours.
    DayCalendar calendar(*SystemTimeZones::shared().zoneOrUTC(zone));
    const Astronomy::DayWindow window = Astronomy::dayWindow(instant, calendar);
    return {window.start, window.end};
}

class DayChartTest : public ::testing::Test {
protected:
    // Set before each test, because the value texts and summaries are formatted for the locale.
    void SetUp() override { LocaleSource::current().setLocale("en_US"); }
};

TEST_F(DayChartTest, ColumnsOfDaysOfStepsTable) {
    const Date midnight = utc(2024, 6, 10);
    const DateInterval june{midnight, midnight + hours(24)};
    // Steps of 1, 3 and 6 hours: hourly slots; the 3-hour step is three points in one block, the
    // 6-hour step six.
    const std::vector<ForecastStep> mixed{step(midnight, 1, 1), step(midnight + hours(1), 3, 2),
                                          step(midnight + hours(4), 6, 3), step(midnight + hours(10), 1, 4)};
    // Overlapping starts: the second step's first two hours are not after the last point; a step
    // wholly inside what came before adds no block.
    const std::vector<ForecastStep> overlapping{step(midnight, 3, 1), step(midnight + hours(1), 3, 2),
                                                step(midnight + hours(2), 1, 3)};
    // Only the maximum temperature is set; the temperature metric is expected to read it as its
    // value.
    ForecastStep warmest{.start = midnight, .hours = 1, .temperatureMax = 21.5};
    // points is the expected number of points, blocks their grouping by step (an empty list means
    // one block per point), and slotLength and slotCount describe the grid.
    struct Case {
        const char* name;
        std::vector<ForecastStep> steps;
        DayMetric metric;
        std::optional<DateInterval> day;
        std::size_t points;
        std::vector<IndexRange> blocks;
        std::chrono::seconds slotLength;
        int slotCount;
    };
    // Mixed steps give one point per hour covered, 1 + 3 + 6 + 1 = 11, in blocks [0,1), [1,4),
    // [4,10), [10,11). With overlapping steps, the 3-hour step gives hours 0 to 2, the next adds
    // only hour 3, and the last adds nothing: 4 points. The Madrid days start at local midnight,
    // 23:00 and 22:00 UTC, and hold 23 and 25 hourly slots.
    const std::vector<Case> cases{
        {"whole day hourly", hourly(midnight, 24), DayMetric::windSpeed, june, 24, {}, hours(1), 24},
        {"1-, 3- and 6-hour steps",
         mixed,
         DayMetric::windSpeed,
         june,
         11,
         {{0, 1}, {1, 4}, {4, 10}, {10, 11}},
         hours(1),
         24},
        {"overlapping starts", overlapping, DayMetric::windSpeed, june, 4, {{0, 3}, {3, 4}}, hours(1), 24},
        {"the highest stands in for the temperature",
         {warmest},
         DayMetric::temperature,
         june,
         1,
         {{0, 1}},
         hours(1),
         24},
        {"a measure the steps lack", hourly(midnight, 24), DayMetric::humidity, june, 0, {}, hours(1), 24},
        {"no steps, no day", {}, DayMetric::windSpeed, std::nullopt, 0, {}, hours(1), 0},
        {"6-hour steps",
         {step(midnight, 6, 1), step(midnight + hours(6), 6, 2), step(midnight + hours(12), 6, 3),
          step(midnight + hours(18), 6, 4)},
         DayMetric::windSpeed,
         june,
         4,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}},
         hours(6),
         4},
        {"Madrid's spring day",
         hourly(utc(2024, 3, 30, 23), 23),
         DayMetric::windSpeed,
         dayIn("Europe/Madrid", utc(2024, 3, 31, 12)),
         23,
         {},
         hours(1),
         23},
        {"Madrid's autumn day",
         hourly(utc(2024, 10, 26, 22), 25),
         DayMetric::windSpeed,
         dayIn("Europe/Madrid", utc(2024, 10, 27, 12)),
         25,
         {},
         hours(1),
         25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DayColumns columns(c.steps, c.metric, c.day);
        EXPECT_EQ(columns.points.size(), c.points);
        // An empty expected list stands for one block per point, as in the hourly cases.
        if (!c.blocks.empty()) {
            EXPECT_EQ(columns.blocks, c.blocks);
        } else {
            EXPECT_EQ(columns.blocks.size(), c.points);  // one per step
        }
        EXPECT_EQ(columns.slotLength, c.slotLength);
        EXPECT_EQ(columns.slotCount(), c.slotCount);
        // One position per point is expected when there is a grid, and none when there are no
        // slots.
        EXPECT_EQ(columns.positions().size(), c.slotCount > 0 ? c.points : 0);
        // Points must come out in strictly increasing time, which the overlapping case puts to the
        // test.
        for (std::size_t i = 1; i < columns.points.size(); ++i)
            EXPECT_LT(columns.points[i - 1].time, columns.points[i].time);
    }
}

TEST_F(DayChartTest, SlotGridOfAWholeDay) {
    const Date midnight = utc(2024, 6, 10);
    const DayColumns columns(hourly(midnight, 24), DayMetric::windSpeed,
                             DateInterval{midnight, midnight + hours(24)});
    ASSERT_EQ(columns.origin(), midnight);
    ASSERT_TRUE(columns.timeRange());
    EXPECT_EQ(columns.timeRange()->first, midnight);
    // The time range ends at the last point's start, 23:00, while the domain spans the whole day.
    EXPECT_EQ(columns.timeRange()->second, midnight + hours(23));
    EXPECT_EQ(columns.domain(), (DateInterval{midnight, midnight + hours(24)}));
    // Positions are slot centres as fractions of the day: 0.5/24 for the first hour and 23.5/24
    // for the last.
    EXPECT_DOUBLE_EQ(columns.positions().front(), 0.5 / 24);
    EXPECT_DOUBLE_EQ(columns.positions().back(), 23.5 / 24);
    EXPECT_EQ(columns.slotSteps().size(), 24u);
    EXPECT_EQ(columns.slotSteps()[5], (IndexRange{5, 6}));
    // Points at half past: the grid moves to their phase.
    const DayColumns shifted(hourly(midnight + minutes(30), 23), DayMetric::windSpeed,
                             DateInterval{midnight, midnight + hours(24)});
    // The origin follows the points' half-past phase, so slots run from 00:30 and 01:30 opens slot
    // 1.
    EXPECT_EQ(shifted.origin(), midnight + minutes(30));
    EXPECT_EQ(shifted.slot(midnight + minutes(90)), 1);
    // A 3-hour step covers three slots.
    const DayColumns three(Steps{step(midnight + hours(2), 1, 1), step(midnight + hours(3), 3, 2)},
                           DayMetric::windSpeed, DateInterval{midnight, midnight + hours(24)});
    // Slots are counted from midnight here: the 1-hour step at 02:00 fills slot 2, and the 3-hour
    // step fills slots 3 to 5.
    EXPECT_EQ(three.slotSteps(), (std::vector<IndexRange>{{2, 3}, {3, 6}}));
}

TEST_F(DayChartTest, ScalesTable) {
    const WeatherUnits metric = WeatherUnits::metric();
    struct Case {
        const char* name;
        DayMetric measure;
        std::vector<double> values;
        double bottom;
        double top;
    };
    // The temperature scale ignores NaN and widens to a span of at least 10. The wind scale tops
    // at a round number of km/h, 20 for 2 m/s (7.2 km/h), stored back in m/s as 20/3.6.
    const std::vector<Case> cases{
        {"12.3 to 19.8 °C", DayMetric::temperature, {12.3, 19.8, NAN}, 10, 20},
        {"12.3 to 14.1 °C is raised to span 10", DayMetric::temperature, {12.3, 14.1}, 10, 20},
        {"-3 to 8 °C is widened to a multiple of 10", DayMetric::temperature, {-3, 8}, -5, 15},
        {"2 m/s in km/h", DayMetric::windSpeed, {0.5, 2}, 0, 20 / 3.6},
        {"10 m/s in km/h", DayMetric::windGust, {10}, 0, 50 / 3.6},
        {"0.3 mm/h", DayMetric::precipitationAmount, {0.1, 0.3}, 0, 1},
        {"4.2 mm/h", DayMetric::precipitationAmount, {4.2}, 0, 5},
        {"humidity", DayMetric::humidity, {0.4}, 0, 1},
        {"UV below 6", DayMetric::uvIndex, {2}, 0, 6},
        {"UV 9", DayMetric::uvIndex, {9}, 0, 10},
        {"no values", DayMetric::temperature, {}, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scales come back in the stored units (°C, m/s), even when the display unit differs.
        const ChartScale::Fixed range = DayMetrics::scale(c.measure, c.values, metric);
        EXPECT_DOUBLE_EQ(range.bottom, c.bottom);
        EXPECT_DOUBLE_EQ(range.top, c.top);
    }
    // Fahrenheit: 50 to 60 °F (10 to 15.6 °C) in steps of 5 °F, back in °C.
    const WeatherUnits imperial{WeatherUnits::Temperature::fahrenheit, WeatherUnits::Speed::milesPerHour,
                                WeatherUnits::Pressure::inchesOfMercury, WeatherUnits::Distance::miles};
    // 10.2 °C is 50.36 °F and 15.4 °C is 59.72 °F, so the scale spans 50 to 60 °F, which is 10 to
    // about 15.56 °C.
    const std::vector<double> mild{10.2, 15.4};
    const ChartScale::Fixed fahrenheit = DayMetrics::scale(DayMetric::temperature, mild, imperial);
    EXPECT_NEAR(fahrenheit.bottom, 10, 1e-9);
    EXPECT_NEAR(fahrenheit.top, (60 - 32) * 5 / 9.0, 1e-9);
}

TEST_F(DayChartTest, ValueTextsTable) {
    const WeatherUnits metric = WeatherUnits::metric();
    struct Case {
        DayMetric measure;
        std::optional<double> value;
        const char* text;
    };
    // 0.96 rounds to 1 mm/h, while 0.94 keeps one decimal as 0.9. NaN, infinity, a missing value
    // and an out-of-range 2e9 all show a dash, and humidity is a fraction shown as a percentage.
    const std::vector<Case> cases{
        {DayMetric::precipitationAmount, 0.96, "1\u202Fmm/h"},
        {DayMetric::precipitationAmount, 0.94, "0.9\u202Fmm/h"},
        {DayMetric::precipitationAmount, NAN, "—"},
        {DayMetric::temperature, 13.5, "14°"},
        {DayMetric::temperature, -3.4, "-3°"},
        {DayMetric::temperature, 2e9, "—"},
        {DayMetric::windSpeed, 10, "36\u202Fkm/h"},
        {DayMetric::uvIndex, 2.5, "3"},
        {DayMetric::uvIndex, std::nullopt, "—"},
        {DayMetric::humidity, 0.611, "61\u202F%"},
        {DayMetric::cloudCover, INFINITY, "—"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayMetrics::text(c.measure, c.value, metric), c.text) << toString(c.measure);
}

TEST_F(DayChartTest, WindArrowsStandEveryThirdHourAndOnEveryLongStep) {
    const Date midnight = utc(2024, 6, 10);
    const DateInterval june{midnight, midnight + hours(24)};
    std::vector<ForecastStep> day = hourly(midnight, 24);
    day[6].windDirection.reset();  // no direction: no arrow at slot 6
    const DayColumns columns(day, DayMetric::windSpeed, june);
    const std::vector<IndexRange> blocks = DayChartCard::windArrowBlocks(columns);
    std::vector<int> slots;
    for (const IndexRange& block : blocks)
        slots.push_back(block.lower);
    // Blocks stand at every third slot, 0 to 21; slot 6 keeps its block even without a direction.
    EXPECT_EQ(slots, (std::vector<int>{0, 3, 6, 9, 12, 15, 18, 21}));
    const std::vector<DayChartCard::Arrow> arrows =
        DayChartCard::windArrows(columns, blocks, {0, 20 / 3.6}, 276, 96);
    // Eight blocks but seven arrows: the directionless step at slot 6 draws none.
    ASSERT_EQ(arrows.size(), 7u);
    // x is the slot centre times the 276-wide plot.
    EXPECT_DOUBLE_EQ(arrows[0].x, 0.5 / 24 * 276);
    EXPECT_DOUBLE_EQ(arrows[0].y, 87);          // calm: 96 − 9
    EXPECT_DOUBLE_EQ(arrows[0].rotation, 380);  // from 200°, pointing downwind
    // At 3 m/s on a 0 to 20 km/h scale, the arrow sits 3/(20/3.6) of the 96-high plot up, less the
    // same 9 offset.
    EXPECT_DOUBLE_EQ(arrows[1].y, 96 * (1 - 3 / (20 / 3.6)) - 9);
    EXPECT_DOUBLE_EQ(arrows.back().y, 8);  // 21 m/s above the top: never above 8

    // One arrow for each 6-hour step; a 3-hour step among hours carries its own arrow, in its middle.
    const DayColumns sixHours(Steps{step(midnight, 6, 1), step(midnight + hours(6), 6, 2),
                                    step(midnight + hours(12), 6, 3), step(midnight + hours(18), 6, 4)},
                              DayMetric::windSpeed, june);
    // Each 6-hour step is long enough to carry its own arrow.
    EXPECT_EQ(DayChartCard::windArrowBlocks(sixHours).size(), 4u);
    const DayColumns long3(
        Steps{step(midnight, 1, 1), step(midnight + hours(1), 3, 2), step(midnight + hours(4), 1, 3)},
        DayMetric::windSpeed, june);
    const std::vector<IndexRange> longBlocks = DayChartCard::windArrowBlocks(long3);
    ASSERT_EQ(longBlocks.size(), 2u);  // slot 0 and the 3-hour step; slot 4 is no multiple of 3
    EXPECT_EQ(longBlocks[1], (IndexRange{1, 4}));
    // The 3-hour block's arrow sits in its middle: slots 1 to 3 centre at 2.5/24.
    EXPECT_DOUBLE_EQ(DayChartCard::arrowPositions(longBlocks, long3.positions())[1], 2.5 / 24);
    // A block past the last position is expected to place its arrow at 0.5, the middle of the
    // plot.
    EXPECT_DOUBLE_EQ(DayChartCard::arrowPositions({{5, 9}}, long3.positions())[0], 0.5);
}

TEST_F(DayChartTest, CardsNotesTitlesAndMenu) {
    const Date midnight = utc(2024, 6, 10);
    DayChartCard::Inputs inputs{.steps = hourly(midnight, 24),
                                .units = WeatherUnits::metric(),
                                .timeZoneID = "UTC",
                                .uvIsClearSky = true,
                                .staticRendering = false,
                                .day = DateInterval{midnight, midnight + hours(24)},
                                .serviceName = "MET Norway",
                                .locale = "en_US"};
    const DayChartCard wind = DayChartCard::make(DayMetric::windSpeed, inputs);
    ASSERT_TRUE(wind.chart);
    EXPECT_EQ(wind.title, "Wind speed");
    // Wind from 0 to 23 m/s reads 0 to 83 km/h in the summary (23 × 3.6 = 82.8).
    EXPECT_EQ(wind.summary, "Wind speed: between 0\u202Fkm/h and 83\u202Fkm/h");
    EXPECT_EQ(wind.menuLabel, "Graph: Wind speed");
    EXPECT_EQ(wind.arrowBlocks.size(), 8u);
    EXPECT_EQ(wind.chart->height(), 96);
    EXPECT_EQ(wind.chart->steps().size(), 24u);
    // Eight menu rows with exactly one checked, wind speed at index 3; the UV row is titled for a
    // clear-sky service.
    ASSERT_EQ(wind.menu.size(), 8u);
    EXPECT_TRUE(wind.menu[3].checked);
    EXPECT_EQ(std::ranges::count(wind.menu, true, &DayChartCard::MenuRow::checked), 1);
    EXPECT_EQ(wind.menu[7].title, "UV (clear sky)");

    // The UV card of a clear-sky service: its title says so, its summary names the measure.
    for (ForecastStep& s : inputs.steps)
        s.uvIndex = 3;
    const DayChartCard uv = DayChartCard::make(DayMetric::uvIndex, inputs);
    EXPECT_EQ(uv.title, "UV (clear sky)");
    EXPECT_EQ(uv.summary, "UV index: between 3 and 3");
    // Only wind cards carry arrows, so the UV card has none.
    EXPECT_TRUE(uv.arrowBlocks.empty());

    // Steps without the measure: the service's note; no steps or no service: the general one.
    const DayChartCard humidity = DayChartCard::make(DayMetric::humidity, inputs);
    EXPECT_FALSE(humidity.chart);
    // Steps that lack the measure give a note naming the service; without a service name, or
    // without steps, the general note is used.
    EXPECT_EQ(humidity.note, "MET Norway doesn’t give this measure for this place.");
    EXPECT_EQ(humidity.summary, "Humidity");
    inputs.serviceName.reset();
    EXPECT_EQ(DayChartCard::make(DayMetric::humidity, inputs).note, "No hourly forecast for this day.");
    inputs.serviceName = "MET Norway";
    inputs.steps.clear();
    EXPECT_EQ(DayChartCard::make(DayMetric::humidity, inputs).note, "No hourly forecast for this day.");
    // One step as long as the day: one slot, no graph.
    inputs.steps = {step(midnight, 24, 3)};
    EXPECT_FALSE(DayChartCard::make(DayMetric::windSpeed, inputs).chart);

    // A still rendering has no menu.
    inputs.staticRendering = true;
    EXPECT_TRUE(DayChartCard::make(DayMetric::windSpeed, inputs).menu.empty());
}

TEST_F(DayChartTest, AreaLayerSpansTheTimeRangeOnItsGrid) {
    const Date midnight = utc(2024, 6, 10);
    const DayColumns columns(hourly(midnight, 24), DayMetric::windSpeed,
                             DateInterval{midnight, midnight + hours(24)});
    // The area layer spreads its 24 values from 0 to 1, so its points sit at slot edges rather
    // than centres.
    const HistoryLayer layer = DayChartCard::dayLayer(columns, DayMetric::windSpeed);
    EXPECT_EQ(layer.style, HistoryLayer::Style::area);
    EXPECT_FALSE(layer.endsNow);
    ASSERT_EQ(layer.values.size(), 24u);
    EXPECT_DOUBLE_EQ(layer.positions.front(), 0);
    EXPECT_DOUBLE_EQ(layer.positions.back(), 1);
    // The grid holds 24 points, spaced 1/23 of the width apart and spanning 23 × 3600 s.
    EXPECT_EQ(layer.grid, (SlotGrid{24, 1.0 / 23, 23 * 3600.0}));
    EXPECT_EQ(layer.color, color(PaletteColor::lagoon));
}

}  // namespace day_chart_card_tests
}  // namespace varnel
