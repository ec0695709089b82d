/*
 * Checks WeatherDayPanelModel::make, which takes a place, a report, a day, units, `now` and a
 * locale and builds the panel for that day. The panel holds hour columns or a note when there are
 * none, the day interval in the place's zone, and rows for sun, twilight, golden hours and moon,
 * plus a daylight line. Helpers build reports of uniform steps or hours and stamp the report with
 * the place's ID before each make. The fixture switches the locale to en_GB for each test and back
 * to en_US afterwards. Static helpers are tested on their own, and the last test compares computed
 * times with a JSON file of reference ephemerides.
 */
#include "UI/Weather/WeatherDayPanelModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include "Foundation/LocaleSource.h"
#include "Foundation/TextCatalog.h"
#include "UI/Weather/VNWeather.h"
#include "UI/Weather/WeatherFormat.h"
#include "Weather/Astronomy/MoonPhase.h"
#include "Weather/WeatherMeasurementSample.h"

namespace varnel {
namespace weather_day_panel_model_tests {

using namespace std::chrono;
using std::chrono::year;
using Model = WeatherDayPanelModel;

// Builds an instant from UTC calendar fields; the hour and minute default to zero, which gives
// midnight UTC.
Date utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
    return Date(sys_days(year(y) / month(m) / day(d))) + hours(h) + minutes(min);
}

// The zone is passed through as written, so a test can give an unknown one. The region is empty
// and the optional fields are absent.
WeatherLocation place(const char* name, double latitude, double longitude, const char* zone) {
    return WeatherLocation(UUID::random(), name, "", std::nullopt, latitude, longitude, std::nullopt, zone,
                           WeatherLocation::Origin::city);
}

// Madrid's summer day starts at 22:00 UTC the day before, Kolkata has a half-hour offset, and
// Tromsø has midnight sun and polar night.
const WeatherLocation madrid = place("Madrid", 40.42, -3.7, "Europe/Madrid");
const WeatherLocation kolkata = place("Kolkata", 22.57, 88.36, "Asia/Kolkata");
const WeatherLocation tromso = place("Tromsø", 69.65, 18.96, "Europe/Oslo");

// `count` steps of `hours` from `start`, 10 °C, half the sky covered.
std::vector<ForecastStep> steps(Date start, int count, int hours = 1) {
    // All steps are identical (partly cloudy, 10 °C), so only their start and length vary.
    std::vector<ForecastStep> result;
    for (int i = 0; i < count; ++i)
        result.push_back({.start = start + i * std::chrono::hours(hours),
                          .hours = hours,
                          .condition = WeatherCondition::partlyCloudy,
                          .temperature = 10,
                          .cloudCover = 0.5});
    return result;
}

// Hours are clear at 20 °C, unlike the steps' partly cloudy 10 °C. That lets a case tell from the
// first column's condition which source the columns came from.
std::vector<HourlyForecast> hourly(Date start, int count) {
    std::vector<HourlyForecast> result;
    for (int i = 0; i < count; ++i)
        result.push_back({.time = start + hours(i), .condition = WeatherCondition::clear, .temperature = 20});
    return result;
}

// Setting the report's locationID to the place's own ID ties the report to that place. Units are
// always metric, the locale en_GB, and static rendering off.
Model make(const WeatherLocation& location, WeatherReport report, Date day, Date now) {
    report.locationID = location.id;
    return Model::make({.location = location,
                        .report = std::move(report),
                        .day = day,
                        .units = WeatherUnits::metric(),
                        .now = now,
                        .locale = "en_GB",
                        .staticRendering = false});
}

class DayPanelTest : public ::testing::Test {
protected:
    // Setting en_GB gives 24-hour labels such as "00:00" and the day-month subtitles expected
    // below.
    void SetUp() override { LocaleSource::current().setLocale("en_GB"); }
    void TearDown() override { LocaleSource::current().setLocale("en_US"); }
};

TEST_F(DayPanelTest, StepsAndNotesTable) {
    const Date june10 = utc(2024, 6, 10, 12);
    // Four reports: steps and hours from Madrid's midnight over two days; hours only; and hours or
    // steps alone that start at the following local midnight, so none falls on the day.
    WeatherReport both;
    both.steps = steps(utc(2024, 6, 9, 22), 48);
    both.hourly = hourly(utc(2024, 6, 9, 22), 48);
    WeatherReport hoursOnly;
    hoursOnly.hourly = hourly(utc(2024, 6, 9, 22), 48);
    WeatherReport hoursElsewhere;
    hoursElsewhere.hourly = hourly(utc(2024, 6, 11, 22), 24);
    WeatherReport stepsElsewhere;
    stepsElsewhere.steps = steps(utc(2024, 6, 11, 22), 24);
    struct Case {
        const char* name;
        WeatherReport report;
        std::size_t columns;
        std::optional<std::string> note;
        std::optional<WeatherCondition> condition;
    };
    const std::vector<Case> cases{
        {"steps preferred to hours", both, 24, std::nullopt, WeatherCondition::partlyCloudy},
        {"hours when there are no steps", hoursOnly, 24, std::nullopt, WeatherCondition::clear},
        {"hours that do not reach the day", hoursElsewhere, 0,
         "This day’s hours will come with the next request. When the app starts, only the next 24 hours are "
         "kept.",
         std::nullopt},
        {"steps, none on the day", stepsElsewhere, 0,
         "MET Norway doesn’t give an hourly forecast for this day.", std::nullopt},
    };
    // Each case is made for midday UTC on the day, with `now` equal to it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Model model = make(madrid, c.report, june10, june10);
        EXPECT_EQ(model.columns.size(), c.columns);
        EXPECT_EQ(model.noHoursNote, c.note);
        if (c.condition) {
            EXPECT_EQ(model.columns.front().condition, *c.condition);
        }
        // Madrid's day, in its zone: from 22:00 UTC the day before.
        ASSERT_TRUE(model.dayInterval);
        EXPECT_EQ(model.dayInterval->start, utc(2024, 6, 9, 22));
        if (!model.columns.empty()) {
            EXPECT_EQ(model.columns.front().label, "00:00");
        }
        // The sun, moon, twilight and hours are there with or without hours.
        EXPECT_NE(model.sunEvents[0].time, "—");
        EXPECT_NE(model.goldenHours[1].range, "—");
    }
    // Hours become steps without their maximum.
    WeatherReport warm = hoursOnly;
    const Model fromHours = make(madrid, warm, june10, june10);
    EXPECT_EQ(fromHours.steps.front().hours, 1);
    EXPECT_EQ(fromHours.steps.front().temperature, 20);
    EXPECT_FALSE(fromHours.steps.front().temperatureMax);
}

