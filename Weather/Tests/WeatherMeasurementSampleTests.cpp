/*
 * Checks the built-in sample, which builds a fixed Madrid weather report from a given instant. It
 * covers the first forecast step, current conditions and daily values at 10:30 local time; how
 * conditions change with the hour of day; and the report's shape on several dates, including the
 * two days of clock change in 2024. The madrid helper turns a local date and time into an instant,
 * and every test passes that instant to Sample::report. The sample store, location and settings
 * are checked against one another.
 */
#include "Weather/WeatherMeasurementSample.h"

#include <gtest/gtest.h>

#include <chrono>
#include "Foundation/SystemTimeZones.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {
namespace weather_measurement_sample_tests {

using namespace std::chrono_literals;
namespace Sample = WeatherMeasurementSample;

/// The instant of a local time in Madrid.
Date madrid(std::chrono::year_month_day day, std::chrono::hours hour, std::chrono::minutes minutes = 0min) {
    // zoneOrUTC falls back to UTC if the Madrid zone cannot be found.
    DayCalendar calendar(*SystemTimeZones::shared().zoneOrUTC("Europe/Madrid"));
    // Noon UTC lies on the same local day; its day start plus the local hours (no clock change by day).
    const Date start = calendar.startOfDay(Date(std::chrono::sys_days(day)) + 12h);
    // The hours are added as elapsed time from local midnight, so on a clock-change day only times
    // before the change match the wall clock; the tests use 01:17 on those days.
    return start + hour + minutes;
}

TEST(WeatherMeasurementSample, HalfPastTenInMadrid) {
    const Date now = madrid(std::chrono::March / 7 / 2026, 10h, 30min);
    const WeatherReport report = Sample::report(now);
    const ForecastStep& first = report.steps.front();
    // Steps start on whole hours, so at 10:30 the first step began at 10:00.
    EXPECT_EQ(first.start, now - 30min);
    EXPECT_EQ(first.condition, WeatherCondition::partlyCloudy);
    // Computed values are compared with a tolerance suited to their precision, while values taken
    // straight from tables, such as wind direction and cloud cover, are compared exactly.
    EXPECT_NEAR(*first.precipitationProbability, 0.025, 1e-12);
    EXPECT_EQ(*first.precipitationAmount, 0);
    EXPECT_NEAR(*first.temperature, 13.55, 0.005);
    EXPECT_NEAR(*first.windSpeed, 6.00, 0.005);
    EXPECT_NEAR(*first.windGust, 11.39, 0.005);
    EXPECT_EQ(*first.windDirection, 260);
    EXPECT_EQ(*first.cloudCover, 0.45);
    EXPECT_NEAR(*first.uvIndex, 1.04, 0.005);
    EXPECT_NEAR(*first.humidity, 0.611, 0.0005);
    EXPECT_NEAR(*report.current.apparentTemperature, 12.85, 0.005);
    EXPECT_NEAR(*report.current.dewPoint, 6.05, 0.005);
    EXPECT_TRUE(report.current.isDaylight);
    EXPECT_EQ(report.fetchedAt, now);
    // The report counts as valid for 900 s, fifteen minutes after it was fetched.
    EXPECT_EQ(report.validUntil, now + 900s);
    EXPECT_EQ(report.provider, WeatherProviderID::openMeteo);

    // Highs and lows repeat every three days; tomorrow and offset 5 bring 6.4 mm, offset 3 none.
    const double highs[]{18, 17, 16, 18, 17, 16, 18};
    // Highs cycle 18, 17, 16, and each low is its high minus 12.
    ASSERT_EQ(report.daily.size(), 7u);
    for (std::size_t j = 0; j < 7; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(report.daily[j].high, highs[j], 1e-9);
        EXPECT_NEAR(report.daily[j].low, highs[j] - 12, 1e-9);
        EXPECT_EQ(*report.daily[j].windDirection, 272);
        EXPECT_TRUE(report.daily[j].summaryIsGenerated);
        EXPECT_FALSE(report.daily[j].summary.empty());
    }
    // Tomorrow is the showers day, with 6.4 mm at a probability of 0.6.
    EXPECT_EQ(report.daily[1].condition, WeatherCondition::showers);
    EXPECT_NEAR(*report.daily[1].precipitationAmount, 6.4, 1e-9);
    EXPECT_EQ(*report.daily[1].precipitationProbability, 0.6);
    EXPECT_NEAR(*report.daily[5].precipitationAmount, 6.4, 1e-9);
    EXPECT_EQ(*report.daily[3].precipitationAmount, 0);
    EXPECT_EQ(*report.daily[3].precipitationProbability, 0);
}

TEST(WeatherMeasurementSample, HoursOfTheDay) {
    const std::chrono::year_month_day day = std::chrono::March / 7 / 2026;
    // 07:00: clear, no sun; 19:00 on a dry day: clear; 20:00 night; 08:00 day without UV.
    const WeatherReport seven = Sample::report(madrid(day, 7h));
    EXPECT_EQ(seven.steps.front().condition, WeatherCondition::mostlyClear);
    EXPECT_EQ(*seven.steps.front().uvIndex, 0);
    EXPECT_EQ(*seven.steps.front().cloudCover, 0.2);
    // The hour of day alone decides the condition, so 19:00 on this dry day is mostly clear.
    EXPECT_EQ(Sample::report(madrid(day, 19h)).steps.front().condition, WeatherCondition::mostlyClear);
    EXPECT_FALSE(Sample::report(madrid(day, 20h)).current.isDaylight);
    const WeatherReport eight = Sample::report(madrid(day, 8h));
    EXPECT_TRUE(eight.current.isDaylight);
    EXPECT_EQ(*eight.current.uvIndex, 0);
}

// 168 steps is seven days of hours, next to 24 hourly entries and 7 days.
TEST(WeatherMeasurementSample, ShapeOnAnyDay) {
    for (const std::chrono::year_month_day day :
         {std::chrono::March / 7 / 2026, std::chrono::March / 31 / 2024, std::chrono::October / 27 / 2024}) {
        const Date now = madrid(day, 1h, 17min);
        const WeatherReport report = Sample::report(now);
        EXPECT_EQ(report.steps.size(), 168u);
        EXPECT_EQ(report.hourly.size(), 24u);
        EXPECT_EQ(report.daily.size(), 7u);
        // Two calls with the same instant give equal reports, so the sample depends only on its
        // input.
        EXPECT_EQ(report, Sample::report(now));
    }
    EXPECT_EQ(Sample::location().shortLabel, "MAD");
    EXPECT_TRUE(Sample::location().detail.starts_with("Madrid, "));
    EXPECT_EQ(Sample::location().id.text(), "6E1C5B2A-0000-4000-8000-0000000000AA");
    // The sample store is fixed, holds a state for the sample location and uses the sample
    // settings.
    const auto store = Sample::store(madrid(std::chrono::March / 7 / 2026, 10h));
    EXPECT_TRUE(store->isFixed());
    EXPECT_TRUE(store->states().contains(Sample::location().id));
    EXPECT_EQ(store->settings(), Sample::settings());
}

}  // namespace weather_measurement_sample_tests
}  // namespace varnel
