/*
 * Checks the small pieces the day summary rests on: which part of the day an hour falls in, wind
 * levels from speeds, wind titles looked up in the shared text catalog, condition ranks and
 * precipitating flags, and the middle hour of a step in local time. The catalog test changes
 * shared state and loads English back at its end.
 */
#include "Weather/Texts/DailySummary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>
#include "Foundation/TextCatalog.h"

namespace varnel {
namespace daily_summary_tests {

using namespace std::chrono;
using namespace DailySummary;

// Hours 6–11 are the morning, 12–17 the afternoon and 18–23 the evening, and everything else is
// night. Out-of-range hours are not wrapped: -1 gives night and 24 gives evening. Raw values 0 to
// 3 round-trip, while 4 and -1 give nothing.
TEST(DailySummary, PartsOfTheDay) {
    struct Case {
        int hour;
        Part part;
    };
    for (const Case& c :
         {Case{5, Part::night}, Case{6, Part::morning}, Case{11, Part::morning}, Case{12, Part::afternoon},
          Case{17, Part::afternoon}, Case{18, Part::evening}, Case{23, Part::evening}, Case{0, Part::night},
          Case{-1, Part::night}, Case{24, Part::evening}})
        EXPECT_EQ(partOfHour(c.hour), c.part) << c.hour;
    for (int raw = 0; raw < 4; ++raw)
        EXPECT_EQ(rawValue(*partFromRawValue(raw)), raw);
    EXPECT_FALSE(partFromRawValue(4).has_value());
    EXPECT_FALSE(partFromRawValue(-1).has_value());
    EXPECT_LT(Part::night, Part::evening);
    EXPECT_EQ(when(Part::night), "overnight");
    EXPECT_EQ(when(Part::morning), "in the morning");
    EXPECT_EQ(when(Part::afternoon), "in the afternoon");
    EXPECT_EQ(when(Part::evening), "in the evening");
}

// The level starts at the bounds 1.6, 5.5, 10.8 and 17.2. A NaN speed reads as calm.
TEST(DailySummary, WindLevels) {
    struct Case {
        double speed;
        WindLevel level;
    };
    for (const Case& c :
         {Case{1.59, WindLevel::calm}, Case{1.6, WindLevel::light}, Case{5.49, WindLevel::light},
          Case{5.5, WindLevel::moderate}, Case{10.8, WindLevel::strong}, Case{17.19, WindLevel::strong},
          Case{17.2, WindLevel::veryStrong}, Case{0, WindLevel::calm},
          Case{std::numeric_limits<double>::quiet_NaN(), WindLevel::calm}})
        EXPECT_EQ(windLevel(c.speed), c.level) << c.speed;
    EXPECT_FALSE(windLevelFromRawValue(5).has_value());
    EXPECT_EQ(windLevelFromRawValue(4), WindLevel::veryStrong);
    EXPECT_LT(WindLevel::light, WindLevel::moderate);
}

// Calm and light share the English text "Light wind". Calm is looked up under its own key, while
// light's key is that English text, so a translation can tell them apart. Moderate has no entry
// and falls back to English.
TEST(DailySummary, CalmAndLightReadTheSameInEnglishButAreTranslatedApart) {
    TextCatalog& catalog = TextCatalog::shared();
    EXPECT_EQ(title(WindLevel::calm), "Light wind");
    EXPECT_EQ(title(WindLevel::light), "Light wind");
    EXPECT_EQ(title(WindLevel::veryStrong), "Very strong wind");
    ASSERT_TRUE(
        catalog.loadDocument(R"({"wind.weak": "Calma", "Light wind": "Viento flojo"})", "es").has_value());
    EXPECT_EQ(title(WindLevel::calm), "Calma");
    EXPECT_EQ(title(WindLevel::light), "Viento flojo");
    EXPECT_EQ(title(WindLevel::moderate), "Moderate wind");
    // Loading English again restores the shared catalog for the tests that run after this one.
    ASSERT_TRUE(catalog.load("", "en").has_value());
}

TEST(DailySummary, RanksAndPrecipitation) {
    using C = WeatherCondition;
    struct Row {
        C condition;
        int rank;
        bool precipitating;
    };
    const std::vector<Row> rows{
        {C::clear, 1, false},        {C::mostlyClear, 2, false}, {C::partlyCloudy, 3, false},
        {C::mostlyCloudy, 4, false}, {C::cloudy, 5, false},      {C::fog, 6, false},
        {C::drizzle, 7, true},       {C::lightRain, 8, true},    {C::rain, 10, true},
        {C::heavyRain, 11, true},    {C::showers, 9, true},      {C::freezingRain, 11, true},
        {C::sleet, 10, true},        {C::lightSnow, 8, true},    {C::snow, 10, true},
        {C::heavySnow, 11, true},    {C::snowShowers, 9, true},  {C::thunderstorm, 13, true},
        {C::hail, 12, true},         {C::unknown, 0, false},
    };
    // Asserting the count ties the table to every condition, so a new condition fails here until
    // it gets a row.
    ASSERT_EQ(rows.size(), allWeatherConditions.size());
    for (const Row& row : rows) {
        EXPECT_EQ(rank(row.condition), row.rank) << toString(row.condition);
        EXPECT_EQ(isPrecipitating(row.condition), row.precipitating) << toString(row.condition);
    }
}

// The middle hour is the start plus half the length, taken in Madrid time, rounded down and
// wrapped past midnight. So 10 + 3 gives 13, 5 + 0.5 gives 5, 23 + 1.5 gives 0 (night), and 0 + 12
// gives 12.
TEST(DailySummary, MiddleHoursInTheDayCalendar) {
    SystemTimeZones zones;
    DayCalendar madrid(*zones.zoneOrUTC("Europe/Madrid"));
    const Date localMidnight = Date(sys_days{2024y / June / 20} + 22h);  // 2024-06-21 00:00 at UTC+2
    struct Case {
        hours start;
        int length;
        int middle;
        Part part;
    };
    for (const Case& c : {Case{10h, 6, 13, Part::afternoon}, Case{5h, 1, 5, Part::night},
                          Case{23h, 3, 0, Part::night}, Case{0h, 24, 12, Part::afternoon}}) {
        const ForecastStep step{localMidnight + c.start, c.length, WeatherCondition::clear};
        EXPECT_EQ(middleHour(step, madrid), c.middle) << c.start.count();
        EXPECT_EQ(partOfHour(middleHour(step, madrid)), c.part) << c.start.count();
    }
}

}  // namespace daily_summary_tests
}  // namespace varnel