TEST_F(DayPanelTest, SixHourColumnsAreJudgedAtTheirMiddle) {
    // Six-hour steps from Madrid's midnight: 04:00–10:00 UTC is night at its start and day three hours
    // in (sunrise 04:44 UTC on 10 June).
    WeatherReport report;
    // Four six-hour steps cover the whole Madrid day, starting at 00:00, 06:00, 12:00 and 18:00
    // local time.
    report.steps = steps(utc(2024, 6, 9, 22), 4, 6);
    const Model model = make(madrid, report, utc(2024, 6, 10, 12), utc(2024, 6, 10, 12));
    ASSERT_EQ(model.columns.size(), 4u);
    // A column's time is its step's start, 04:00 UTC, labelled 06:00 local. Daylight, however, is
    // judged at 07:00 UTC, the step's middle, which is after sunrise.
    EXPECT_EQ(model.columns[1].time, utc(2024, 6, 10, 4));
    EXPECT_EQ(model.columns[1].label, "06:00");
    EXPECT_TRUE(model.columns[1].isDaylight);
    EXPECT_FALSE(model.columns[0].isDaylight);
    EXPECT_TRUE(model.columns[2].isDaylight);
    // The same start as a one-hour step is night.
    const std::vector<HourColumn> hour = Model::hourColumns(steps(utc(2024, 6, 10, 4), 1), madrid,
                                                            "Europe/Madrid", "en_GB", utc(2024, 6, 10, 12));
    EXPECT_FALSE(hour[0].isDaylight);
    // Exactly −0.833° is night.
    EXPECT_FALSE(Model::isDaylight(-0.833));
    EXPECT_TRUE(Model::isDaylight(-0.8329));
}

