#include "Weather/WeatherReportQueries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>
#include "Foundation/SystemTimeZones.h"

namespace varnel {
namespace weather_report_queries_tests {

using namespace std::chrono;
using F = WeatherReport::Freshness;

const icu::TimeZone& madrid() {
    static const auto zone = SystemTimeZones::shared().zone("Europe/Madrid");
    return *zone;
}

// 2024-06-21 00:00 in Madrid (UTC+2).
const Date midnight = Date(sys_days{2024y / June / 20}) + 22h;

Date at(int hours, int minutes = 0) {
    return midnight + std::chrono::hours(hours) + std::chrono::minutes(minutes);
}

HourlyForecast hour(Date time, double temperature) {
    HourlyForecast entry;
    entry.time = time;
    entry.temperature = temperature;
    entry.humidity = 0.5;
    entry.windSpeed = 3;
    entry.cloudCover = 0.25;
    return entry;
}

DailyForecast day(Date date, double high, double low) {
    DailyForecast entry;
    entry.date = date;
    entry.high = high;
    entry.low = low;
    return entry;
}

/// A report fetched at `fetched` whose current conditions are timed there too.
WeatherReport report(Date fetched, double current) {
    WeatherReport result;
    result.fetchedAt = fetched;
    result.validUntil = fetched + 1h;
    result.current.time = fetched;
    result.current.temperature = current;
    result.current.humidity = 0.8;
    result.current.dewPoint = 5;
    result.current.apparentTemperature = 12;
    result.current.pressure = 1013;
    result.current.visibility = 20000;
    return result;
}

TEST(WeatherReportQueries, FreshnessAndCurrentConditions) {
    WeatherReport r = report(at(6), 10);
    r.hourly = {hour(at(10), 14), hour(at(11), 15)};
    const std::tuple<Date, F> ages[] = {
        {at(6) - 1s, F::fresh}, {at(9) - 1s, F::fresh}, {at(9), F::old},
        {at(30) - 1s, F::old},  {at(30), F::expired},   {at(40), F::expired},
    };
    for (const auto& [when, expected] : ages)
        EXPECT_EQ(freshness(r, when), expected);

    // Fresh (also with a negative age): the stored current, whatever its time.
    EXPECT_EQ(currentNow(r, at(5)), r.current);
    EXPECT_EQ(currentNow(r, at(9) - 1s), r.current);
    // Old: the hour containing `at`; none outside every hour.
    EXPECT_EQ(currentNow(r, at(9)), std::nullopt);
    const auto atTen = currentNow(r, at(10));
    ASSERT_TRUE(atTen);
    EXPECT_EQ(atTen->time, at(10));
    EXPECT_EQ(atTen->temperature, 14);
    EXPECT_EQ(currentNow(r, at(11))->temperature, 15);  // the end of one hour is the next one
    EXPECT_EQ(currentNow(r, at(12)), std::nullopt);
    EXPECT_FALSE(atTen->humidity || atTen->dewPoint || atTen->apparentTemperature);
    EXPECT_FALSE(atTen->apparentTemperatureIsComputed);
    EXPECT_EQ(atTen->pressure, 1013);
    EXPECT_EQ(atTen->visibility, 20000);
    EXPECT_EQ(atTen->windSpeed, 3);
    EXPECT_EQ(atTen->cloudCover, 0.25);
    // Expired: none, even inside an hour.
    r.hourly.push_back(hour(at(30), 9));
    EXPECT_EQ(currentNow(r, at(30)), std::nullopt);
    EXPECT_EQ(conditionsNow(r, at(10)), (ConditionsNow{14, WeatherCondition::unknown, false}));
    EXPECT_EQ(conditionsNow(r, at(30)), std::nullopt);
}

TEST(WeatherReportQueries, HoursAndDays) {
    WeatherReport r = report(at(6), 10);
    r.hourly = {hour(at(10), 14), hour(at(11), 15), hour(at(12), 16)};
    const std::tuple<Date, std::size_t> starts[] = {
        {at(0), 0}, {at(10, 59), 0}, {at(11), 1}, {at(12, 59), 2}, {at(13), 3},
    };
    for (const auto& [from, first] : starts) {
        const auto kept = hoursFrom(r, from);
        EXPECT_EQ(kept.size(), 3 - first);
        if (!kept.empty()) {
            EXPECT_EQ(kept.front().time, r.hourly[first].time);
        }
    }

    r.daily = {day(at(48), 3, 1), day(at(-24), 1, 0), day(at(0), 2, 1), day(at(24), 4, 2)};
    const auto dates = [](const std::vector<DailyForecast>& list) {
        std::vector<Date> result;
        for (const auto& entry : list)
            result.push_back(entry.date);
        return result;
    };
    EXPECT_EQ(dates(daysFrom(r, at(23, 59), madrid())), (std::vector<Date>{at(0), at(24), at(48)}));
    EXPECT_EQ(dates(daysFrom(r, at(24), madrid())), (std::vector<Date>{at(24), at(48)}));
    EXPECT_EQ(today(r, at(23, 59), madrid())->date, at(0));
    EXPECT_EQ(today(r, at(72), madrid()), std::nullopt);
}

TEST(WeatherReportQueries, RestOfDay) {
    DailyForecast d = day(at(0), 20, 10);
    EXPECT_FALSE(isRestOfDay(d, madrid()));
    d.coveredFrom = at(12);
    EXPECT_FALSE(isRestOfDay(d, madrid()));  // exactly 12 hours before the next midnight
    d.coveredFrom = at(12) + 1s;
    EXPECT_TRUE(isRestOfDay(d, madrid()));

    // 2024-10-27 has 25 hours in Madrid: the 12 hours count back from the real next midnight.
    const Date longDay = Date(sys_days{2024y / October / 26}) + 22h;
    const Date nextMidnight = Date(sys_days{2024y / October / 27}) + 23h;
    DailyForecast autumn = day(longDay, 15, 8);
    autumn.coveredFrom = nextMidnight - 12h;
    EXPECT_FALSE(isRestOfDay(autumn, madrid()));
    autumn.coveredFrom = longDay + 12h;  // 13 hours before the next midnight
    EXPECT_FALSE(isRestOfDay(autumn, madrid()));
    autumn.coveredFrom = nextMidnight - 12h + 1s;
    EXPECT_TRUE(isRestOfDay(autumn, madrid()));
}

/// N fetched at 15:25 local with current conditions at 15:20, forecast 14/9, current 16 °C.
WeatherReport afternoonReport() {
    WeatherReport n = report(at(15, 25), 16);
    n.current.time = at(15, 20);
    n.daily = {day(at(0), 14, 9), day(at(24), 18, 10)};
    return n;
}

TEST(WeatherReportQueries, MergeWithoutPreviousReport) {
    const WeatherReport n = afternoonReport();
    const WeatherReport merged = withWholeDayExtremes(n, nullptr, madrid(), at(15, 25));
    const DailyForecast& d = merged.daily[0];
    EXPECT_EQ(d.high, 16);
    EXPECT_EQ(d.low, 9);
    EXPECT_EQ(d.pastHigh, 16);
    EXPECT_EQ(d.pastLow, 16);
    EXPECT_EQ(d.coveredFrom, at(15, 20));
    EXPECT_EQ(merged.daily[1], n.daily[1]);  // only today changes
    EXPECT_EQ(merged.current, n.current);

    // No day for today: unchanged, whatever the previous report holds.
    WeatherReport later = n;
    later.daily.erase(later.daily.begin());
    later.daily[0].pastHigh = 30;
    later.daily[0].coveredFrom = at(30);
    EXPECT_EQ(withWholeDayExtremes(later, &n, madrid(), at(15, 25)), later);

    // Nothing finite at all: unchanged.
    WeatherReport empty = n;
    empty.current.time = at(-30);
    empty.daily[0].high = empty.daily[0].low = std::numeric_limits<double>::quiet_NaN();
    const WeatherReport same = withWholeDayExtremes(empty, nullptr, madrid(), at(15, 25));
    EXPECT_TRUE(std::isnan(same.daily[0].high));
    EXPECT_FALSE(same.daily[0].coveredFrom);
}

TEST(WeatherReportQueries, MergeCarriesTheMorningForward) {
    // P from this morning: its day for today already merged, hours from 06:00.
    WeatherReport p = report(at(6, 10), 8);
    p.daily = {day(at(0), 15, 7)};
    p.daily[0].pastHigh = 9;
    p.daily[0].pastLow = 6;
    p.daily[0].coveredFrom = at(5);
    p.hourly = {hour(at(6), 8), hour(at(7), 4), hour(at(14), 22), hour(at(14, 26), 30)};
    const Date now = at(15, 25);
    const DailyForecast d = withWholeDayExtremes(afternoonReport(), &p, madrid(), now).daily[0];
    // Seen: N's 16, P's past 9 and 6, P's ended hours 8, 4 and 22 (14:00 ends at 15:00), P's current
    // 8. The 14:26 hour has not ended at 15:25, so its 30 does not count.
    EXPECT_EQ(d.high, 22);
    EXPECT_EQ(d.low, 4);
    EXPECT_EQ(d.pastHigh, 22);
    EXPECT_EQ(d.pastLow, 4);
    EXPECT_EQ(d.coveredFrom, at(5));

    // An hour ending exactly at now counts; one ending a second later does not.
    p.hourly = {hour(now - 1h, 40), hour(now - 1h + 1s, -20)};
    p.daily[0].pastHigh.reset();
    p.daily[0].pastLow.reset();
    const DailyForecast edge = withWholeDayExtremes(afternoonReport(), &p, madrid(), now).daily[0];
    EXPECT_EQ(edge.pastHigh, 40);
    EXPECT_EQ(edge.pastLow, 8);

    // Coverage starting exactly one hour after the day's start leaves coveredFrom absent; a second
    // later it stays.
    for (const auto& [start, covered] :
         {std::pair{at(1), std::optional<Date>{}}, std::pair{at(1) + 1s, std::optional<Date>{at(1) + 1s}}}) {
        WeatherReport previous = p;
        previous.hourly.clear();
        previous.daily[0].coveredFrom = start;
        EXPECT_EQ(withWholeDayExtremes(afternoonReport(), &previous, madrid(), now).daily[0].coveredFrom,
                  covered);
    }
}

TEST(WeatherReportQueries, MergeTakesTheStartOfTodayOnlyFromAReportOfToday) {
    const Date now = at(15, 25);
    const auto previousFetchedAt = [](Date fetched) {
        WeatherReport p = report(fetched, 12);
        // Its day for today, unmerged (no coveredFrom), and hours of its own day only.
        p.daily = {day(fetched, 13, 5), day(at(0), 17, 8)};
        p.hourly = {hour(fetched, 12)};
        return p;
    };
    // Fetched two days earlier (the machine slept): nothing seen covers today's morning.
    const WeatherReport old = previousFetchedAt(at(-48, 30));
    const DailyForecast stale = withWholeDayExtremes(afternoonReport(), &old, madrid(), now).daily[0];
    EXPECT_EQ(stale.coveredFrom, at(15, 20));
    EXPECT_EQ(stale.high, 16);  // the new day's 14 widened by its current; P's forecast is no sighting
    EXPECT_EQ(stale.pastHigh, 16);

    // Fetched today at 00:30, its day for today went through the merge as today: covered from midnight.
    WeatherReport early = previousFetchedAt(at(0, 30));
    early.daily.erase(early.daily.begin());
    EXPECT_EQ(withWholeDayExtremes(afternoonReport(), &early, madrid(), now).daily[0].coveredFrom,
              std::nullopt);
    // The same with nothing of P timed today but its fetch: the day's date alone gives the start.
    early.current.time = at(-1, 30);
    early.hourly.clear();
    const DailyForecast whole = withWholeDayExtremes(afternoonReport(), &early, madrid(), now).daily[0];
    EXPECT_EQ(whole.coveredFrom, std::nullopt);
    EXPECT_EQ(whole.pastLow, 16);
}

}  // namespace weather_report_queries_tests
}  // namespace varnel
