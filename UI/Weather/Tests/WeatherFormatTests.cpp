/*
 * Tests the WeatherFormat helpers. The fixture runs each test in en_US, then afterwards loads an
 * empty English text catalog and restores en_US. Day names, dates, times and ranges are checked in
 * the place's zone and the given locale, with unknown zones read as GMT. Preposition texts switch
 * to a ".one" key when the hour reads as one o'clock in the locale's hour cycle. Temperature,
 * wind, percent and UV texts turn missing or out-of-range input into a dash. Formatters are shown
 * to be cached until the locale changes, and every recorded text key and English default is
 * checked against a fixture table.
 */
#include "UI/Weather/WeatherFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include "Foundation/LocaleSource.h"
#include "Foundation/TextCatalog.h"
#include "UI/Values/DateFormatters.h"

namespace varnel {
namespace weather_format_tests {

namespace WF = WeatherFormat;
using namespace std::chrono;
using std::chrono::year;

// A UTC instant from its civil date and time.
Date utc(int y, unsigned m, unsigned d, int h, int min = 0) {
    // Midnight of the civil date as sys_days, plus hours and minutes, with no zone applied:
    // utc(2026, 3, 11, 9) is 09:00 UTC.
    return Date(sys_days(year(y) / month(m) / day(d))) + hours(h) + minutes(min);
}

// The metric units, under which temperatures print unconverted in Celsius.
const WeatherUnits celsius = WeatherUnits::metric();
// Converting units, so 21 °C prints as 70° (69.8 rounded) and 0.5 m/s wind as 1 mph.
const WeatherUnits fahrenheit{WeatherUnits::Temperature::fahrenheit, WeatherUnits::Speed::milesPerHour,
                              WeatherUnits::Pressure::inchesOfMercury, WeatherUnits::Distance::miles};

class WeatherFormatTest : public ::testing::Test {
protected:
    // Tests that read the process locale instead of taking one as an argument, such as coverage
    // and temperature, start from US formatting.
    void SetUp() override { LocaleSource::current().setLocale("en_US"); }
    // The empty English load drops any test catalog, such as the "xx" one below, and the locale
    // reset undoes setLocale calls made inside a test.
    void TearDown() override {
        (void)TextCatalog::shared().load({}, "en");
        LocaleSource::current().setLocale("en_US");
    }
};

TEST_F(WeatherFormatTest, DayNamesAreTakenInThePlacesZone) {
    // 09:00 UTC on Wednesday 11 March 2026 is 22:00 in Auckland (UTC+13); 12:00 UTC is already
    // 01:00 on Thursday there, while the machine's UTC day is still Wednesday.
    const Date now = utc(2026, 3, 11, 9);
    // 12:00 UTC is Thursday 01:00 in Auckland while now is Wednesday 22:00 there, so the days
    // differ by one.
    EXPECT_EQ(WF::dayName(utc(2026, 3, 11, 12), now, "Pacific/Auckland", "en_US"), "Tomorrow");
    EXPECT_EQ(WF::dayName(utc(2026, 3, 11, 12), now, "UTC", "en_US"), "Today");
    // 10:00 UTC is still Wednesday 23:00 in Auckland, the same day as now.
    EXPECT_EQ(WF::dayName(utc(2026, 3, 11, 10), now, "Pacific/Auckland", "en_US"), "Today");
    // 13 March 12:00 UTC is Saturday 01:00 in Auckland: the weekday, its first letter upper-cased.
    const struct {
        const char* locale;
        const char* expected;
    } weekdays[] = {{"en_US", "Saturday"}, {"en_GB", "Saturday"}, {"de_DE", "Samstag"}, {"fr_FR", "Samedi"}};
    for (const auto& c : weekdays) {
        EXPECT_EQ(WF::dayName(utc(2026, 3, 13, 12), now, "Pacific/Auckland", c.locale), c.expected)
            << c.locale;
    }
    // A zone the system does not know is GMT: Friday.
    EXPECT_EQ(WF::dayName(utc(2026, 3, 13, 12), now, "Mars/Olympus_Mons", "en_US"), "Friday");
}

// Each row checks one instant with four formatters: a long date without the year, the clock time,
// the hourly strip label and a two-hour range.
TEST_F(WeatherFormatTest, DatesAndTimesFollowTheLocaleAndZone) {
    // 17:30 UTC is 13:30 in New York (EDT) and 18:30 in Paris (CET) on 12 March 2026.
    const Date instant = utc(2026, 3, 12, 17, 30);
    const struct {
        const char* locale;
        const char* zone;
        const char* longDate;
        const char* time;
        const char* strip;
        const char* range;
    } cases[] = {
        {"en_US", "America/New_York", "March 12", "1:30\u202FPM", "1\u202FPM",
         "1:30\u2009\u2013\u20093:30\u202FPM"},
        {"en_GB", "Europe/London", "12 March", "17:30", "17:30", "17:30\u201319:30"},
        {"de_DE", "Europe/Berlin", "12. März", "18:30", "18:30", "18:30\u201320:30 Uhr"},
        {"fr_FR", "Europe/Paris", "12 mars", "18:30", "18:30", "18:30\u2009\u2013\u200920:30"},
        // Unknown zones are GMT.
        {"de_DE", "Nowhere/Special", "12. März", "17:30", "17:30", "17:30\u201319:30 Uhr"},
    };
    for (const auto& c : cases) {
        // Tags any failure with the row's locale and zone, since the loop shares one set of
        // assertions.
        SCOPED_TRACE(std::string(c.locale) + " " + c.zone);
        EXPECT_EQ(WF::longDate(instant, c.zone, c.locale), c.longDate);
        EXPECT_EQ(WF::time(instant, c.zone, c.locale), c.time);
        // The strip label drops the minutes only for en_US ("1 PM"); the 24-hour locales keep
        // 17:30 or 18:30.
        EXPECT_EQ(WF::stripTime(instant, c.zone, c.locale), c.strip);
        // en_US writes PM once, after the end, with thin spaces around the en dash. de_DE appends
        // "Uhr". en_GB uses a bare en dash.
        EXPECT_EQ(WF::timeRange(instant, instant + hours(2), c.zone, c.locale), c.range);
    }
}

TEST_F(WeatherFormatTest, OneOClockKeysFollowTheHourCycle) {
    // Each value differs from its key's plain text, so the output shows whether the plain key or
    // the ".one" key was chosen.
    ASSERT_TRUE(TextCatalog::shared()
                    .loadDocument(R"({"time.at %@": "AT %@", "time.at.one %@": "AT-ONE %@",
                                      "time.until %@": "UNTIL %@", "time.until.one %@": "UNTIL-ONE %@",
                                      "time.from %@": "FROM %@", "time.from.one %@": "FROM-ONE %@"})",
                                  "xx")
                    .has_value());
    const Date halfPastOnePM = utc(2026, 3, 12, 12, 30);  // 13:30 in Berlin
    const Date halfPastOneAM = utc(2026, 3, 12, 0, 30);   // 01:30 in Berlin
    const Date halfPastTwoPM = utc(2026, 3, 12, 13, 30);
    const struct {
        Date date;
        WF::TimePreposition preposition;
        const char* locale;
        const char* expected;
    } cases[] = {
        {halfPastOnePM, WF::TimePreposition::at, "en_US", "AT-ONE 1:30\u202FPM"},
        {halfPastOnePM, WF::TimePreposition::until, "en_US", "UNTIL-ONE 1:30\u202FPM"},
        {halfPastOnePM, WF::TimePreposition::from, "en_GB", "FROM 13:30"},
        {halfPastOnePM, WF::TimePreposition::at, "de_DE", "AT 13:30"},
        {halfPastOneAM, WF::TimePreposition::at, "de_DE", "AT-ONE 01:30"},
        {halfPastOneAM, WF::TimePreposition::from, "en_US", "FROM-ONE 1:30\u202FAM"},
        {halfPastTwoPM, WF::TimePreposition::at, "en_US", "AT 2:30\u202FPM"},
    };
    for (const auto& c : cases) {
        // All cases use Berlin. 13:30 is one o'clock on en_US's 12-hour clock but not on the
        // 24-hour clocks of en_GB and de_DE. 01:30 is one o'clock on both.
        EXPECT_EQ(WF::time(c.date, "Europe/Berlin", c.preposition, c.locale), c.expected);
    }
    EXPECT_TRUE(WF::isOneOClock(halfPastOnePM, "Europe/Berlin", "en_US"));
    // fr_FR reads 13:30 on a 24-hour clock.
    EXPECT_FALSE(WF::isOneOClock(halfPastOnePM, "Europe/Berlin", "fr_FR"));
    // The English defaults when the table has no entry.
    ASSERT_TRUE(TextCatalog::shared().load({}, "en").has_value());
    // 13:30 in de_DE is not one o'clock, so the plain "until %@" default applies.
    EXPECT_EQ(WF::time(halfPastOnePM, "Europe/Berlin", WF::TimePreposition::until, "de_DE"), "until 13:30");
}

