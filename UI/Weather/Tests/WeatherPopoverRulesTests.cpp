// The rules of the weather dropdown without a display: which cards stand, what the header, the hourly
// strip, the day rows, the placeholder and the footer say.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>
#include "Foundation/LocaleSource.h"
#include "Foundation/SystemTimeZones.h"
#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/CardOrdering.h"
#include "UI/Weather/DailyRow.h"
#include "UI/Weather/HourColumn.h"
#include "UI/Weather/WeatherFooterNotes.h"
#include "UI/Weather/WeatherPopoverRules.h"
#include "Weather/WeatherReportQueries.h"

namespace varnel {
namespace weather_popover_rules_tests {

using namespace std::chrono;
using namespace std::chrono_literals;
namespace Rules = WeatherPopoverRules;
namespace Notes = WeatherFooterNotes;

// A UTC instant from its civil date and time, with no zone applied.
Date utc(int y, unsigned m, unsigned d, int h, int min = 0) {
    return Date(sys_days(year(y) / month(m) / day(d))) + hours(h) + minutes(min);
}

// Metric units for the header and day-row values, which print unconverted.
const WeatherUnits metric = WeatherUnits::metric();

class WeatherPopoverRulesTest : public ::testing::Test {
protected:
    // en_GB gives the 24-hour times that the notes and labels below expect.
    void SetUp() override { LocaleSource::current().setLocale("en_GB"); }
    // Drops any loaded test catalog and restores en_US for later tests.
    void TearDown() override {
        (void)TextCatalog::shared().load({}, "en");
        LocaleSource::current().setLocale("en_US");
    }
};

// A report fetched at `fetchedAt` whose own conditions are 20.4 °C with a west wind, and whose 30
// hours from the hour of `fetchedAt` are 15 °C.
WeatherReport report(Date fetchedAt) {
    WeatherReport r;
    r.fetchedAt = fetchedAt;
    // Valid for one hour after the fetch.
    r.validUntil = fetchedAt + 1h;
    r.current.time = fetchedAt;
    r.current.temperature = 20.4;
    r.current.apparentTemperature = 19.0;
    r.current.windSpeed = 3;
    r.current.windDirection = 270;
    // The hourly list starts at the whole hour containing the fetch: a fetch at 12:05 gives hours
    // from 12:00.
    const Date first = floor<hours>(fetchedAt);
    for (int i = 0; i < 30; ++i) {
        HourlyForecast hour;
        hour.time = first + hours(i);
        hour.temperature = 15;
        r.hourly.push_back(hour);
    }
    return r;
}

TEST_F(WeatherPopoverRulesTest, AForecastIsUsableBelowADayOfAgeAndTheHeaderFollowsItsAge) {
    const Date fetched = utc(2026, 6, 1, 9);
    const WeatherReport r = report(fetched);
    struct Case {
        Duration age;
        bool usable;
        bool reportsOwn;  // the header shows the report's own conditions (20.4)
        bool note;        // "Forecast for this hour"
    };
    const Case cases[] = {
        {2h + 59min, true, true, false}, {3h, true, false, true},     {23h + 59min, true, false, true},
        {24h, false, false, false},      {-30min, true, true, false},
    };
    for (const Case& c : cases) {
        const Date now = fetched + c.age;
        // Built afresh each row with no error, so only the age varies.
        const WeatherState state{r, false, std::nullopt};
        EXPECT_EQ(Rules::isUsable(&state, now), c.usable) << c.age.count();
        // Below three hours the report's own 20.4 comes back. From three hours the test sees
        // either no value or another temperature, and from then until a day the hour note stands.
        const std::optional<CurrentConditions> current = currentNow(r, now);
        EXPECT_EQ(current && current->temperature == 20.4, c.reportsOwn) << c.age.count();
        EXPECT_EQ(Rules::showsHourNote(r, current.has_value(), now), c.note) << c.age.count();
    }
    // A null state, or a state with no report even while an error is held, is not usable.
    EXPECT_FALSE(Rules::isUsable(nullptr, fetched));
    const WeatherState empty{std::nullopt, true, WeatherError::offline()};
    EXPECT_FALSE(Rules::isUsable(&empty, fetched));
    // With no state the hero shows an em dash.
    EXPECT_EQ(Rules::heroTemperature(nullptr, metric), "\u2014");
}

TEST_F(WeatherPopoverRulesTest, CardsFollowTheStoredOrderAndLeaveOutEmptyOnes) {
    using IDs = CardOrdering::IDs;
    // The three flags give the cards in the order current, hours, days.
    const IDs all = Rules::presentCards(true, true, true);
    EXPECT_EQ(all, (IDs{"weather.current", "weather.hours", "weather.days"}));
    // Stored IDs come first, and the remaining cards follow in default order.
    EXPECT_EQ(CardOrdering::arrange(all, {"weather.days", "weather.current"}),
              (IDs{"weather.days", "weather.current", "weather.hours"}));
    EXPECT_EQ(CardOrdering::arrange(all, {}), all);
    EXPECT_EQ(Rules::presentCards(true, false, true), (IDs{"weather.current", "weather.days"}));
    EXPECT_EQ(Rules::presentCards(true, true, false), (IDs{"weather.current", "weather.hours"}));
    // With the first flag false no card stands, even when hours and days would.
    EXPECT_TRUE(Rules::presentCards(false, true, true).empty());
    // CardID::all lists every card in the same default order.
    EXPECT_EQ(IDs(Rules::CardID::all.begin(), Rules::CardID::all.end()), all);
}

TEST_F(WeatherPopoverRulesTest, TheStripStartsWithTheHourNotYetEnded) {
    WeatherReport r;
    for (int h : {14, 15, 16}) {
        HourlyForecast hour;
        hour.time = utc(2026, 6, 1, h);
        hour.temperature = h;
        r.hourly.push_back(hour);
    }
    // At 14:30 the 14:00 hour has not ended, so it leads and is marked current.
    const std::vector<HourColumn> at1430 = HourColumn::of(r, "UTC", utc(2026, 6, 1, 14, 30), "en_GB");
    ASSERT_EQ(at1430.size(), 3u);
    EXPECT_EQ(at1430[0].time, utc(2026, 6, 1, 14));
    EXPECT_TRUE(at1430[0].isCurrent);
    EXPECT_FALSE(at1430[1].isCurrent);
    // At exactly 15:00 the 14:00 hour has ended and is dropped.
    const std::vector<HourColumn> at1500 = HourColumn::of(r, "UTC", utc(2026, 6, 1, 15), "en_GB");
    ASSERT_EQ(at1500.size(), 2u);
    EXPECT_EQ(at1500[0].time, utc(2026, 6, 1, 15));
    EXPECT_TRUE(at1500[0].isCurrent);
    // Labels are the place's hours: 14:00 UTC is 16 in Madrid in summer.
    EXPECT_EQ(HourColumn::of(r, "Europe/Madrid", utc(2026, 6, 1, 14, 30), "en_GB")[0].label, "16:00");
    // At 17:00 all three hours have ended, so the strip is empty.
    EXPECT_TRUE(HourColumn::of(r, "UTC", utc(2026, 6, 1, 17), "en_GB").empty());
}

TEST_F(WeatherPopoverRulesTest, ThePrecipitationRowStandsFromOneHourOfTwentyPercent) {
    const auto columns = [](std::vector<std::optional<double>> probabilities) {
        std::vector<HourColumn> result;
        for (const auto& p : probabilities)
            result.push_back(HourColumn{.label = {}, .temperature = {}, .precipitationProbability = p});
        return result;
    };
    // A single column at 0.2 brings the row. 0.19 does not, and missing values count as none.
    EXPECT_TRUE(HourColumn::showsPrecipitation(columns({std::nullopt, 0.2, 0.1})));
    EXPECT_FALSE(HourColumn::showsPrecipitation(columns({std::nullopt, 0.19, 0.1})));
    EXPECT_FALSE(HourColumn::showsPrecipitation({}));
    EXPECT_EQ(precipitationText(0.2), "20\u202F%");
    EXPECT_EQ(precipitationText(0.19), std::nullopt);
    EXPECT_EQ(precipitationText(std::nullopt), std::nullopt);

    // A still picture: the first 6 of 10 hours, and the 8th hour's 0.5 does not bring the row.
    std::vector<std::optional<double>> ten(10);
    ten[7] = 0.5;
    const std::vector<HourColumn> all = columns(ten);
    // With the still flag only the first six columns are shown, and the row is judged on those
    // alone, so the 0.5 at index 7 does not count.
    const std::span<const HourColumn> still = HourColumn::shown(all, true);
    EXPECT_EQ(still.size(), 6u);
    EXPECT_FALSE(HourColumn::showsPrecipitation(still));
    EXPECT_EQ(HourColumn::shown(all, false).size(), 10u);
    EXPECT_TRUE(HourColumn::showsPrecipitation(HourColumn::shown(all, false)));
}

TEST_F(WeatherPopoverRulesTest, HeaderLinesLeaveOutWhatIsMissing) {
    CurrentConditions calm;
    calm.windSpeed = 0.4;
    calm.windDirection = 90;
    // 0.4 is calm, so the wind line has no arrow.
    std::vector<Rules::HeaderLine> lines = Rules::firstColumnLines(&calm, metric);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].label, "Wind");
    EXPECT_EQ(lines[0].arrow, std::nullopt);
    calm.windSpeed = 0.5;
    // At 0.5 the arrow is the direction turned by 180°: 90 gives 270.
    EXPECT_EQ(Rules::firstColumnLines(&calm, metric)[0].arrow, 270.0);
    // Without a direction there is no arrow, whatever the speed.
    calm.windDirection.reset();
    EXPECT_EQ(Rules::firstColumnLines(&calm, metric)[0].arrow, std::nullopt);

