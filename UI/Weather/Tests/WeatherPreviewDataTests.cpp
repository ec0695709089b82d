/*
 * Checks the fixed sample weather data used for previews: a report built for a place at a given
 * instant, the two sample places and the sample settings. Each test calls WeatherPreviewData's
 * static functions and compares fields with literal values, which pins down the report's shape of
 * 72 steps, 24 hourly forecasts and 7 days, and also its temperature curve. Times are asserted as
 * offsets from the shared instant now, so the report is checked as being built relative to the
 * instant it is given.
 */
#include "UI/Weather/WeatherPreviewData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include "Foundation/LocaleSource.h"
#include "UI/Values/DateFormatters.h"

namespace varnel {
namespace weather_preview_data_tests {

using namespace std::chrono_literals;

// 13:40 UTC: 15:40 in Madrid in summer, so the first step starts at 15:00 there.
const Date now = Date(std::chrono::sys_days{std::chrono::June / 10 / 2026}) + 13h + 40min;

TEST(WeatherPreviewDataTests, TheSampleReportHasItsShapeTimesAndCurve) {
    const WeatherReport report = WeatherPreviewData::report(WeatherPreviewData::madrid(), now);
    EXPECT_EQ(report.locationID, WeatherPreviewData::madrid().id);
    EXPECT_EQ(report.provider, WeatherProviderID::metNorway);
    EXPECT_EQ(report.fetchedAt, now - 12min);
    // The fetch and expiry times bracket now, at 12 minutes before and 18 after, so the sample
    // always reads as fresh.
    EXPECT_EQ(report.validUntil, now + 18min);
    ASSERT_EQ(report.steps.size(), 72u);
    ASSERT_EQ(report.hourly.size(), 24u);
    ASSERT_EQ(report.daily.size(), 7u);

    // 13:00 UTC is the whole hour that now (13:40) falls in, and both the first step and the
    // current conditions start there.
    const Date start = Date(std::chrono::sys_days{std::chrono::June / 10 / 2026}) + 13h;
    EXPECT_EQ(report.steps[0].start, start);
    EXPECT_EQ(report.current.time, start);
    EXPECT_NEAR(*report.steps[0].temperature, 19, 1e-9) << "hour 15 is the warmest";
    // Step 12 is twelve hours after 15:00 local time, so 03:00, which is the low point of the
    // curve.
    EXPECT_NEAR(*report.steps[12].temperature, 7, 1e-9) << "hour 3 is the coldest";
    for (int k = 0; k < 72; ++k) {
        SCOPED_TRACE(k);
        const ForecastStep& step = report.steps[static_cast<std::size_t>(k)];
        EXPECT_EQ(step.start, start + std::chrono::hours(k));
        EXPECT_EQ(step.hours, 1);
        const bool showers = k >= 15 && k <= 18;
        EXPECT_EQ(step.condition == WeatherCondition::showers, showers);
        // The probabilities are compared exactly, so the table must hold 0.45 and 0.05 as written.
        EXPECT_EQ(*step.precipitationProbability, showers ? 0.45 : 0.05);
        // A step covers a single hour, so range, amount, gust and UV fields stay empty, while
        // humidity must be present.
        EXPECT_FALSE(step.temperatureMax || step.temperatureMin || step.precipitationAmount ||
                     step.windGust || step.uvIndex);
        ASSERT_TRUE(step.humidity);
    }
    // Steps 15 to 18 are hours 6 to 9 of the next day; hour 5 before them and 10 after are dry.
    EXPECT_EQ(report.steps[14].condition, WeatherCondition::mostlyClear);
    EXPECT_EQ(report.steps[19].condition, WeatherCondition::partlyCloudy);
    for (const HourlyForecast& hour : report.hourly)
        EXPECT_FALSE(hour.humidity || hour.uvIndex || hour.windGust || hour.precipitationAmount);
    EXPECT_TRUE(report.hourly[0].isDaylight);
    // hourly[12] is 03:00 in Madrid, so it falls at night.
    EXPECT_FALSE(report.hourly[12].isDaylight);

    // Days from today's midnight in Madrid, with the table's extremes and generated summaries.
    EXPECT_EQ(report.daily[0].date, Date(std::chrono::sys_days{std::chrono::June / 9 / 2026}) + 22h);
    // 22:00 UTC on the previous day is midnight in Madrid at UTC+2, and day 6 is six days later.
    EXPECT_EQ(report.daily[6].date, Date(std::chrono::sys_days{std::chrono::June / 15 / 2026}) + 22h);
    EXPECT_EQ(report.daily[0].high, 19);
    EXPECT_EQ(report.daily[0].low, 9);
    EXPECT_EQ(report.daily[5].condition, WeatherCondition::rain);
    // Day 3 has no probability at all, which is different from a probability of zero.
    EXPECT_EQ(report.daily[3].precipitationProbability, std::nullopt);
    for (const DailyForecast& day : report.daily) {
        EXPECT_TRUE(day.summaryIsGenerated);
        EXPECT_FALSE(day.summary.empty());
    }
    EXPECT_EQ(report.daily[3].summary, "Clear.");

    // The current temperature is set on its own: 18.4 here, while the first step reads 19.
    EXPECT_EQ(report.current.temperature, 18.4);
    EXPECT_EQ(report.current.condition, WeatherCondition::partlyCloudy);
    EXPECT_TRUE(report.current.isDaylight);
}

TEST(WeatherPreviewDataTests, OnlyBarcelonaHasAVisibility) {
    EXPECT_EQ(WeatherPreviewData::report(WeatherPreviewData::madrid(), now).current.visibility, std::nullopt);
    EXPECT_EQ(WeatherPreviewData::report(WeatherPreviewData::barcelona(), now).current.visibility, 24000);
}

TEST(WeatherPreviewDataTests, TheSamplePlacesAndSettings) {
    const WeatherLocation& madrid = WeatherPreviewData::madrid();
    const WeatherLocation& barcelona = WeatherPreviewData::barcelona();
    EXPECT_EQ(madrid.id.text(), "6E1C5B2A-0000-4000-8000-000000000001");
    EXPECT_EQ(barcelona.id.text(), "6E1C5B2A-0000-4000-8000-000000000002");
    EXPECT_EQ(madrid.shortLabel, "MAD");
    EXPECT_EQ(madrid.altitude(), 670);
    EXPECT_EQ(barcelona.altitude(), 10);
    EXPECT_EQ(barcelona.timeZoneID, "Europe/Madrid");
    // The detail strings follow the locale, so they are compared only when the current locale's
    // name starts with en.
    if (LocaleSource::current().name().starts_with("en")) {
        EXPECT_EQ(madrid.detail, "Madrid, Spain");
        EXPECT_EQ(barcelona.detail, "Catalonia, Spain");
    }
    const WeatherSettings settings = WeatherPreviewData::settings();
    EXPECT_TRUE(settings.isEnabled);
    EXPECT_EQ(settings.locations, (std::vector<WeatherLocation>{madrid, barcelona}));
    // primaryLocation is compared by address, so it must point into the settings' own vector
    // rather than to a copy.
    EXPECT_EQ(settings.primaryLocation(), &settings.locations[0]);
    EXPECT_EQ(settings.intervalMinutes.value(), 60);
    EXPECT_EQ(settings.units, WeatherUnits::metric());
    EXPECT_EQ(settings.barFormat, WeatherBarFormat::iconAndTemperature);
}

}  // namespace weather_preview_data_tests
}  // namespace varnel