// coverage takes the time from coveredFrom and formats it in the process locale, not in a locale
// argument.
TEST_F(WeatherFormatTest, CoverageOfADay) {
    // A day in Madrid (CET, UTC+1): 10 March 2026 starts at 23:00 UTC on the 9th.
    DailyForecast day;
    day.date = utc(2026, 3, 9, 23);
    // With no coveredFrom, no note is returned.
    EXPECT_FALSE(WF::coverage(day, "Europe/Madrid"));
    day.coveredFrom = utc(2026, 3, 10, 13);  // 14:00: the last ten hours only
    EXPECT_EQ(WF::coverage(day, "Europe/Madrid"), "rest of the day");
    day.coveredFrom = utc(2026, 3, 10, 7);  // 08:00, in the current locale
    EXPECT_EQ(WF::coverage(day, "Europe/Madrid"), "from 8:00\u202FAM");
    // The .UTF-8 suffix is accepted, and the 24-hour German clock pads the hour to 08:00.
    LocaleSource::current().setLocale("de_DE.UTF-8");
    EXPECT_EQ(WF::coverage(day, "Europe/Madrid"), "from 08:00");
}

TEST_F(WeatherFormatTest, TheDataAgeIsTakenOnTheMachinesCalendar) {
    // Now: Wednesday 11 March 2026, 08:00 in Berlin (07:00 UTC).
    const Date now = utc(2026, 3, 11, 7);
    const struct {
        Date date;
        const char* locale;
        const char* expected;
    } cases[] = {
        {utc(2026, 3, 11, 6, 5), "de_DE", "Data from today at 07:05"},
        // Ten hours ago, but on the previous calendar day.
        {utc(2026, 3, 10, 21), "de_DE", "Data from yesterday at 22:00"},
        {utc(2026, 3, 9, 9), "en_US", "Data from Monday at 10:00\u202FAM"},
        {utc(2026, 3, 9, 9), "fr_FR", "Data from lundi at 10:00"},
    };
    for (const auto& c : cases) {
        // The fourth argument sets the zone for both the calendar and the clock. 21:00 UTC on the
        // 10th is 22:00 Berlin, so it is "yesterday" though only ten hours old. Older days get the
        // locale's weekday, lower-case for fr_FR, inside the English text.
        EXPECT_EQ(WF::dataTime(c.date, now, c.locale, "Europe/Berlin"), c.expected) << c.locale;
    }
    // The machine's own zone, whatever it is, gives today for now itself.
    EXPECT_TRUE(WF::dataTime(now, now, "en_US").starts_with("Data from today at "));
}

