#include "Weather/Texts/DailySummaryDays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>
#include "Weather/Texts/DailySummarySentences.h"
#include "Weather/Texts/Tests/Support/DaySteps.h"

namespace varnel {
namespace daily_summary_days_tests {

using namespace DailySummary;
using namespace std::chrono;
using C = WeatherCondition;
using testing::MadridDay;

/// Steps of one hour from `from` to before `to` (hours after the test day's midnight), each with a
/// temperature, so that every day they touch can be built.
std::vector<ForecastStep> hourly(const MadridDay& d, int from, int to, C condition = C::cloudy,
                                 double temperature = 20) {
    std::vector<ForecastStep> steps;
    for (int hour = from; hour < to; ++hour) {
        steps.push_back(d.step(hour, 1, condition));
        steps.back().temperature = temperature;
    }
    return steps;
}

std::vector<Date> datesOf(const std::vector<DailyForecast>& days) {
    std::vector<Date> dates;
    for (const DailyForecast& day : days)
        dates.push_back(day.date);
    return dates;
}

TEST(DayBuilding, StepsThatHaveEndedAreLeftOut) {
    MadridDay d;
    const std::vector<ForecastStep> steps = hourly(d, 23, 48);  // from 23:00 the evening before today
    const Date now = d.at(24);
    // The step from 23:00 ends exactly now; today is the next day.
    EXPECT_EQ(datesOf(days(steps, *d.zone, now)), std::vector<Date>{d.at(24)});
    // A second earlier it has not ended: today is then its day, kept with one step.
    const auto earlier = days(steps, *d.zone, now - 1s);
    ASSERT_EQ(earlier.size(), 2U);
    EXPECT_EQ(earlier[0].date, d.midnight);
    // One second later still, that step's day is yesterday and is dropped with it.
    std::vector<ForecastStep> late = steps;
    late.front().hours = 2;
    EXPECT_EQ(datesOf(days(late, *d.zone, d.at(24) + 1s)), std::vector<Date>{d.at(24)});
}

TEST(DayBuilding, TodayFromOneStepLaterDaysFromTwelveHours) {
    MadridDay d;
    std::vector<ForecastStep> steps = hourly(d, 23, 24);
    const std::vector<ForecastStep> eleven = hourly(d, 24, 35);
    steps.insert(steps.end(), eleven.begin(), eleven.end());
    EXPECT_EQ(datesOf(days(steps, *d.zone, d.at(23))), std::vector<Date>{d.midnight});
    steps.push_back(hourly(d, 35, 36).front());
    EXPECT_EQ(datesOf(days(steps, *d.zone, d.at(23))), (std::vector<Date>{d.midnight, d.at(24)}));
    // A six-hour step from 21:00 stays whole in the day it starts in: tomorrow's steps from 03:00 are
    // eleven hours and too few.
    std::vector<ForecastStep> spanning = hourly(d, 46, 47);
    spanning.front().start = d.at(21);
    spanning.front().hours = 6;
    const std::vector<ForecastStep> tomorrow = hourly(d, 27, 38);
    spanning.insert(spanning.end(), tomorrow.begin(), tomorrow.end());
    EXPECT_EQ(datesOf(days(spanning, *d.zone, d.at(20))), std::vector<Date>{d.midnight});
}

TEST(DayBuilding, ASkippedDayDoesNotCountForThePreviousHigh) {
    MadridDay d;
    std::vector<ForecastStep> steps = hourly(d, 0, 24, C::clear, 20);
    for (int hour = 24; hour < 48; ++hour)
        steps.push_back(d.step(hour, 1, C::clear));  // no temperature at all
    const std::vector<ForecastStep> third = hourly(d, 48, 72, C::clear, 26);
    steps.insert(steps.end(), third.begin(), third.end());
    const auto built = days(steps, *d.zone, d.midnight);
    ASSERT_EQ(datesOf(built), (std::vector<Date>{d.midnight, d.at(48)}));
    EXPECT_EQ(built[0].summary, "Clear.");
    EXPECT_EQ(built[1].summary, "Clear. Noticeably warmer.");
    EXPECT_TRUE(built[1].summaryIsGenerated);
}

TEST(DayBuilding, AnyOrderSevenDaysAtMostAndLocalDaysAcrossAClockChange) {
    MadridDay d;
    // Nine days from 21 June; the steps shuffled.
    std::vector<ForecastStep> steps = hourly(d, 0, 9 * 24);
    const auto sorted = days(steps, *d.zone, d.midnight);
    std::ranges::shuffle(steps, std::mt19937(7));
    EXPECT_EQ(days(steps, *d.zone, d.midnight), sorted);
    EXPECT_EQ(sorted.size(), mostDays);
    EXPECT_EQ(sorted.back().date, d.at(6 * 24));

    // Madrid's clock goes forward on 31 March 2024 (a day of 23 hours) and back on 27 October (25).
    for (const auto& [midnightUTC, length] : {std::pair{sys_days{2024y / March / 30} + 23h, 23},
                                              std::pair{sys_days{2024y / October / 26} + 22h, 25}}) {
        const Date start = Date(midnightUTC);
        std::vector<ForecastStep> around;
        for (int hour = -24; hour < 48; ++hour)
            around.push_back(ForecastStep{.start = start + hours(hour), .hours = 1, .temperature = 10});
        const auto built = days(around, *d.zone, start - hours(24));
        ASSERT_EQ(built.size(), 3U);
        EXPECT_EQ(built[1].date, start);
        EXPECT_EQ(built[2].date, start + hours(length));
    }
}

TEST(DayBuilding, PartsOfTheDayAsTheCalendarTellsThem) {
    // Days around Madrid's clock changes and in summer, with steps whose weather turns every few hours
    // (so that a middle hour taken wrongly changes a summary): each day's condition and summary are
    // those of its own steps judged by the calendar.
    MadridDay d;
    constexpr std::array<WeatherCondition, 6> turns{C::fog, C::rain, C::clear, C::snow, C::cloudy, C::hail};
    for (const Date first :
         {Date(sys_days{2024y / March / 29}), Date(sys_days{2024y / October / 25}), d.midnight}) {
        std::vector<ForecastStep> steps;
        for (int i = 0; i < 96; ++i) {
            const int length = i % 5 == 4 ? 6 : 1;
            ForecastStep step{.start = first + hours(i),
                              .hours = length,
                              .condition = turns[static_cast<std::size_t>(i / 2 % 6)],
                              .temperature = 10.0 + i % 13,
                              .windSpeed = i % 7 * 2.5,
                              .windGust = i % 11 * 2.0};
            step.precipitationProbability = i % 3 * 0.3;
            steps.push_back(step);
        }
        const auto built = days(steps, *d.zone, first);
        ASSERT_GE(built.size(), 3U);
        std::optional<double> previousHigh;
        for (const DailyForecast& day : built) {
            std::vector<ForecastStep> own;
            for (const ForecastStep& step : steps) {
                if (d.calendar.startOfDay(step.start) == day.date) own.push_back(step);
            }
            EXPECT_EQ(day.condition, condition(own, d.calendar));
            EXPECT_EQ(day.summary, phrase(day, own, d.calendar, previousHigh));
            previousHigh = day.high;
        }
    }
}

TEST(DayBuilding, TheFiguresOfADay) {
    MadridDay d;
    std::vector<ForecastStep> steps{
        ForecastStep{.start = d.at(6),
                     .hours = 6,
                     .condition = C::rain,
                     .temperature = 14,
                     .temperatureMin = 11,
                     .precipitationProbability = 0.4,
                     .precipitationAmount = 3,
                     .windSpeed = 4,
                     .windDirection = 80,
                     .uvIndex = 1},
        ForecastStep{.start = d.at(12),
                     .hours = 6,
                     .condition = C::cloudy,
                     .temperature = 18,
                     .temperatureMax = 21,
                     .precipitationAmount = 0.5,
                     .windSpeed = 6,
                     .windGust = 12,
                     .windDirection = 100,
                     .uvIndex = 4},
        ForecastStep{.start = d.at(18), .hours = 6, .condition = C::clear, .windDirection = 270},
    };
    const auto built = day(d.midnight, steps, d.calendar);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->date, d.midnight);
    EXPECT_EQ(built->condition, C::rain);  // six wet daytime hours
    EXPECT_EQ(built->high, 21);
    EXPECT_EQ(built->low, 11);
    EXPECT_EQ(built->precipitationProbability, 0.4);
    EXPECT_EQ(built->precipitationAmount, 3.5);
    EXPECT_EQ(built->windSpeedMax, 6);
    EXPECT_EQ(built->windGustMax, 12);
    EXPECT_EQ(built->uvIndexMax, 4);
    // The evening's direction has no speed and counts for nothing: 4 m/s from 80° and 6 m/s from
    // 100° add up to 10 × sin 80° east and 2 × cos 80° south, atan2(9.848, −0.347) = 92.02°.
    ASSERT_TRUE(built->windDirection.has_value());
    EXPECT_NEAR(*built->windDirection, 92.02, 0.01);
    EXPECT_EQ(built->summary, "");
    EXPECT_TRUE(built->summaryIsGenerated);
    EXPECT_FALSE(built->coveredFrom || built->pastHigh || built->pastLow);