    // Only the temperature: no lines, the grid is the picker's row alone.
    CurrentConditions bare;
    EXPECT_TRUE(Rules::firstColumnLines(&bare, metric).empty());
    EXPECT_TRUE(Rules::secondColumnLines(&bare, metric, false).empty());
    // Even with no lines the grid keeps one row.
    EXPECT_EQ(Rules::gridRowCount(0, 0), 1u);
    EXPECT_TRUE(Rules::firstColumnLines(nullptr, metric).empty());

    CurrentConditions full;
    full.windSpeed = 5;
    full.windDirection = 200;
    full.dewPoint = 6.04;
    full.pressure = 1013.2;
    full.apparentTemperature = 12.85;
    full.uvIndex = 2.5;
    full.humidity = 0.611;
    full.visibility = 10000;
    // Traced values: dew point 6.04 → 6.0°, feels like 12.85 → 12.9°, humidity 0.611 → 61 %, and
    // UV 2.5 → 3.
    const auto first = Rules::firstColumnLines(&full, metric);
    // The third argument true gives the "UV (clear sky)" label; false gives "UV index".
    const auto second = Rules::secondColumnLines(&full, metric, true);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 4u);
    // Three and four lines give four rows.
    EXPECT_EQ(Rules::gridRowCount(first.size(), second.size()), 4u);
    EXPECT_EQ(first[1], (Rules::HeaderLine{"Dew point", "6.0°", std::nullopt}));
    EXPECT_EQ(first[2].label, "Pressure");
    EXPECT_EQ(second[0], (Rules::HeaderLine{"Feels like", "12.9°", std::nullopt}));
    EXPECT_EQ(second[1], (Rules::HeaderLine{"UV (clear sky)", "3", std::nullopt}));
    EXPECT_EQ(second[2], (Rules::HeaderLine{"Humidity", "61\u202F%", std::nullopt}));
    EXPECT_EQ(second[3].label, "Visibility");
    full.uvIndex = 2.4;
    EXPECT_EQ(Rules::secondColumnLines(&full, metric, false)[1],
              (Rules::HeaderLine{"UV index", "2", std::nullopt}));
    // An infinite UV index drops its line, leaving three.
    full.uvIndex = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Rules::secondColumnLines(&full, metric, false).size(), 3u);
}