TEST_F(WeatherFormatTest, Temperatures) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::optional<double> celsius;
        const WeatherUnits* units;
        int decimals;
        const char* locale;
        const char* expected;
    } cases[] = {
        {std::nullopt, &celsius, 0, "en_US", "—"},
        {nan, &celsius, 0, "en_US", "—"},
        {nan, &celsius, 1, "en_US", "—"},
        {-0.3, &celsius, 0, "en_US", "0°"},
        {-0.04, &celsius, 1, "en_US", "0.0°"},
        {-0.04, &celsius, 1, "de_DE", "0,0°"},
        {21, &fahrenheit, 0, "en_US", "70°"},
        {2e9, &celsius, 0, "en_US", "—"},
        {-3.5, &celsius, 0, "en_US", "-4°"},
        {-12.25, &celsius, 1, "en_US", "-12.3°"},
        {1234.56, &celsius, 1, "en_US", "1,234.6°"},
        {1234.56, &celsius, 2, "de_DE", "1.234,56°"},
        {-40, &fahrenheit, 0, "en_US", "-40°"},
        {1e308, &celsius, 1, "en_US", "—"},
    };
    for (const auto& c : cases) {
        // temperature reads the locale for its separators, so each row sets it first.
        LocaleSource::current().setLocale(c.locale);
        // The rows show that missing, NaN, 2e9 and 1e308 give a dash. Halves round away from zero
        // (-3.5 → -4, -12.25 → -12.3), a value rounding to zero loses its sign (-0.3 → 0°), and
        // thousands are grouped.
        EXPECT_EQ(WF::temperature(c.celsius, *c.units, c.decimals), c.expected)
            << c.celsius.value_or(-999) << " " << c.decimals << " " << c.locale;
    }
    // The template is eights and a minus sign: two digits for Celsius, three for Fahrenheit.
    EXPECT_EQ(WF::temperatureTemplate(celsius), "-88°");
    EXPECT_EQ(WF::temperatureTemplate(fahrenheit), "-188°");
}

