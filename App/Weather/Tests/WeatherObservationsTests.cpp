/*
 * Checks how `weatherObservation` turns a report into a history sample. The temperature is always
 * kept, and humidity is scaled from a fraction to percent. Precipitation comes only from an hourly
 * entry whose hour covers the current time, and the place id is compared in upper case.
 */
#include "App/Weather/WeatherObservations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace varnel {
namespace weather_observations_tests {

using namespace std::chrono_literals;
using V = WeatherObservationVariable;

// A fixed instant, noon on a known day, so each case can place its hours relative to it.
const Date noon = Date(std::chrono::sys_days{std::chrono::March / 7 / 2026}) + 12h;

// An hourly entry that starts at `time`, with an optional precipitation amount.
HourlyForecast hourAt(Date time, std::optional<double> amount) {
    HourlyForecast hour;
    hour.time = time;
    hour.precipitationAmount = amount;
    return hour;
}

TEST(WeatherObservations, FromReports) {
    struct Case {
        const char* name;
        Date time;
        std::optional<double> humidity;
        std::vector<HourlyForecast> hourly;
        std::map<V, double> expected;
    };
    // clang-format off
    const Case cases[]{
        {"only a temperature", noon, std::nullopt, {}, {{V::temperature, 18.4}}},
        {"humidity in percent", noon, 0.5, {}, {{V::temperature, 18.4}, {V::humidity, 50}}},
        {"before the first hour", noon - 1min, std::nullopt, {hourAt(noon, 2)}, {{V::temperature, 18.4}}},
        {"after the last hour ended", noon + 1h, std::nullopt, {hourAt(noon, 2)}, {{V::temperature, 18.4}}},
        {"at the edge of two hours: the next", noon, std::nullopt, {hourAt(noon - 1h, 1), hourAt(noon, 2)},
         {{V::temperature, 18.4}, {V::precipitation, 2}}},
        {"overlapping hours: the first in the list", noon + 30min, std::nullopt,
         {hourAt(noon + 10min, 3), hourAt(noon, 2)}, {{V::temperature, 18.4}, {V::precipitation, 3}}},
        {"an amount of 0 is kept", noon, std::nullopt, {hourAt(noon, 0)}, {{V::temperature, 18.4}, {V::precipitation, 0}}},
        {"a covering hour without an amount", noon, std::nullopt, {hourAt(noon, std::nullopt)}, {{V::temperature, 18.4}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The cases read as half-open hours [start, start + 1h). At noon + 1h the only hour has
        // ended. At noon, the 11:00 hour ends and the 12:00 hour covers it. Where two hours
        // overlap, the one listed first wins.
        SCOPED_TRACE(c.name);
        WeatherReport report;
        report.locationID = *UUID::fromString("6e1c5b2a-0000-4000-8000-0000000000aa");
        report.current.time = c.time;
        report.current.temperature = 18.4;
        report.current.humidity = c.humidity;
        report.hourly = c.hourly;
        const WeatherObservation observation = weatherObservation(report);
        EXPECT_EQ(observation.locationID, "6E1C5B2A-0000-4000-8000-0000000000AA");
        EXPECT_EQ(observation.time, c.time);
        EXPECT_EQ(observation.values, c.expected);
    }

    // Every value present.
    WeatherReport full;
    // Every optional field is filled, so each variable of the map appears once.
    full.current.time = noon;
    full.current.temperature = -3.5;
    full.current.humidity = 0.615;
    full.current.windSpeed = 4.25;
    full.current.windGust = 9.5;
    full.current.pressure = 1013.2;
    full.hourly = {hourAt(noon, 0.4)};
    // Humidity is written as the same product the conversion computes, so the floating-point
    // values compare equal.
    EXPECT_EQ(weatherObservation(full).values, (std::map<V, double>{{V::temperature, -3.5},
                                                                    {V::humidity, 0.615 * 100},
                                                                    {V::wind, 4.25},
                                                                    {V::gust, 9.5},
                                                                    {V::precipitation, 0.4},
                                                                    {V::pressure, 1013.2}}));
}

}  // namespace weather_observations_tests
}  // namespace varnel