TEST_F(DayPanelTest, TheCurrentColumnTable) {
    struct Case {
        const char* name;
        const WeatherLocation& location;
        std::vector<ForecastStep> steps;
        Date day;
        Date now;
        std::optional<Date> current;
    };
    // Madrid at 10:20 UTC marks the step that starts at 10:00 UTC. The "another day" case has
    // steps only on the next day, so no column is marked.
    const std::vector<Case> cases{
        {"Madrid at 12:20", madrid, steps(utc(2024, 6, 9, 22), 24), utc(2024, 6, 10, 12),
         utc(2024, 6, 10, 10, 20), utc(2024, 6, 10, 10)},
        // 09:40 in Kolkata: the step that starts at 09:30 local (04:00 UTC) holds now.
        {"Kolkata at 09:40", kolkata, steps(utc(2024, 6, 9, 18), 24), utc(2024, 6, 10, 6),
         utc(2024, 6, 10, 4, 10), utc(2024, 6, 10, 4)},
        {"another day", madrid, steps(utc(2024, 6, 10, 22), 24), utc(2024, 6, 11, 12),
         utc(2024, 6, 10, 10, 20), std::nullopt},
        // A 3-hour step from 09:00 UTC covers now but began earlier: not marked.
        {"a long step that began earlier", madrid, steps(utc(2024, 6, 9, 21), 8, 3), utc(2024, 6, 10, 12),
         utc(2024, 6, 10, 10, 20), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeatherReport report;
        report.steps = c.steps;
        const Model model = make(c.location, report, c.day, c.now);
        std::vector<Date> current;
        // The current times of all columns are collected, so the check catches extra marks as well
        // as missing ones.
        for (const HourColumn& column : model.columns)
            if (column.isCurrent) current.push_back(column.time);
        EXPECT_EQ(current, c.current ? std::vector{*c.current} : std::vector<Date>{});
    }
}

TEST_F(DayPanelTest, DaylightLinesTable) {
    // Polar day needs both a full 86400 s and the flag; zero length without the flag is polar
    // night.
    SunDay polarDay{.date = {}, .dayLength = 86400, .polarDay = true};
    SunDay polarNight{.date = {}, .dayLength = 0, .polarDay = false};
    const auto day = [](double seconds) { return SunDay{.date = {}, .dayLength = seconds}; };
    struct Case {
        SunDay today;
        SunDay yesterday;
        const char* line;
    };
    // Length is cut to whole minutes: 43230 s shows 12 h 0 min and 43170 s shows 11 h 59 min. The
    // difference is rounded with 30 s counting as a minute, so 29 s becomes 0 and the comparison
    // is dropped. 300 s shows as 5 min.
    const std::vector<Case> cases{
        {polarDay, polarDay, "The sun doesn’t set all day"},
        {polarNight, polarNight, "The sun doesn’t rise all day"},
        {day(43230), day(43200), "12\u202Fh 0\u202Fmin of daylight · 1\u202Fmin more than yesterday"},
        {day(43170), day(43200), "11\u202Fh 59\u202Fmin of daylight · 1\u202Fmin less than yesterday"},
        {day(43229), day(43200), "12\u202Fh 0\u202Fmin of daylight"},
        {day(50000), day(49700), "13\u202Fh 53\u202Fmin of daylight · 5\u202Fmin more than yesterday"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Model::daylightText(c.today, c.yesterday), c.line);
    // Tromsø: midnight sun and polar night.
    WeatherReport report;
    EXPECT_EQ(make(tromso, report, utc(2024, 6, 21, 12), utc(2024, 6, 21, 12)).daylightLine,
              "The sun doesn’t set all day");
    const Model night = make(tromso, report, utc(2024, 12, 21, 12), utc(2024, 12, 21, 12));
    EXPECT_EQ(night.daylightLine, "The sun doesn’t rise all day");
    // In polar night sunrise and sunset are dashes, but the middle sun row still shows a time.
    EXPECT_EQ(night.sunEvents[0].time, "—");
    EXPECT_EQ(night.sunEvents[2].time, "—");
    EXPECT_NE(night.sunEvents[1].time, "—");  // the sun's highest point below the horizon
}

TEST_F(DayPanelTest, AnUnknownZoneIsGMT) {
    const WeatherLocation nowhere = place("Nowhere", 40.42, -3.7, "Mars/Olympus_Mons");
    WeatherReport report;
    report.steps = steps(utc(2024, 6, 9, 22), 48);
    // With `now` at 10:20 UTC, column 10 (10:00 UTC) is current once the day is counted from UTC
    // midnight.
    const Model model = make(nowhere, report, utc(2024, 6, 10, 12), utc(2024, 6, 10, 10, 20));
    EXPECT_EQ(model.timeZoneID, "UTC");
    EXPECT_EQ(model.dayInterval->start, utc(2024, 6, 10));
    ASSERT_EQ(model.columns.size(), 24u);
    EXPECT_EQ(model.columns.front().time, utc(2024, 6, 10));
    EXPECT_EQ(model.columns.front().label, "00:00");
    EXPECT_TRUE(model.columns[10].isCurrent);
    EXPECT_EQ(model.sunEvents[0].time, WeatherFormat::time(*model.sun.sunrise, "UTC", "en_GB"));
    EXPECT_EQ(model.subtitle, "Nowhere · 10 June");
}

TEST_F(DayPanelTest, AMissingTimeShowsADashInItsCellAlone) {
    SunDay sun{.date = utc(2024, 6, 10),
               .civil = {std::nullopt, utc(2024, 6, 10, 20, 15)},
               .nautical = {utc(2024, 6, 10, 3, 5), std::nullopt},
               .dayLength = 0};
    // Rows come in the order civil, nautical, astronomical. A missing dawn or dusk puts a dash
    // only in its own cell.
    const auto rows = Model::twilightRows(sun, "UTC", "en_GB");
    EXPECT_EQ(rows[0].title, "Civil (−6°)");
    EXPECT_EQ(rows[0].dawn, "—");
    EXPECT_EQ(rows[0].dusk, "20:15");
    EXPECT_EQ(rows[1].dawn, "03:05");
    EXPECT_EQ(rows[1].dusk, "—");
    EXPECT_EQ(rows[2].title, "Astronomical (−18°)");
}

TEST_F(DayPanelTest, GoldenRowsFallToTwoLinesWhenOneDoesNotFit) {
    // icon 12, title 70, when 80, range 90: 280 with four gaps of 6 and the spacer's least 4.
    EXPECT_TRUE(Model::goldenRowFitsOneLine(12, 70, 80, 90, 280));
    EXPECT_FALSE(Model::goldenRowFitsOneLine(12, 70, 80, 90, 279.5));
}

TEST_F(DayPanelTest, TheSampleDay) {
    // 08:30 UTC is 10:30 in Madrid, and the day equals `now`, which gives the title "Today".
    const Date now = utc(2024, 6, 10, 8, 30);
    const WeatherReport report = WeatherMeasurementSample::report(now);
    const Model model = make(WeatherMeasurementSample::location(), report, now, now);
    EXPECT_EQ(model.title, "Today");
    EXPECT_EQ(model.subtitle, "Madrid · 10 June");
    // The sample's steps start at the current hour: 10:00 to 23:00 in Madrid, the first current.
    EXPECT_EQ(model.columns.size(), 14u);
    EXPECT_TRUE(model.columns.front().isCurrent);
    // Exactly one column is current, so no later column is marked as well.
    EXPECT_EQ(std::ranges::count(model.columns, true, &HourColumn::isCurrent), 1);
    EXPECT_EQ(model.chartInputs.steps.size(), 14u);
    // The chart takes the same interval as the panel, so the two cannot disagree about the day.
    EXPECT_EQ(model.chartInputs.day, model.dayInterval);
    EXPECT_EQ(model.goldenNote, "Blue: sun between −6° and −4°. Golden: between −4° and 6°.");
    EXPECT_EQ(model.goldenHours[0].tint, VNWeather::skyText);
    EXPECT_EQ(model.goldenHours[1].tint, VNWeather::goldText);
}

// The minutes of the day of an "HH:MM" text.
int minutesOf(const std::string& text) {
    // Reads two-digit hours at positions 0–1 and minutes at 3–4, so the text must be exactly
    // "HH:MM".
    return std::stoi(text.substr(0, 2)) * 60 + std::stoi(text.substr(3, 2));
}

TEST_F(DayPanelTest, TimesAndMoonAgreeWithPyEphem) {
    std::ifstream file(VARNEL_FIXTURES "/day-panel-ephemeris.json");
    ASSERT_TRUE(file) << "written by Support/day_panel_ephemeris.py";
    const nlohmann::json records = nlohmann::json::parse(file);
    // At least eight records are required, so a truncated file fails instead of passing with fewer
    // checks.
    ASSERT_GE(records.size(), 8u);
    for (const nlohmann::json& record : records) {
        const std::string zone = record["zone"];
        SCOPED_TRACE(record["place"].get<std::string>() + " " + record["day"].get<std::string>());
        const WeatherLocation location = place(record["place"].get<std::string>().c_str(), record["latitude"],
                                               record["longitude"], zone.c_str());
        // The reference gives seconds as a double; they are rounded to whole milliseconds before
        // becoming a Date.
        const Date dayStart = Date(milliseconds(std::llround(record["dayStart"].get<double>() * 1000)));
        // Made at noon of the reference day with an empty report, so only the astronomy is under
        // test.
        const Model model = make(location, WeatherReport{}, dayStart + hours(12), dayStart + hours(12));
        ASSERT_EQ(model.dayInterval->start, dayStart);
        // (shown text, the instant behind it, the reference's key)
        const std::vector<std::tuple<std::string, std::optional<Date>, const char*>> times{
            {model.sunEvents[0].time, model.sun.sunrise, "sunRise"},
            {model.sunEvents[2].time, model.sun.sunset, "sunSet"},
            {model.twilight[0].dawn, model.sun.civil.dawn, "civilRise"},
            {model.twilight[0].dusk, model.sun.civil.dusk, "civilSet"},
            {model.twilight[1].dawn, model.sun.nautical.dawn, "nauticalRise"},
            {model.twilight[1].dusk, model.sun.nautical.dusk, "nauticalSet"},
            {model.twilight[2].dawn, model.sun.astronomical.dawn, "astronomicalRise"},
            {model.twilight[2].dusk, model.sun.astronomical.dusk, "astronomicalSet"},
            {model.moonEvents[0].time, model.moon.moonrise, "moonRise"},
            {model.moonEvents[1].time, model.moon.moonset, "moonSet"},
        };
        for (const auto& [text, instant, key] : times) {
            SCOPED_TRACE(key);
            // A null reference means the event does not happen that day, and the panel must show a
            // dash.
            if (record[key].is_null()) {
                EXPECT_EQ(text, "—");
                continue;
            }
            ASSERT_TRUE(instant);
            const Date reference = Date(milliseconds(std::llround(record[key].get<double>() * 1000)));
            // The computed instant must lie within 120 s of the reference.
            EXPECT_LE(std::abs(duration<double>(*instant - reference).count()), 120);
            const int shown = minutesOf(text);
            const int expected = minutesOf(WeatherFormat::time(reference, zone, "en_GB"));
            // The shown minute must lie within 2 of the reference formatted in the zone, wrapping
            // across midnight: 23:59 against 00:01 is 1438 apart, and 1440 − 1438 = 2.
            const int apart = std::abs(shown - expected);
            EXPECT_LE(std::min(apart, 1440 - apart), 2) << text;
        }
        EXPECT_NEAR(model.moon.illumination, record["moonIllumination"].get<double>(), 0.01);
        const double elongation = record["moonElongation"];
        // Elongations within 1° of a phase boundary are skipped, since a small difference there
        // could change the phase.
        const bool nearBoundary =
            std::ranges::any_of(std::array{10.0, 80.0, 100.0, 170.0, 190.0, 260.0, 280.0, 350.0},
                                [&](double edge) { return std::abs(elongation - edge) < 1; });
        if (!nearBoundary) {
            EXPECT_EQ(model.moon.phase, moonPhase(elongation)) << elongation;
        }
        // The phase title shown must be the English title of the computed phase.
        EXPECT_EQ(model.moonPhase, englishTitle(model.moon.phase));
    }
}

}  // namespace weather_day_panel_model_tests
}  // namespace varnel