TEST_F(WeatherFormatTest, BarTemplates) {
    // The digit count is the largest among the texts, and the minus appears only if a text with
    // that count has one. -3° and 12° give 88°, while 12° and -12° give -88°.
    EXPECT_EQ(WF::barTemplate({"-3°", "12°"}), "88°");
    EXPECT_EQ(WF::barTemplate({"-12°", "8°"}), "-88°");
    EXPECT_EQ(WF::barTemplate({"12°", "-12°"}), "-88°");
    // Texts without digits, or no texts at all, give a dash.
    EXPECT_EQ(WF::barTemplate({"—", "—"}), "—");
    EXPECT_EQ(WF::barTemplate(std::initializer_list<std::string_view>{}), "—");
    const std::vector<std::string> texts{"-1,5°", "102°", "\u0661\u0662°"};  // Arabic-Indic digits count
    EXPECT_EQ(WF::barTemplate(texts), "888°");
    // Any Unicode decimal digit counts, so three Arabic-Indic digits give 3.
    EXPECT_EQ(WF::decimalDigitCount("\u0661\u0662\u0663 km"), 3u);
    EXPECT_EQ(WF::decimalDigitCount("½ Ⅻ"), 0u);  // numbers, but not decimal digits
}

TEST_F(WeatherFormatTest, WindPercentAndUV) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(WF::wind(0.4, 225, celsius), "1\u202Fkm/h");  // calm: no direction
    // Speeds are metres per second: 5 × 3.6 = 18 km/h, and 225° prints as SW.
    EXPECT_EQ(WF::wind(5, 225, celsius), "18\u202Fkm/h SW");
    // 0.5 keeps its direction while 0.4 loses it, so the calm cutoff lies between them.
    EXPECT_EQ(WF::wind(0.5, 0, fahrenheit), "1\u202Fmph N");
    // A NaN or missing direction drops only the compass point.
    EXPECT_EQ(WF::wind(5, nan, celsius), "18\u202Fkm/h");
    EXPECT_EQ(WF::wind(5, std::nullopt, celsius), "18\u202Fkm/h");
    // A missing or NaN speed gives a dash even with a direction.
    EXPECT_EQ(WF::wind(std::nullopt, 90, celsius), "—");
    EXPECT_EQ(WF::wind(nan, 90, celsius), "—");

    // The input is a fraction. Halves round up (0.005 → 1 %), a small negative prints 0 with no
    // sign, and missing, NaN or huge input gives a dash.
    EXPECT_EQ(WF::percent(0.004), "0\u202F%");
    EXPECT_EQ(WF::percent(0.37), "37\u202F%");  // the figure of x itself, never x × 100 again
    EXPECT_EQ(WF::percent(0.005), "1\u202F%");
    EXPECT_EQ(WF::percent(-0.004), "0\u202F%");
    EXPECT_EQ(WF::percent(std::nullopt), "—");
    EXPECT_EQ(WF::percent(nan), "—");
    EXPECT_EQ(WF::percent(1e7), "—");

    // The number is rounded, but the band follows the unrounded index: 10.9 prints 11 yet is "Very
    // high", and 5.99 prints 6 yet stays "Moderate".
    EXPECT_EQ(WF::uv(2.6), "3 · Low");
    EXPECT_EQ(WF::uv(2.4), "2 · Low");
    EXPECT_EQ(WF::uv(10.9), "11 · Very high");
    EXPECT_EQ(WF::uv(11), "11 · Extreme");
    EXPECT_EQ(WF::uv(5.99), "6 · Moderate");
    EXPECT_EQ(WF::uv(std::nullopt), "—");
    EXPECT_EQ(WF::uv(nan), "—");
    EXPECT_EQ(WF::uv(2e9), "—");
}