    // Speeds without directions give none; figures no step has are absent.
    for (ForecastStep& step : steps) {
        step.windDirection.reset();
        step.precipitationProbability.reset();
        step.uvIndex.reset();
    }
    const auto bare = day(d.midnight, steps, d.calendar);
    EXPECT_FALSE(bare->windDirection || bare->precipitationProbability || bare->uvIndexMax);
    // Only maxima and minima still make a day; nothing at all does not.
    EXPECT_TRUE(day(d.midnight,
                    std::vector{ForecastStep{.temperatureMax = 3}, ForecastStep{.temperatureMin = 1}},
                    d.calendar)
                    .has_value());
    EXPECT_FALSE(day(d.midnight, std::vector{ForecastStep{.temperatureMax = 3}}, d.calendar).has_value());
}

TEST(DayBuilding, TheConditionOfADay) {
    MadridDay d;
    auto run = [&](std::vector<std::tuple<int, int, C>> parts) {
        std::vector<ForecastStep> steps;
        for (const auto& [from, count, condition] : parts) {
            for (int hour = from; hour < from + count; ++hour)
                steps.push_back(d.step(hour, 1, condition));
        }
        return steps;
    };
    struct Case {
        std::vector<ForecastStep> steps;
        C condition;
    };
    const std::vector<Case> cases{
        {run({{8, 3, C::rain}, {11, 9, C::cloudy}}), C::rain},
        {run({{8, 1, C::rain}, {9, 11, C::cloudy}}), C::cloudy},
        // Night rain does not count while there are daytime steps.
        {run({{0, 6, C::rain}, {8, 12, C::cloudy}}), C::cloudy},
        {run({{8, 2, C::drizzle}, {10, 2, C::rain}, {12, 8, C::cloudy}}), C::rain},
        {run({{8, 4, C::cloudy}, {12, 4, C::partlyCloudy}}), C::cloudy},
        {run({{8, 4, C::partlyCloudy}, {12, 4, C::cloudy}}), C::cloudy},
        {run({{8, 2, C::rain}, {10, 2, C::snow}}), C::rain},
        {run({{8, 2, C::snow}, {10, 2, C::rain}}), C::snow},
        // No middle hour from 8 to 19: all the steps are judged.
        {run({{0, 2, C::rain}, {20, 1, C::clear}}), C::rain},
        {run({{0, 1, C::rain}, {20, 2, C::clear}}), C::clear},
        {run({{8, 3, C::unknown}, {11, 1, C::fog}}), C::fog},
        {run({{8, 3, C::unknown}}), C::unknown},
        {{}, C::unknown},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(condition(cases[i].steps, d.calendar), cases[i].condition) << i;
    EXPECT_EQ(dominantCondition(run({{8, 3, C::unknown}})), std::nullopt);
    EXPECT_EQ(dominantCondition(run({{8, 3, C::unknown}, {0, 1, C::hail}})), C::hail);
}

}  // namespace daily_summary_days_tests
}  // namespace varnel
