/*
 * Tests the VNFormat text and figure functions against expected strings, each in a locale pinned
 * on the shared LocaleSource just before it runs. A table pairs a locale, a closure that calls the
 * formatter, and an expected text whose ␣ markers expand to U+202F. Further tests check the Figure
 * values behind the texts, the bounded conversion to whole numbers, that a locale change rebuilds
 * the cached number styles once, that texts differ by digits, grouping and locale, and that
 * threads formatting during locale changes see one locale's output. Every test changes the
 * process-wide locale, so each sets its own before formatting.
 */
#include "UI/Values/VNFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>
#include "Foundation/LocaleSource.h"

namespace varnel {
namespace vn_format_tests {

namespace F = VNFormat;
using Pressure = WeatherUnits::Pressure;
using Distance = WeatherUnits::Distance;
using Speed = WeatherUnits::Speed;

// Non-finite inputs, as an unreadable reading would give, are expected to format as F::missing
// throughout the table.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Expected texts write U+202F as "␣"; every other character is literal (the plain spaces of
// durations stay U+0020, Swedish grouping is U+00A0 and its minus U+2212).
std::string expand(std::string_view text) {
    // Walks the UTF-8 text byte by byte. The marker is three bytes long, so a match skips three
    // bytes, and any other byte is copied as it is, including bytes of other multi-byte
    // characters.
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, 3) == "␣") {
            out += "\u202F";
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// One row of the table: the locale to set, a closure that runs the formatter under test after that
// locale is set, and the expected text in marker form.
struct TextCase {
    const char* locale;
    std::function<std::string()> format;
    const char* expected;
};

TEST(VNFormat, EveryRuleAndExampleInItsPinnedLocale) {
    // Short aliases that the rate closures capture by value; none means no decimal count was asked
    // for, so the formatter uses its own choice, as the 12'345 byte rows show with "12.3".
    const auto none = std::nullopt;
    const auto bytes = NetworkUnit::bytes;
    const auto bits = NetworkUnit::bits;
    const auto automatic = RateScale::automatic;
    // Worked rows: memory(10'188) is 9.949 KB and keeps one decimal, "9.9", while 10'239 is 9.999
    // KB, rounds to 10 and drops the decimal. storage(950) is 0.95 KB, rounding to "1.0␣KB".
    // rate(1'000, bits) is 8000 bit/s, so "8.0␣kbit/s". percent(12.345) is 1234.5 %, rounded away
    // from zero to 1235. percent(1e7) is 1e9 %, past the largest whole percent shown, 999999999,
    // so missing. rate(9'999'600) at kilo scale rounds to 10000 KB, more than the four digits of
    // "8888␣KB/s", so it moves up to "10␣MB/s".
    const TextCase cases[] = {
        // Constants.
        {"en_US", [] { return std::string(F::missing); }, "—"},
        {"en_US", [] { return std::string(F::percentTemplate); }, "100␣%"},
        {"en_US", [] { return F::measure("12", "GB"); }, "12␣GB"},

        // Sizes in steps of 1024.
        {"en_US", [] { return F::memory(972.7); }, "973␣B"},
        {"en_US", [] { return F::memory(1536); }, "1.5␣KB"},
        {"en_US", [] { return F::memory(10'188); }, "9.9␣KB"},
        {"en_US", [] { return F::memory(10'239); }, "10␣KB"},
        {"en_US", [] { return F::memory(102'348); }, "99.9␣KB"},
        {"en_US", [] { return F::memory(7.96 * 1024 * 1024 * 1024); }, "8.0␣GB"},
        {"en_US", [] { return F::memory(-5); }, "0␣B"},
        {"en_US", [] { return F::memory(nan); }, "—"},
        // Beyond 972.8 TB it stays in TB, grouped by the locale.
        {"en_US", [] { return F::memory(2e15); }, "1,819␣TB"},
        {"de_DE", [] { return F::memory(2e15); }, "1.819␣TB"},
        {"fr_FR", [] { return F::memory(2e15); }, "1␣819␣TB"},
        {"es_ES", [] { return F::memory(2e15); }, "1819␣TB"},

        // Sizes in steps of 1000.
        {"en_US", [] { return F::storage(949); }, "949␣B"},
        {"en_US", [] { return F::storage(950); }, "1.0␣KB"},
        {"en_US", [] { return F::storage(9'950); }, "10␣KB"},
        {"en_US", [] { return F::storage(99'950); }, "100␣KB"},
        {"en_US", [] { return F::storage(123'456'789); }, "123␣MB"},
        {"en_US", [] { return F::storage(512.4e9); }, "512␣GB"},
        {"de_DE", [] { return F::storage(1'536'000); }, "1,5␣MB"},

        // Percentages: halves away from zero, whole numbers never grouped.
        {"en_US", [] { return F::percent(0.5, false); }, "50␣%"},
        {"en_US", [] { return F::percent(0.5, true); }, "50␣%"},
        {"en_US", [] { return F::percent(0.125); }, "13␣%"},
        {"en_US", [] { return F::percent(-0.125); }, "-13␣%"},
        {"en_US", [] { return F::percent(12.345); }, "1235␣%"},
        {"en_US", [] { return F::percent(nan); }, "—"},
        {"en_US", [] { return F::percent(9'999'999.99); }, "999999999␣%"},
        {"en_US", [] { return F::percent(1e7); }, "—"},
        {"en_US", [] { return F::corePercent(0.053); }, "5.3␣%"},
        {"en_US", [] { return F::corePercent(0.0996); }, "10␣%"},
        {"en_US", [] { return F::corePercent(0.456); }, "46␣%"},
        {"de_DE", [] { return F::corePercent(0.053); }, "5,3␣%"},
        {"en_US", [] { return F::corePercent(infinity); }, "—"},
        {"en_US", [] { return F::percentPoints(12.345, 1); }, "12.3␣%"},
        {"en_US", [] { return F::percentPointsSignificant(0.01, 2, "en_US"); }, "0.01␣%"},
        {"en_US", [] { return F::percentPointsSignificant(12.345, 2, "de_DE"); }, "12␣%"},
        {"en_US", [] { return F::percentPointsSignificant(0.01, 2, "fr_FR"); }, "0,01␣%"},
        {"de_DE", [] { return F::percentPointsSignificant(1234.5, 5); }, "1.234,5␣%"},

        // Rates.
        {"en_US", [=] { return F::rate(949, bytes, false, automatic, none); }, "949␣B/s"},
        {"en_US", [=] { return F::rate(950, bytes, false, automatic, none); }, "1.0␣KB/s"},
        {"en_US", [=] { return F::rate(12'345, bytes, false, automatic, none); }, "12.3␣KB/s"},
        {"en_US", [=] { return F::rate(12'345, bytes, true, automatic, none); }, "12␣KB/s"},
        {"en_US", [=] { return F::rate(1'000, bits, false, automatic, none); }, "8.0␣kbit/s"},
        {"en_US", [=] { return F::rate(500, bytes, false, automatic, 2); }, "500␣B/s"},
        {"en_US", [=] { return F::rate(12'300, bytes, false, automatic, 2); }, "12.30␣KB/s"},
        {"en_US", [=] { return F::rate(123'456, bytes, false, automatic, none); }, "123␣KB/s"},
        {"en_US", [=] { return F::rate(5e12, bytes, false, automatic, none); }, "5,000␣GB/s"},
        {"en_US", [=] { return F::rate(-3, bits, false, automatic, none); }, "0␣bit/s"},
        {"en_US", [=] { return F::rate(nan, bytes, false, automatic, none); }, "—"},
        {"en_US", [=] { return F::rate(1e308, bits, false, automatic, none); }, "—"},
        {"en_US", [=] { return F::rate(1e308, bits, false, RateScale::kilo, none); }, "—"},
        {"en_US", [=] { return F::rate(9'999'400, bytes, false, RateScale::kilo, none); }, "9999␣KB/s"},
        {"en_US", [=] { return F::rate(9'999'600, bytes, false, RateScale::kilo, none); }, "10␣MB/s"},
        {"en_US", [=] { return F::rate(500, bytes, false, RateScale::mega, none); }, "0.0␣MB/s"},
        {"en_US", [=] { return F::rate(2e12, bytes, false, RateScale::mega, none); }, "2000␣GB/s"},
        {"de_DE", [=] { return F::rate(1'234'567, bits, false, RateScale::mega, 2); }, "9,88␣Mbit/s"},
        // Decimals outside 0…3 count as none.
        {"en_US", [=] { return F::rate(12'345, bytes, false, automatic, 2'000'000'000); }, "12.3␣KB/s"},
        {"en_US", [=] { return F::rate(12'345, bytes, false, automatic, -1); }, "12.3␣KB/s"},
        {"en_US", [=] { return F::rate(12'345, bytes, false, RateScale::kilo, 1); }, "12.3␣KB/s"},
        {"en_US", [=] { return F::rate(12'345, bytes, false, RateScale::kilo, 400); }, "12␣KB/s"},
        {"en_US", [=] { return F::rateTemplate(bytes, automatic, none); }, "888␣MB/s"},
        {"en_US", [=] { return F::rateTemplate(bytes, RateScale::kilo, none); }, "8888␣KB/s"},
        {"de_DE", [=] { return F::rateTemplate(bits, RateScale::mega, 2); }, "888,88␣Mbit/s"},
        {"en_US", [=] { return F::rateTemplate(bits, RateScale::kilo, 0); }, "8888␣kbit/s"},
        {"en_US", [=] { return F::rateTemplate(bytes, automatic, 2'000'000'000); }, "888␣MB/s"},
        {"en_US", [=] { return F::rateTemplate(bytes, automatic, 4); }, "888␣MB/s"},

        // Frequencies.
        {"en_US", [] { return F::frequency(0, false); }, "—"},
        {"en_US", [] { return F::frequency(999'400'000, false); }, "999␣MHz"},
        {"en_US", [] { return F::frequency(999'600'000, false); }, "1.00␣GHz"},
        {"en_US", [] { return F::frequency(999'600'000, true); }, "1.0␣GHz"},
        {"de_DE", [] { return F::frequency(3.228e9, false); }, "3,23␣GHz"},

        // Power, voltage, current, time.
        {"en_US", [] { return F::watts(12.34, false); }, "12.3␣W"},
        {"en_US", [] { return F::watts(12.5, true); }, "13␣W"},
        {"en_US", [] { return F::watts(nan, true); }, "—"},
        {"en_US", [] { return F::milliwatts(999.4); }, "999␣mW"},
        {"en_US", [] { return F::milliwatts(999.6); }, "1.0␣W"},
        {"en_US", [] { return F::volts(12.25); }, "12.2␣V"},  // ICU rounds half to even
        {"de_DE", [] { return F::amperes(1.5); }, "1,50␣A"},
        {"en_US", [] { return F::milliseconds(3.14159, 2); }, "3.14␣ms"},
        {"en_US", [] { return F::value(1234.5, 1, "lx"); }, "1,234.5␣lx"},
        {"en_US", [] { return F::number(0.25, 1); }, "0.2"},
        {"en_US", [] { return F::number(1234.5, 0); }, "1,234"},
        {"en_US", [] { return F::number(1.5, 5); }, "1.50000"},
        {"en_US", [] { return F::number(1.5, -2); }, "2"},
        {"en_US", [] { return F::number(1.5, 5000); }, "—"},  // beyond ICU's 999 digits

        // Temperatures and fans.
        {"en_US", [] { return F::temperature(36.6, TemperatureUnit::fahrenheit, false); }, "98␣°F"},
        {"en_US", [] { return F::temperature(36.6, TemperatureUnit::celsius, true); }, "37°"},
        {"en_US", [] { return F::temperature(-0.4, TemperatureUnit::celsius, false); }, "0␣°C"},
        {"en_US", [] { return F::temperature(-0.5, TemperatureUnit::celsius, false); }, "-1␣°C"},
        {"en_US", [] { return F::temperature(nan, TemperatureUnit::celsius, false); }, "—"},
        {"en_US", [] { return F::rpm(1234.5, false); }, "1235␣rpm"},
        {"en_US", [] { return F::rpm(1234.5, true); }, "1235"},

        // Durations and clocks.
        {"en_US", [] { return F::duration(0, false, false); }, "0␣min"},
        {"en_US", [] { return F::duration(59.9, false, true); }, "59␣s"},
        {"en_US", [] { return F::duration(120, false, true); }, "2␣min"},
        {"en_US", [] { return F::duration(3600, false, true); }, "1␣h"},
        {"en_US", [] { return F::duration(7500, true, true); }, "2␣h 5␣min"},
        {"en_US", [] { return F::duration(3900, true, false); }, "1:05"},
        {"en_US", [] { return F::duration(3600, false, false); }, "1␣h 0␣min"},
        {"en_US", [] { return F::duration(90'000, false, false); }, "1␣d 1␣h"},
        {"en_US", [] { return F::duration(86'400, false, false); }, "1␣d 0␣h"},
        {"en_US", [] { return F::duration(-1, false, false); }, "—"},
        {"en_US", [] { return F::text(F::figureClock(3659)); }, "1:00"},
        {"en_US", [] { return F::text(F::figureClock(42 * 60 + 59.9)); }, "0:42"},
        {"en_US", [] { return F::text(F::figureClock(27 * 3600)); }, "27:00"},
        {"en_US", [] { return F::text(F::figureClock(-5)); }, "—"},

        // Weather quantities.
        {"en_US", [] { return F::pressure(1013.25, Pressure::hectopascals); }, "1013␣hPa"},
        {"en_US", [] { return F::pressure(1013.25, Pressure::millimetresOfMercury); }, "760␣mmHg"},
        {"de_DE", [] { return F::pressure(1013.25, Pressure::inchesOfMercury); }, "29,92␣inHg"},
        {"en_US", [] { return F::distance(960, Distance::kilometres); }, "1000␣m"},
        {"en_US", [] { return F::distance(5'500, Distance::kilometres); }, "5.5␣km"},
        {"en_US", [] { return F::distance(12'345, Distance::kilometres); }, "12␣km"},
        {"en_US", [] { return F::distance(5'000, Distance::miles); }, "3.1␣mi"},
        {"en_US", [] { return F::distance(50'000, Distance::miles); }, "31␣mi"},
        {"en_US", [] { return F::speed(10, Speed::kilometresPerHour); }, "36␣km/h"},
        {"en_US", [] { return F::speed(10, Speed::metresPerSecond); }, "10␣m/s"},
        {"en_US", [] { return F::speed(10, Speed::milesPerHour); }, "22␣mph"},
        {"en_US", [] { return F::speed(10, Speed::knots); }, "19␣kn"},
        {"en_US", [] { return F::speed(nan, Speed::knots); }, "—"},

        // Garbage hardware readings: no whole number from 1e15 up.
        {"en_US", [] { return F::temperature(3.4e38, TemperatureUnit::celsius, true); }, "—"},
        {"en_US", [] { return F::temperature(-3.4e38, TemperatureUnit::fahrenheit, false); }, "—"},
        {"en_US", [] { return F::rpm(1e15, false); }, "—"},
        {"en_US", [] { return F::rpm(999'999'999'999'999, false); }, "999999999999999␣rpm"},
        {"en_US", [] { return F::watts(1e300, true); }, "—"},
        {"en_US", [] { return F::milliwatts(-1e20); }, "—"},
        {"en_US", [] { return F::speed(1e20, Speed::knots); }, "—"},
        {"en_US", [] { return F::pressure(-1e19, Pressure::hectopascals); }, "—"},
        {"en_US", [] { return F::distance(-1e30, Distance::kilometres); }, "—"},
        {"en_US", [] { return F::distance(-5e16, Distance::kilometres); }, "—"},
        {"en_US", [] { return F::duration(1e20, false, true); }, "—"},
        {"en_US", [] { return F::text(F::figureClock(1e300)); }, "—"},
        {"en_US", [] { return F::watts(1e300, false); }, "—"},
        {"en_US", [] { return F::volts(-2e15); }, "—"},
        {"en_US", [] { return F::frequency(1e300, true); }, "—"},
        {"en_US", [] { return F::watts(999'999'999'999.5, false); }, "999,999,999,999.5␣W"},

        // Locale fixtures: German and French separators (French groups with U+202F), Spanish
        // leaves four-digit numbers ungrouped, Swedish writes its minus as U+2212.
        {"de_DE", [] { return F::number(1819.3, 1); }, "1.819,3"},
        {"fr_FR", [] { return F::number(1819.3, 1); }, "1␣819,3"},
        {"es_ES", [] { return F::number(1819.3, 1); }, "1819,3"},
        {"es_ES", [] { return F::number(1234, 0); }, "1234"},
        {"es_ES", [] { return F::number(12'345, 0); }, "12.345"},
        {"sv_SE", [] { return F::number(-3.5, 1); }, "−3,5"},
        {"sv_SE", [] { return F::number(1819.3, 1); }, "1\u00A0819,3"},
        {"de_DE.UTF-8", [] { return F::volts(-3.5); }, "-3,5␣V"},
        // No locale given falls back to en_US for the C locale.
        {"C", [] { return F::number(1819.3, 1); }, "1,819.3"},
        // A locale passed in formats there without touching the current one.
        {"en_US", [] { return F::text(F::figureMemory(2e15), "fr_FR"); }, "1␣819␣TB"},
        {"en_US", [] { return F::numberStyle(2, false, "de_DE").format(1234.5).value_or("none"); },
         "1234,50"},
        {"en_US", [] { return F::numberStyle(1, true).format(1234.5).value_or("none"); }, "1,234.5"},
    };
    // Each row sets its locale first, so no row depends on the one before it; the closure runs
    // only after the switch, because the formatter reads the current locale when called.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TextCase& c = cases[i];
        LocaleSource::current().setLocale(c.locale);
        // The row index and locale in the message identify a failing row in the table.
        EXPECT_EQ(c.format(), expand(c.expected)) << "case " << i << " in " << c.locale;
    }
}

// Scaled holds the rounded value, its decimal digits, the unit step (1 for KB or kbit and 2 for MB
// in these cases), the unit family and whether to group.
TEST(VNFormat, FiguresCarryTheirRoundedValueDigitsUnitAndGrouping) {
    using Scaled = F::Figure::Scaled;
    LocaleSource::current().setLocale("en_US");
    // 1536 bytes divided by 1024 is 1.5 at step 1 with one digit.
    EXPECT_EQ(F::figureMemory(1536), F::Figure(Scaled{1.5, 1, 1, F::FigureUnits::size, true}));
    EXPECT_EQ(F::figureStorage(950), F::Figure(Scaled{1.0, 1, 1, F::FigureUnits::size, true}));
    // 0.25 KB in one decimal rounds half to even; the text shows the stored value.
    EXPECT_EQ(F::figureStorage(1'025), F::Figure(Scaled{1.0, 1, 1, F::FigureUnits::size, true}));
    // 9'999'600 B/s at kilo scale is 9999.6 KB/s, which rounds to 10000 and does not fit, so the
    // figure becomes 10 at step 2, with no digits and ungrouped.
    EXPECT_EQ(F::figureRate(9'999'600, NetworkUnit::bytes, false, RateScale::kilo, std::nullopt),
              F::Figure(Scaled{10, 0, 2, F::FigureUnits::bytesPerSecond, false}));
    // 1'000 bytes per second is 8000 bits, stored as 8.0 at step 1.
    EXPECT_EQ(F::figureRate(1'000, NetworkUnit::bits, false, RateScale::automatic, std::nullopt),
              F::Figure(Scaled{8.0, 1, 1, F::FigureUnits::bitsPerSecond, true}));
    // Percent keeps the whole number of percent: 0.5 becomes 50.
    EXPECT_EQ(F::figurePercent(0.5), F::Figure(F::Figure::Percent{50}));
    // Clock figures keep whole minutes, cut off rather than rounded: 3659 s is 60.98 min, stored
    // as 60 and shown "1:00".
    EXPECT_EQ(F::figureClock(3659), F::Figure(F::Figure::Clock{60}));
    EXPECT_TRUE(F::figurePercent(nan).isMissing());
    EXPECT_TRUE(F::figureMemory(infinity).isMissing());
    EXPECT_TRUE(F::figureClock(-5).isMissing());
    // percentFigure gives the number without the percent sign, and none where the percent figure
    // would be missing.
    EXPECT_EQ(F::percentFigure(0.5), "50");
    EXPECT_EQ(F::percentFigure(nan), std::nullopt);

    // Equal figures hash alike, 0.0 and -0.0 included; different cases are unequal.
    const F::Figure zero = Scaled{0.0, 0, 0, F::FigureUnits::size, true};
    // The two zeros compare equal, so by the rule for std::hash they must also hash equally.
    const F::Figure minusZero = Scaled{-0.0, 0, 0, F::FigureUnits::size, true};
    EXPECT_EQ(zero, minusZero);
    EXPECT_EQ(std::hash<F::Figure>{}(zero), std::hash<F::Figure>{}(minusZero));
    // The same number in a different case, or with a different grouping flag, is a different
    // figure.
    EXPECT_NE(F::Figure(F::Figure::Percent{60}), F::Figure(F::Figure::Clock{60}));
    EXPECT_NE(zero, F::Figure(Scaled{0.0, 0, 0, F::FigureUnits::size, false}));
    // A default-constructed Figure is the Missing case.
    EXPECT_EQ(F::Figure(), F::Figure(F::Figure::Missing{}));

    // Figures built by hand outside what the figure operations make show as missing.
    const F::Figure outside[] = {
        F::Figure::Clock{-65},
        Scaled{infinity, 0, 1, F::FigureUnits::size, true},
        Scaled{nan, 1, 1, F::FigureUnits::size, true},
        Scaled{5, 0, 4, F::FigureUnits::bitsPerSecond, true},
        Scaled{5, 0, -1, F::FigureUnits::size, true},
    };
    // text() checks a figure's fields itself: a negative clock, a non-finite value, or a unit step
    // of 4 or -1 gives F::missing whatever built the figure.
    for (const F::Figure& figure : outside)
        EXPECT_EQ(F::text(figure), F::missing);
}

// toWhole accepts magnitudes below 1e15 only, on both signs, and gives none for those at or above
// it and for non-finite input.
TEST(VNFormat, WholeNumbersAreCheckedBeforeConversion) {
    EXPECT_EQ(F::toWhole(999'999'999'999'999.0), 999'999'999'999'999);
    EXPECT_EQ(F::toWhole(-999'999'999'999'999.0), -999'999'999'999'999);
    EXPECT_EQ(F::toWhole(1e15), std::nullopt);
    EXPECT_EQ(F::toWhole(-1e15), std::nullopt);
    EXPECT_EQ(F::toWhole(9.3e18), std::nullopt);  // past 2^63: undefined to convert unchecked
    EXPECT_EQ(F::toWhole(nan), std::nullopt);
    EXPECT_EQ(F::toWhole(-infinity), std::nullopt);
    // Negative zero converts to plain 0.
    EXPECT_EQ(F::toWhole(-0.0), 0);
}

TEST(VNFormat, ALocaleChangeRebuildsTheCachedStylesOnceAndShowsTheNewSeparators) {
    LocaleSource& source = LocaleSource::current();
    // Sets en_US and formats once, so the styles for this locale are built before counting starts.
    source.setLocale("en_US.UTF-8");
    EXPECT_EQ(F::number(1819.3, 1), "1,819.3");
    EXPECT_EQ(F::memory(2e15), expand("1,819␣TB"));

    // Warm: the same locale builds no formatter, whatever digits and grouping are asked for.
    std::uint64_t built = F::formattersBuilt();
    // Each digit count from 0 to 3, for both number and rate, must reuse a style already built;
    // formattersBuilt counts the formatters made so far in the process.
    for (int digits = 0; digits <= 3; ++digits) {
        F::number(1.5, digits);
        F::rate(9'999'400, NetworkUnit::bytes, false, RateScale::kilo, digits);
    }
    // A negative digit count is 0 digits, from the same cache.
    EXPECT_EQ(F::numberStyle(-2, true).format(1819.3), "1,819");
    EXPECT_EQ(F::formattersBuilt(), built);

    // The generation counts locale changes; a successful change to another locale raises it by
    // exactly one.
    const std::uint64_t generation = source.generation();
    ASSERT_TRUE(source.setLocale("de_DE.UTF-8"));
    EXPECT_EQ(source.generation(), generation + 1);
    // The first calls after the change show German separators, so the styles cached for en_US were
    // not reused.
    EXPECT_EQ(F::number(1819.3, 1), "1.819,3");
    EXPECT_EQ(F::memory(2e15), expand("1.819␣TB"));
    EXPECT_EQ(F::formattersBuilt(), built + 8);  // the eight cached styles, once

    // A second change costs the same eight builds, which shows the rebuild happens once per change
    // rather than once per call.
    built = F::formattersBuilt();
    ASSERT_TRUE(source.setLocale("fr_FR.UTF-8"));
    EXPECT_EQ(F::number(1819.3, 1), expand("1␣819,3"));
    EXPECT_EQ(F::formattersBuilt(), built + 8);
}

TEST(VNFormat, AValueAskedAgainInOtherDigitsGroupingOrLocaleGetsItsOwnText) {
    using Scaled = F::Figure::Scaled;
    LocaleSource& source = LocaleSource::current();
    struct Case {
        double value;
        int digits;
        bool grouped;
        const char* english;
        const char* german;
    };
    // 1819.25 in one digit gives 1819.2, because that halfway value rounds to even. The 0.0 and
    // -0.0 rows are equal, hash-alike figures, yet their texts differ in sign, so text for one
    // must not be returned for the other.
    const Case cases[] = {
        {1819.25, 0, true, "1,819", "1.819"},
        {1819.25, 2, true, "1,819.25", "1.819,25"},
        {1819.25, 2, false, "1819.25", "1819,25"},
        {1819.25, 1, false, "1819.2", "1819,2"},
        {0.0, 1, true, "0.0", "0,0"},
        {-0.0, 1, true, "-0.0", "-0,0"},
    };
    // Every case is a size figure at step 1, so each expected text ends in KB.
    const auto shown = [](const Case& c) {
        return F::text(Scaled{c.value, c.digits, 1, F::FigureUnits::size, c.grouped});
    };
    // Each locale twice over, so that a second round meets the texts the first one made.
    for (const char* locale : {"en_US", "de_DE", "en_US"}) {
        source.setLocale(locale);
        // Only de_DE takes the German column; both en_US passes take the English one.
        const bool german = std::string_view(locale) == "de_DE";
        // The second round asks for the same figures again, so it must get the same texts as the
        // first round did.
        for (int round = 0; round < 2; ++round)
            for (const Case& c : cases)
                EXPECT_EQ(shown(c), expand(std::string(german ? c.german : c.english) + "␣KB"))
                    << c.value << " in " << c.digits << " digits, " << locale << ", round " << round;
    }
    // Leaves the locale at en_US for the tests that follow.
    source.setLocale("en_US");
}

TEST(VNFormat, ThreadsFormattingWhileTheLocaleChangesSeeOneLocaleOrTheOther) {
    LocaleSource& source = LocaleSource::current();
    source.setLocale("en_US");
    const std::string english = "1,819.3";
    const std::string german = "1.819,3";
    // The flags are shared between the worker threads and the main thread without a lock, so they
    // are atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Three workers keep formatting the same number; any result other than the full English or the
    // full German text counts as wrong.
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                const std::string text = F::number(1819.3, 1);
                if (text != english && text != german) ++wrong;
            }
        });
    }
    // 200 switches that alternate from de_DE; the last one, at i = 199, sets en_US.
    for (int i = 0; i < 200; ++i)
        source.setLocale(i % 2 == 0 ? "de_DE" : "en_US");
    // Set only after all switches, so the workers format throughout every change.
    stop = true;
    // Joined before wrong is read, so the count includes every worker's last result.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace vn_format_tests
}  // namespace varnel