TEST_F(WeatherPopoverRulesTest, TheStatusAndRefreshNotes) {
    const Date fetched = utc(2026, 6, 1, 12, 5);
    const WeatherReport r = report(fetched);
    struct Case {
        Duration age;
        std::optional<WeatherError> error;
        std::optional<std::string> note;
    };
    const std::string offline = WeatherError::offline().message();
    const std::string cancelled = WeatherError::cancelled().message();
    // From three hours the data time leads, joined to any error by a middle dot. Below that only
    // an offline error shows, while cancelled shows nothing. At 25 hours the day turns to
    // yesterday.
    const Case cases[] = {
        {4h, WeatherError::cancelled(), "Data from today at 12:05 \u00B7 " + cancelled},
        {4h, std::nullopt, "Data from today at 12:05"},
        {3h, WeatherError::offline(), "Data from today at 12:05 \u00B7 " + offline},
        {1h, WeatherError::cancelled(), std::nullopt},
        {1h, std::nullopt, std::nullopt},
        {2h + 59min, WeatherError::offline(), offline},
        {25h, std::nullopt, "Data from yesterday at 12:05"},
    };
    for (const Case& c : cases) {
        const WeatherState state{r, false, c.error};
        EXPECT_EQ(Notes::statusNote(&state, fetched + c.age, "en_GB", "UTC"), c.note) << c.age.count();
    }
    // With no report there is no note, even with an error.
    const WeatherState noReport{std::nullopt, false, WeatherError::offline()};
    EXPECT_EQ(Notes::statusNote(&noReport, fetched, "en_GB", "UTC"), std::nullopt);
    EXPECT_EQ(Notes::statusNote(nullptr, fetched, "en_GB", "UTC"), std::nullopt);

    const struct {
        ManualRefreshResult result;
        std::optional<std::string> note;
    } refreshes[] = {
        {ManualRefreshResult::alreadyCurrent(utc(2026, 6, 1, 15)),
         "Already up to date: no new data until 15:00"},
        {ManualRefreshResult::serviceAsksToWait(utc(2026, 6, 1, 15, 30)),
         "The service asks to wait until 15:30"},
        {ManualRefreshResult::started(), std::nullopt},
        {ManualRefreshResult::inProgress(), std::nullopt},
        {ManualRefreshResult::unavailable(), std::nullopt},
    };
    // The kind is cast to int so a failing row can be told apart.
    for (const auto& c : refreshes)
        EXPECT_EQ(Notes::refreshNoteText(c.result, "en_GB", "UTC"), c.note)
            << static_cast<int>(c.result.kind);
    // The time is the machine's: 15:00 UTC is 17:00 in Madrid in summer.
    EXPECT_EQ(Notes::refreshNoteText(ManualRefreshResult::alreadyCurrent(utc(2026, 6, 1, 15)), "en_GB",
                                     "Europe/Madrid"),
              "Already up to date: no new data until 17:00");

    // Refresh can't ask without a contact or with the refused one: it isn't offered then.
    const struct {
        std::optional<WeatherError> error;
        bool asks;
    } refreshable[] = {
        {std::nullopt, true},
        {WeatherError::offline(), true},
        {WeatherError::rejected(404), true},
        {WeatherError::noServiceContact(), false},
        {WeatherError::identificationRefused(), false},
    };
    // A missing contact and a refused identification forbid asking, while a 404 rejection or
    // offline still allows it.
    for (const auto& c : refreshable) {
        WeatherState failed;
        failed.error = c.error;
        EXPECT_EQ(Notes::refreshCanAsk(&failed), c.asks) << (c.error ? toString(c.error->kind) : "none");
    }
    // A null state does not forbid asking.
    EXPECT_TRUE(Notes::refreshCanAsk(nullptr));

    // Present parts are joined by a middle dot; with neither part there is no line.
    EXPECT_EQ(Notes::notesLine("a", "b"), "a \u00B7 b");
    EXPECT_EQ(Notes::notesLine(std::nullopt, "b"), "b");
    EXPECT_EQ(Notes::notesLine("a", std::nullopt), "a");
    EXPECT_EQ(Notes::notesLine(std::nullopt, std::nullopt), std::nullopt);
    const WeatherState state{r, false, std::nullopt};
    // The update time is the fetch time, 12:05 in UTC.
    EXPECT_EQ(Notes::updateLine(&state, "en_GB", "UTC"), "Updated at 12:05");
    EXPECT_EQ(Notes::updateLine(&noReport, "en_GB", "UTC"), std::nullopt);
}