TEST_F(WeatherFormatTest, FirstLettersAreUpperCasedByTheLocale) {
    // Upper-casing follows the locale. Turkish i gets its dot (İ), ß expands to two letters (SS),
    // and only the first letter changes (éTÉ keeps its tail).
    EXPECT_EQ(WF::capitalizedFirstLetter("", "en_US"), "");
    EXPECT_EQ(WF::capitalizedFirstLetter("samedi", "fr_FR"), "Samedi");
    EXPECT_EQ(WF::capitalizedFirstLetter("istanbul", "tr_TR"), "İstanbul");
    EXPECT_EQ(WF::capitalizedFirstLetter("ßa", "de_DE"), "SSa");
    EXPECT_EQ(WF::capitalizedFirstLetter("éTÉ", "fr_FR"), "ÉTÉ");
}

TEST_F(WeatherFormatTest, FormattersAndCalendarsAreBuiltOnce) {
    const Date instant = utc(2026, 3, 12, 17, 30);
    // Covers each formatter family once: strip time, today and a weekday name, a preposition time,
    // a range and the data age.
    const auto run = [&] {
        (void)WF::stripTime(instant, "Europe/Madrid", "en_US");
        (void)WF::dayName(instant, instant, "Europe/Madrid", "en_US");
        (void)WF::dayName(instant + hours(72), instant, "Europe/Madrid", "en_US");
        (void)WF::time(instant, "Europe/Madrid", WF::TimePreposition::at, "en_US");
        (void)WF::timeRange(instant, instant + hours(1), "Europe/Madrid", "en_US");
        (void)WF::dataTime(instant, instant, "en_US", "Europe/Madrid");
    };
    run();
    // built() counts formatters created so far. A second run must add none.
    const std::uint64_t warm = DateFormatters::built();
    run();
    EXPECT_EQ(DateFormatters::built(), warm);
    // A new locale drops what was kept.
    LocaleSource::current().setLocale("de_DE");
    LocaleSource::current().setLocale("en_US");
    run();
    // Returning to the same locale still rebuilds, so the cache is dropped on every setLocale.
    EXPECT_GT(DateFormatters::built(), warm);
}

// Every English text and key of the weather formatting, against the table copied from the
// interface's text list.
TEST_F(WeatherFormatTest, TextsMatchTheTextTable) {
    // VARNEL_FIXTURES is the fixtures directory. The JSON maps each text key to its English
    // default.
    std::ifstream file(VARNEL_FIXTURES "/weather-format-texts.json");
    ASSERT_TRUE(file);
    const nlohmann::json table = nlohmann::json::parse(file);

    // Every call below only records the texts it uses: today and tomorrow, each preposition at
    // 13:00 (one o'clock in en_US) and at 15:00, a coverage note, and data from today, yesterday
    // and a weekday.
    const Date now = utc(2026, 3, 11, 7);
    (void)WF::dayName(now, now, "UTC", "en_US");
    (void)WF::dayName(now + hours(24), now, "UTC", "en_US");
    for (const Date date : {utc(2026, 3, 11, 13), utc(2026, 3, 11, 15)}) {
        for (auto preposition :
             {WF::TimePreposition::at, WF::TimePreposition::until, WF::TimePreposition::from}) {
            (void)WF::time(date, "UTC", preposition, "en_US");
        }
    }
    DailyForecast day;
    day.date = utc(2026, 3, 11, 0);
    day.coveredFrom = utc(2026, 3, 11, 20);
    (void)WF::coverage(day, "UTC");
    for (const Date date : {now, utc(2026, 3, 10, 9), utc(2026, 3, 8, 9)})
        (void)WF::dataTime(date, now, "en_US", "UTC");

    std::map<std::string, std::string> used;
    // A key recorded more than once keeps its last English default.
    for (const RecordedText& text : TextCatalog::shared().recordedTexts())
        used[text.key] = text.englishDefault;
    // Only table keys are checked, so a recorded key missing from the table does not fail.
    for (const auto& [key, english] : table.items()) {
        ASSERT_TRUE(used.contains(key)) << key;
        EXPECT_EQ(used[key], english.get<std::string>()) << key;
    }
}

}  // namespace weather_format_tests
}  // namespace varnel
