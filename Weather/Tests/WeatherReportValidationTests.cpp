/*
 * Tests `validated(report, now)`, which either refuses a weather report or returns a copy with
 * out-of-range values made absent, implausible list entries dropped, lists kept to a time window,
 * sorted, free of repeats and capped, the validity time shortened and summaries cut. Each test
 * builds a plausible report from `sampleReport`, changes a few fields and checks the result
 * against the fixed `now`. A seeded generator then feeds hundreds of messy reports and checks that
 * the output meets every rule and is unchanged by a second validation. The last test covers the
 * `WeatherNumber` conversions to integers, codes and delays.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "Foundation/TextFolding.h"
#include "Weather/WeatherNumber.h"
#include "Weather/WeatherReport.h"

namespace varnel {
namespace weather_report_validation_tests {

using namespace std::chrono;
using std::chrono::seconds;

// Input that every numeric check in the validator must reject, whether the value is required or
// optional.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Fixed clock passed to every `validated` call, so all windows and bounds in these tests are
// measured from this instant rather than from the system time.
const Date now = Date(sys_days{2024y / June / 21} + 12h);

// The temperature parameter lets a test tell entries apart, for example which of two hours with
// the same time survives.
HourlyForecast hourAt(Date time, double temperature = 20) {
    return HourlyForecast{time, WeatherCondition::clear, true, temperature};
}
// Every optional measure is absent, so a test only sets the fields it probes; high and low are
// plausible by default.
DailyForecast dayAt(Date date, double high = 25, double low = 15) {
    return DailyForecast{date,         WeatherCondition::clear,
                         high,         low,
                         std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt,
                         "Clear.",     true};
}
// `hours` is the step length; tests pass 0, 24 and 25 to probe its accepted range of 1 to 24.
ForecastStep stepAt(Date start, int hours = 1) { return ForecastStep{start, hours, WeatherCondition::rain}; }

// A report that passes validation unchanged: one entry in each list, the day dated 12 hours before
// `now`, and `validUntil` inside the three-hour cap.
WeatherReport sampleReport() {
    WeatherReport report;
    report.locationID = UUID::random();
    report.provider = WeatherProviderID::openMeteo;
    report.fetchedAt = now;
    report.validUntil = now + 1h;
    report.current = CurrentConditions{now, WeatherCondition::clear, true, 20};
    report.hourly = {hourAt(now)};
    report.daily = {dayAt(now - 12h)};
    report.steps = {stepAt(now)};
    return report;
}

// Each case changes one field and says whether the report as a whole survives. The cases show
// inclusive bounds: current temperature from −90 to 60 °C, current time within 48 h either side of
// `now`, and `fetchedAt` at most 300 s ahead, with a week in the past still accepted. Empty lists
// and a bad hourly entry do not refuse the report.
TEST(WeatherReportValidation, RefusesOnlyAnImplausibleCore) {
    struct Case {
        const char* what;
        std::function<void(WeatherReport&)> change;
        bool kept;
    };
    const std::vector<Case> cases{
        {"current 60 °C", [](WeatherReport& r) { r.current.temperature = 60; }, true},
        {"current −90 °C", [](WeatherReport& r) { r.current.temperature = -90; }, true},
        {"current 60.1 °C", [](WeatherReport& r) { r.current.temperature = 60.1; }, false},
        {"current −90.5 °C", [](WeatherReport& r) { r.current.temperature = -90.5; }, false},
        {"current not a number", [](WeatherReport& r) { r.current.temperature = nan; }, false},
        {"current 48 h old", [](WeatherReport& r) { r.current.time = now - 48h; }, true},
        {"current 48 h and 1 s old", [](WeatherReport& r) { r.current.time = now - 48h - 1s; }, false},
        {"current 48 h ahead", [](WeatherReport& r) { r.current.time = now + 48h; }, true},
        {"current 48 h and 1 s ahead", [](WeatherReport& r) { r.current.time = now + 48h + 1s; }, false},
        {"fetched 300 s ahead", [](WeatherReport& r) { r.fetchedAt = now + 300s; }, true},
        {"fetched 301 s ahead", [](WeatherReport& r) { r.fetchedAt = now + 301s; }, false},
        {"fetched a week ago", [](WeatherReport& r) { r.fetchedAt = now - days(7); }, true},
        {"no hours, days or steps",
         [](WeatherReport& r) {
             r.hourly.clear();
             r.daily.clear();
             r.steps.clear();
         },
         true},
        {"an implausible hour only", [](WeatherReport& r) { r.hourly[0].temperature = 61; }, true},
    };
    // A fresh sample per case keeps earlier changes from leaking into later cases.
    for (const Case& c : cases) {
        WeatherReport report = sampleReport();
        c.change(report);
        const auto result = validated(report, now);
        EXPECT_EQ(result.has_value(), c.kept) << c.what;
        // Refused cases have nothing more to check; kept ones must carry the identity and core
        // values through unchanged.
        if (!result) continue;
        EXPECT_EQ(result->locationID, report.locationID);
        EXPECT_EQ(result->provider, report.provider);
        EXPECT_EQ(result->fetchedAt, report.fetchedAt);
        EXPECT_EQ(result->current.temperature, report.current.temperature);
    }
}

// Pairs of given and expected `validUntil`: anything later than `now + 3h` is cut to it. Earlier
// values, including ones already past, are kept as given.
TEST(WeatherReportValidation, ValidityIsCutToThreeHours) {
    for (const auto& [given, kept] : {std::pair{now + 5h, now + 3h}, std::pair{now + 1h, now + 1h},
                                      std::pair{now - 1h, now - 1h}, std::pair{now + 3h, now + 3h}}) {
        WeatherReport report = sampleReport();
        report.validUntil = given;
        EXPECT_EQ(validated(report, now)->validUntil, kept);
    }
}

// Optional values are set at or just past their bounds. The expectations show which bounds are
// inclusive: 1.0 humidity, 360° direction, UV 20, zero cloud cover, 120 gust and 500 mm are kept.
// 1.01, −1°, 20.5, −0.1 wind, 849.9 hPa, −91 °C, 100 001 m, infinity and 500.5 become absent. A
// day's `coveredFrom` three days back is also dropped.
TEST(WeatherReportValidation, ValuesOutsideTheirRangesBecomeAbsent) {
    WeatherReport report = sampleReport();
    CurrentConditions& c = report.current;
    c.humidity = 1.0;
    c.windDirection = 360;
    c.windSpeed = -0.1;
    c.pressure = 849.9;
    c.apparentTemperature = -91;
    c.dewPoint = nan;
    c.uvIndex = 20;
    c.visibility = 100'001;
    c.cloudCover = 0;
    c.windGust = 120;
    c.apparentTemperatureIsComputed = true;
    HourlyForecast& h = report.hourly[0];
    h.humidity = 1.01;
    h.precipitationAmount = 500;
    h.precipitationProbability = -0.01;
    h.uvIndex = 20.5;
    h.windDirection = -1;
    h.windGust = std::numeric_limits<double>::infinity();
    DailyForecast& d = report.daily[0];
    d.precipitationAmount = 500.5;
    d.windSpeedMax = 120;
    d.uvIndexMax = 21;
    d.pastHigh = 61;
    d.pastLow = -90;
    d.coveredFrom = now - days(3);
    ForecastStep& s = report.steps[0];
    s.temperatureMax = 60.01;
    s.temperatureMin = -90;
    s.cloudCover = 1.5;
    s.windSpeed = 0;

    // Only optional fields are out of range here, so the report is never refused and dereferencing
    // the result is sound.
    const WeatherReport result = *validated(report, now);
    const CurrentConditions& rc = result.current;
    EXPECT_EQ(rc.humidity, 1.0);
    EXPECT_EQ(rc.windDirection, 360);
    EXPECT_FALSE(rc.windSpeed);
    EXPECT_FALSE(rc.pressure);
    EXPECT_FALSE(rc.apparentTemperature);
    EXPECT_FALSE(rc.dewPoint);
    EXPECT_EQ(rc.uvIndex, 20);
    EXPECT_FALSE(rc.visibility);
    EXPECT_EQ(rc.cloudCover, 0);
    EXPECT_EQ(rc.windGust, 120);
    // A plain flag with no range survives untouched.
    EXPECT_TRUE(rc.apparentTemperatureIsComputed);
    const HourlyForecast& rh = result.hourly.at(0);
    EXPECT_FALSE(rh.humidity);
    EXPECT_EQ(rh.precipitationAmount, 500);
    EXPECT_FALSE(rh.precipitationProbability);
    EXPECT_FALSE(rh.uvIndex);
    EXPECT_FALSE(rh.windDirection);
    EXPECT_FALSE(rh.windGust);
    const DailyForecast& rd = result.daily.at(0);
    EXPECT_FALSE(rd.precipitationAmount);
    EXPECT_EQ(rd.windSpeedMax, 120);
    EXPECT_FALSE(rd.uvIndexMax);
    EXPECT_FALSE(rd.pastHigh);
    EXPECT_EQ(rd.pastLow, -90);
    EXPECT_FALSE(rd.coveredFrom);
    const ForecastStep& rs = result.steps.at(0);
    EXPECT_FALSE(rs.temperatureMax);
    EXPECT_EQ(rs.temperatureMin, -90);
    EXPECT_FALSE(rs.cloudCover);
    EXPECT_EQ(rs.windSpeed, 0);
}

// The hourly window runs from `now − 48h` to `now + 12 days`, both ends inclusive. So `edge + 1s`
// and `now − 48h − 1s` are dropped, while `edge` and `now − 48h` stay. An hour with 60.5 °C is
// dropped alone, whereas an implausible current temperature refuses the whole report. Steps of 0
// or 25 hours and steps outside the window are dropped.
TEST(WeatherReportValidation, ListsKeepTheirWindowInTimeOrderWithoutRepeats) {
    const Date edge = now + days(12);
    WeatherReport report = sampleReport();
    report.hourly = {hourAt(edge + 1s),      hourAt(edge),         hourAt(now - 48h),
                     hourAt(now - 48h - 1s), hourAt(now + 1h, 11), hourAt(now + 1h, 12),
                     hourAt(now + 2h, 60.5)};
    report.daily = {dayAt(now, 20, 20), dayAt(now + days(1), 20, 21), dayAt(now - days(1), 20, nan),
                    dayAt(now + days(2), 61, 10)};
    report.steps = {stepAt(now, 0),       stepAt(now + 1h, 1),    stepAt(now + 2h, 24),
                    stepAt(now + 3h, 25), stepAt(now - 48h - 1s), stepAt(edge)};
    const WeatherReport result = *validated(report, now);

    std::vector<Date> hours;
    for (const HourlyForecast& h : result.hourly)
        hours.push_back(h.time);
    // Output is sorted ascending even though the input was not.
    EXPECT_EQ(hours, (std::vector<Date>{now - 48h, now + 1h, edge}));
    EXPECT_EQ(result.hourly[1].temperature, 11);  // the first of two equal times stays
    ASSERT_EQ(result.daily.size(), 1U);           // low equal to high stays; above it, or NaN, is dropped
    EXPECT_EQ(result.daily[0].date, now);
    std::vector<int> stepHours;
    for (const ForecastStep& s : result.steps)
        stepHours.push_back(s.hours);
    // After sorting, the surviving steps are those at `now + 1h` (1 h), `now + 2h` (24 h) and
    // `edge` (1 h).
    EXPECT_EQ(stepHours, (std::vector<int>{1, 24, 1}));
}

// Caps are applied after sorting, so the earliest entries survive. Sixty hours from `now − 24h`
// keep 48, ending at `now + 23h`. Twelve days keep 10, ending at `now − 24h + 9 days = now + 8
// days`. 240 steps keep 200, the last at `now − 24h + 199h = now + 175h`.
TEST(WeatherReportValidation, CapsKeepTheEarliest) {
    WeatherReport report = sampleReport();
    report.hourly.clear();
    for (int i = 59; i >= 0; --i)  // sixty hours, latest first
        report.hourly.push_back(hourAt(now - 24h + hours(i)));
    report.daily.clear();
    for (int i = 0; i < 12; ++i)
        report.daily.push_back(dayAt(now - 24h + days(i)));
    report.steps.clear();
    for (int i = 0; i < 240; ++i)
        report.steps.push_back(stepAt(now - 24h + hours(i)));
    const WeatherReport result = *validated(report, now);
    ASSERT_EQ(result.hourly.size(), 48U);
    EXPECT_EQ(result.hourly.front().time, now - 24h);
    EXPECT_EQ(result.hourly.back().time, now + 23h);
    ASSERT_EQ(result.daily.size(), 10U);
    EXPECT_EQ(result.daily.back().date, now + days(8));
    ASSERT_EQ(result.steps.size(), 200U);
    EXPECT_EQ(result.steps.back().start, now + hours(175));
}

TEST(WeatherReportValidation, SummariesAreCutToThreeHundredCharacters) {
    // A base letter followed by a combining mark, which `characterCount` counts as one character.
    const std::string accented = "e\xCC\x81";  // one character of three bytes
    struct Case {
        std::string summary;
        std::size_t characters;
    };
    // 150 repeats of "a" plus the accented letter give exactly 300 characters in 600 bytes, so
    // this summary must come back whole.
    std::string mixed;
    for (int i = 0; i < 150; ++i)
        mixed += "a" + accented;
    for (const Case& c : {Case{std::string(301, 'x'), 300}, Case{std::string(300, 'x'), 300},
                          Case{[&] {
                                   std::string s;
                                   for (int i = 0; i < 301; ++i)
                                       s += accented;
                                   return s;
                               }(),
                               300},
                          Case{mixed, 300}, Case{"Short.", 6}}) {
        WeatherReport report = sampleReport();
        report.daily[0].summary = c.summary;
        const std::string cut = validated(report, now)->daily[0].summary;
        EXPECT_EQ(characterCount(cut), c.characters);
        // The cut text must be a prefix of the original, so nothing such as an ellipsis is
        // appended and no character is split.
        EXPECT_TRUE(c.summary.starts_with(cut));
    }
}

// Reports made from a seed, with values in and out of range, times in and out of the window, lists
// unsorted, with repeats and beyond their caps.
WeatherReport generatedReport(std::mt19937_64& random) {
    // `any` spans far past every checked range. `maybe` leaves a value absent 30% of the time and
    // turns draws above 1150 into NaN. It divides the rest by 100 with probability 0.3, so
    // fraction-sized values such as humidity fall both in and out of their 0–1 range.
    std::uniform_real_distribution<double> any(-200, 1200);
    // From 72 hours before `now` to 400 after, which reaches past both ends of the 48-hour /
    // 12-day window.
    std::uniform_int_distribution<int> hourOffset(-72, 400);
    // Up to 260 steps, beyond the cap of 200; hours and days use a half and a tenth of this count.
    std::uniform_int_distribution<int> count(0, 260);
    std::bernoulli_distribution present(0.7);
    const auto maybe = [&]() -> std::optional<double> {
        if (!present(random)) return std::nullopt;
        const double value = any(random);
        return value > 1150 ? nan : value / (present(random) ? 1 : 100);
    };
    WeatherReport report = sampleReport();
    // The core fields are fixed at plausible values so the report is never refused. Only the
    // optional measures vary.
    report.current = CurrentConditions{now,     WeatherCondition::fog,
                                       false,   10,
                                       maybe(), false,
                                       maybe(), maybe(),
                                       maybe(), maybe(),
                                       maybe(), maybe(),
                                       maybe(), maybe(),
                                       maybe()};
    // `%` keeps the sign in C++, so the validity ranges from 9 hours before to 9 hours after
    // `now`, sometimes beyond the three-hour cap.
    report.validUntil = now + hours(hourOffset(random) % 10);
    report.hourly.clear();
    // Temperature is required, so an absent draw is replaced by 5.0. A NaN or out-of-range draw
    // stays and must make the validator drop the hour.
    for (int i = count(random) / 2; i > 0; --i)
        report.hourly.push_back(HourlyForecast{now + hours(hourOffset(random)), WeatherCondition::rain, true,
                                               *maybe().or_else([] { return std::optional(5.0); }), maybe(),
                                               maybe(), maybe(), maybe(), maybe(), maybe(), maybe(),
                                               maybe()});
    report.daily.clear();
    for (int i = count(random) / 10; i > 0; --i) {
        // Integer division rounds toward zero, so dates are whole multiples of 24 hours from
        // `now`. Repeated dates are therefore common, which exercises duplicate removal.
        DailyForecast day = dayAt(now + hours(24 * (hourOffset(random) / 24)),
                                  *maybe().or_else([] { return std::optional(5.0); }),
                                  *maybe().or_else([] { return std::optional(0.0); }));
        day.uvIndexMax = maybe();
        day.pastHigh = maybe();
        day.coveredFrom = now + hours(hourOffset(random));
        report.daily.push_back(day);
    }
    report.steps.clear();
    for (int i = count(random); i > 0; --i)
        report.steps.push_back(ForecastStep{now + hours(hourOffset(random)), hourOffset(random) % 30,
                                            WeatherCondition::snow, maybe(), maybe(), maybe(), maybe(),
                                            maybe(), maybe(), maybe(), maybe(), maybe(), maybe(), maybe()});
    return report;
}

// A strict less-than between neighbours checks sorting and the absence of repeats at once. The
// loop below checks the same window used by the validator's hourly test.
template <class Element, class TimeOf>
void expectOrderedAndCapped(const std::vector<Element>& list, std::size_t cap, TimeOf timeOf) {
    EXPECT_LE(list.size(), cap);
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_LT(timeOf(list[i - 1]), timeOf(list[i]));
    for (const Element& element : list) {
        EXPECT_GE(timeOf(element), now - 48h);
        EXPECT_LE(timeOf(element), now + days(12));
    }
}

// An absent value passes. A present one must be finite and within the inclusive bounds.
void expectIn(const std::optional<double>& value, double low, double high) {
    if (value) {
        EXPECT_TRUE(std::isfinite(*value));
        EXPECT_GE(*value, low);
        EXPECT_LE(*value, high);
    }
}

// The fixed seed makes every run draw the same 300 reports, so a failure can be reproduced by its
// round number.
TEST(WeatherReportValidation, GeneratedReportsComeOutCleanAndStayAsTheyAre) {
    std::mt19937_64 random(20240621);
    for (int round = 0; round < 300; ++round) {
        const WeatherReport input = generatedReport(random);
        const auto once = validated(input, now);
        ASSERT_TRUE(once.has_value());
        // Validating the output again must change nothing, so each rule has to leave already-valid
        // data exactly as it is.
        EXPECT_EQ(validated(*once, now), once) << round;
        expectOrderedAndCapped(once->hourly, 48, [](const HourlyForecast& h) { return h.time; });
        expectOrderedAndCapped(once->daily, 10, [](const DailyForecast& d) { return d.date; });
        expectOrderedAndCapped(once->steps, 200, [](const ForecastStep& s) { return s.start; });
        EXPECT_LE(once->validUntil, now + 3h);
        const CurrentConditions& c = once->current;
        for (const auto* value : {&c.apparentTemperature, &c.dewPoint})
            expectIn(*value, -90, 60);
        for (const auto* value : {&c.humidity, &c.cloudCover})
            expectIn(*value, 0, 1);
        expectIn(c.pressure, 850, 1100);
        expectIn(c.visibility, 0, 100000);
        for (const HourlyForecast& h : once->hourly) {
            expectIn(h.temperature, -90, 60);
            for (const auto* value : {&h.precipitationProbability, &h.cloudCover, &h.humidity})
                expectIn(*value, 0, 1);
            expectIn(h.windSpeed, 0, 120);
            expectIn(h.windDirection, 0, 360);
        }
        for (const DailyForecast& d : once->daily) {
            // Each day's low is checked against that same day's high, matching the rule that a low
            // above the high drops the day.
            expectIn(d.low, -90, d.high);
            expectIn(d.high, -90, 60);
            expectIn(d.uvIndexMax, 0, 20);
            expectIn(d.pastHigh, -90, 60);
        }
        for (const ForecastStep& s : once->steps) {
            EXPECT_GE(s.hours, 1);
            EXPECT_LE(s.hours, 24);
            for (const auto* value : {&s.temperature, &s.temperatureMax, &s.temperatureMin})
                expectIn(*value, -90, 60);
            expectIn(s.precipitationAmount, 0, 500);
            expectIn(s.uvIndex, 0, 20);
        }
    }
}

// `integer` rounds halves away from zero (2.5 → 3, −2.5 → −3, 3.5 → 4) and gives absent beyond
// ±1e9 or for infinities, NaN and absent input. `code` accepts only exact integers in the same
// range. The last case is the largest double below 0.5, which must round to 0 and not 1.
TEST(WeatherNumber, IntegersCodesAndDelays) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> value;
        std::optional<std::int64_t> integer;
        std::optional<std::int64_t> code;
    };
    for (const Case& c :
         {Case{2.5, 3, std::nullopt}, Case{-2.5, -3, std::nullopt}, Case{3.5, 4, std::nullopt},
          Case{3.0, 3, 3}, Case{-1.0, -1, -1}, Case{1e9, 1'000'000'000, 1'000'000'000},
          Case{-1e9, -1'000'000'000, -1'000'000'000}, Case{1e9 + 1, std::nullopt, std::nullopt},
          Case{infinity, std::nullopt, std::nullopt}, Case{nan, std::nullopt, std::nullopt},
          Case{1e300, std::nullopt, std::nullopt}, Case{std::nullopt, std::nullopt, std::nullopt},
          Case{0.49999999999999994, 0, std::nullopt}}) {
        // `value_or(-7)` only labels the failure message when the input is absent.
        EXPECT_EQ(WeatherNumber::integer(c.value), c.integer) << c.value.value_or(-7);
        EXPECT_EQ(WeatherNumber::code(c.value), c.code) << c.value.value_or(-7);
    }
    struct Delay {
        std::optional<double> value;
        std::optional<double> delay;
    };
    // With an upper bound of 10, `delay` keeps values from 0 to 10 inclusive, fractions included.
    // It gives absent for values above the bound, negative values, NaN and absent input.
    for (const Delay& c : {Delay{10, 10}, Delay{0, 0}, Delay{10.5, std::nullopt}, Delay{-1, std::nullopt},
                           Delay{nan, std::nullopt}, Delay{std::nullopt, std::nullopt}, Delay{2.25, 2.25}}) {
        EXPECT_EQ(WeatherNumber::delay(c.value, 10), c.delay);
    }
}

}  // namespace weather_report_validation_tests
}  // namespace varnel