TEST_F(WeatherPopoverRulesTest, ThePlaceholderSaysWhyThereIsNoForecast) {
    using Content = WeatherPlaceholderContent;
    const Date now = utc(2026, 6, 1, 12);
    const std::string waiting = "Getting the weather\u2026";
    const std::string old =
        "The latest data is more than 24 hours old. Varnel will ask again as soon as it can.";
    // One hour old versus 25 hours, either side of the 24-hour limit.
    const WeatherReport fresh = report(now - 1h);
    const WeatherReport stale = report(now - 25h);
    const struct {
        std::optional<WeatherState> state;
        Content content;
    } cases[] = {
        {std::nullopt, {"cloud.sun", waiting, Content::Style::waiting}},
        {WeatherState{std::nullopt, true, std::nullopt}, {"cloud.sun", waiting, Content::Style::waiting}},
        {WeatherState{std::nullopt, false, WeatherError::offline()},
         {"exclamationmark.icloud", WeatherError::offline().message(), Content::Style::error}},
        {WeatherState{std::nullopt, true, WeatherError::offline()},
         {"exclamationmark.icloud", WeatherError::offline().message(), Content::Style::error}},
        {WeatherState{stale, false, std::nullopt}, {"exclamationmark.icloud", old, Content::Style::old}},
        {WeatherState{stale, false, WeatherError::timedOut()},
         {"exclamationmark.icloud", old, Content::Style::old}},
        {WeatherState{fresh, false, std::nullopt}, {"cloud.sun", waiting, Content::Style::waiting}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Content::of(c.state ? &*c.state : nullptr, now), c.content) << c.content.text;
    // A 25-hour-old report still has its footer lines.
    const WeatherState staleState{stale, false, std::nullopt};
    // The footer keeps working on a report too old for the forecast: 11:00 on the previous day.
    EXPECT_EQ(Notes::statusNote(&staleState, now, "en_GB", "UTC"), "Data from yesterday at 11:00");
    EXPECT_EQ(Notes::updateLine(&staleState, "en_GB", "UTC"), "Updated at 11:00");
}

TEST_F(WeatherPopoverRulesTest, DayRowsTakeTheirDaysInThePlacesZone) {
    // 23:30 on the 5th in New York is the 6th in UTC: the 5th is highlighted, whatever the machine.
    const auto zone = SystemTimeZones::shared().zoneOrUTC("America/New_York");
    const Date fifth = utc(2027, 1, 5, 5);  // 00:00 on the 5th in New York
    const Date sixth = utc(2027, 1, 6, 5);
    const Date highlighted = utc(2027, 1, 6, 4, 30);
    // 04:30 UTC on the 6th is 23:30 on the 5th in New York, so the 5th is highlighted.
    EXPECT_TRUE(DailyRow::isHighlightedDay(highlighted, fifth, *zone));
    EXPECT_FALSE(DailyRow::isHighlightedDay(highlighted, sixth, *zone));
    EXPECT_FALSE(DailyRow::isHighlightedDay(std::nullopt, fifth, *zone));

    std::vector<DailyForecast> days(2);
    days[0].date = fifth;
    days[0].high = 3.4;
    days[0].low = -0.4;
    days[0].precipitationProbability = 0.19;
    days[1].date = sixth;
    days[1].high = 5;
    days[1].low = 1;
    days[1].precipitationProbability = 0.2;
    days[1].summary = "Rain in the evening.";
    const std::vector<DailyRow> rows =
        DailyRow::of(days, "America/New_York", metric, utc(2027, 1, 5, 12), highlighted, "en_GB");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].anchor, "weather.day.2027-01-05");
    EXPECT_EQ(rows[1].anchor, "weather.day.2027-01-06");
    EXPECT_TRUE(rows[0].isHighlighted);
    EXPECT_FALSE(rows[1].isHighlighted);
    EXPECT_EQ(rows[0].dayName, "Today");
    EXPECT_EQ(rows[1].dayName, "Tomorrow");
    // 0.19 is below the 0.2 threshold, so no precipitation text is shown.
    EXPECT_EQ(rows[0].precipitation, std::nullopt);
    EXPECT_EQ(rows[1].precipitation, "20\u202F%");
    // -0.4 rounds to zero and loses its sign, and 3.4 prints as 3°.
    EXPECT_EQ(rows[0].low, "0°");
    EXPECT_EQ(rows[0].high, "3°");
    EXPECT_EQ(rows[1].summary, "Rain in the evening.");
    EXPECT_EQ(rows[0].symbol, "thermometer.medium");
}

}  // namespace weather_popover_rules_tests
}  // namespace varnel
