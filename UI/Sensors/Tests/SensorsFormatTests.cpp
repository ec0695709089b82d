/*
 * Checks the texts and comparison keys that SensorsFormat produces for power, voltage, current,
 * frequency, temperature and fan speed, including where rounding switches the unit and how ties
 * round. A ShownKey captures what a text would display, so readings with equal keys show the same
 * text. SensorPower equality is tested to compare by those shown figures. Decimal texts are
 * checked against ICU's own formatting in several locales, and the fixture restores en_US around
 * each test.
 */
#include "UI/Sensors/SensorsFormat.h"

#include <gtest/gtest.h>
#include <unicode/numberformatter.h>

#include <cmath>
#include <limits>
#include "Foundation/LocaleSource.h"
#include "UI/Sensors/SensorPower.h"

namespace varnel {
namespace sensors_format_tests {

using SensorsFormat::ShownKey;

// Non-finite input must come out as the dash, just like absent input.
constexpr double infinity = std::numeric_limits<double>::infinity();
const std::string dash = "\u2014";

class SensorsFormatTest : public ::testing::Test {
protected:
    void SetUp() override { LocaleSource::current().setLocale("en_US"); }
    void TearDown() override { LocaleSource::current().setLocale("en_US"); }
};

// The number as ICU itself writes it in `locale` with exactly `digits` fraction digits (its default
// rounding is half to even), then U+202F and the unit: an independent check of the texts.
std::string icuText(const char* locale, double value, int digits, const char* unit) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::number::FormattedNumber formatted =
        icu::number::NumberFormatter::withLocale(icu::Locale(locale))
            .precision(icu::number::Precision::fixedFraction(digits))
            .formatDouble(value, status);
    std::string out;
    formatted.toString(status).toUTF8String(out);
    // status is shared by formatDouble and toString, so a failure in either step fails this check.
    EXPECT_TRUE(U_SUCCESS(status));
    return out + "\u202F" + unit;
}

// The unit is chosen after rounding to whole milliwatts: 0.9994 W → 999.4 → 999 mW, but 0.9996 W →
// 999.6 → 1000, which switches to watts with one decimal, 1.0 W. The switch tests the magnitude,
// so negative values switch at the same place. Watts round half to even (12.25 → 12.2) and use the
// locale's grouping.
TEST_F(SensorsFormatTest, PowerTextSwitchesToWattsByTheMagnitudeOfTheRoundedMilliwatts) {
    struct Case {
        std::optional<double> watts;
        std::string text;
    };
    const Case cases[] = {
        {std::nullopt, dash},
        {infinity, dash},
        {std::nan(""), dash},
        {0.25, "250\u202FmW"},
        {-0.25, "-250\u202FmW"},
        {0.9994, "999\u202FmW"},
        {0.9996, "1.0\u202FW"},
        // Mended: the milliwatt text's own switch is a signed test, which would read "-1000 mW".
        {-0.9996, "-1.0\u202FW"},
        {-0.9994, "-999\u202FmW"},
        {12.34, "12.3\u202FW"},
        {12.25, "12.2\u202FW"},  // a tie, to even
        {1234.5, "1,234.5\u202FW"},
    };
    for (const Case& c : cases) {
        // An absent reading is traced as -9999.
        SCOPED_TRACE(c.watts ? *c.watts : -9999);
        EXPECT_EQ(SensorsFormat::power(c.watts), c.text);
    }
    // The shown key takes the same side of the switch as the text.
    EXPECT_EQ(SensorsFormat::shownPower(0.4996), (ShownKey{0, 500, 0}));
    EXPECT_EQ(SensorsFormat::shownPower(0.9996), (ShownKey{1, 10, 1}));
    EXPECT_EQ(SensorsFormat::shownPower(-0.9996), (ShownKey{1, -10, -1}));
    EXPECT_EQ(SensorsFormat::shownPower(-0.9994), (ShownKey{0, -999, -1}));
    EXPECT_EQ(SensorsFormat::shownPower(12.25), (ShownKey{1, 122, 12}));
    EXPECT_EQ(SensorsFormat::shownPower(std::nullopt), std::nullopt);
    EXPECT_EQ(SensorsFormat::shownPower(infinity), std::nullopt);
}

TEST_F(SensorsFormatTest, ShownKeysAtTheTies) {
    EXPECT_EQ(SensorsFormat::shownTenths(-0.04), (ShownKey{0, 1}));
    EXPECT_EQ(SensorsFormat::shownTenths(0.04), (ShownKey{0, 0}));
    EXPECT_EQ(SensorsFormat::shownTenths(0.02), SensorsFormat::shownTenths(0.04));
    EXPECT_EQ(SensorsFormat::shownTenths(0.25), (ShownKey{2, 0}));
    EXPECT_EQ(SensorsFormat::shownTenths(0.35), (ShownKey{4, 0}));
    EXPECT_EQ(SensorsFormat::shownTenths(std::nullopt), std::nullopt);
    EXPECT_EQ(SensorsFormat::shownTenths(-infinity), std::nullopt);
    EXPECT_EQ(SensorsFormat::shownHundredths(0.125), (ShownKey{12, 0}));
    EXPECT_EQ(SensorsFormat::shownHundredths(-0.004), (ShownKey{0, 1}));
    EXPECT_EQ(SensorsFormat::shownFrequency(999'400'000), (ShownKey{0, 999}));
    EXPECT_EQ(SensorsFormat::shownFrequency(999'600'000), (ShownKey{1, 100, 10}));
    EXPECT_EQ(SensorsFormat::shownFrequency(0), std::nullopt);
    // A temperature key holds both unit roundings, and here halves round up rather than to even:
    // 20.5 °C → 21 with 68.9 °F → 69, and 50.4 °C → 50 with 122.72 °F → 123.
    EXPECT_EQ(SensorsFormat::shownTemperature(20.5), (ShownKey{21, 69}));
    EXPECT_EQ(SensorsFormat::shownTemperature(49.5), (ShownKey{50, 121}));
    EXPECT_EQ(SensorsFormat::shownTemperature(50.4), (ShownKey{50, 123}));
    EXPECT_EQ(SensorsFormat::shownTemperature(std::nan("")), std::nullopt);

    // The texts round the ties the way the keys do.
    EXPECT_EQ(SensorsFormat::amperes(0.125), "0.12\u202FA");
    EXPECT_EQ(SensorsFormat::volts(-0.04), "-0.0\u202FV");
    EXPECT_EQ(SensorsFormat::volts(0.04), "0.0\u202FV");
    EXPECT_EQ(SensorsFormat::frequency(999'400'000, false), "999\u202FMHz");
    EXPECT_EQ(SensorsFormat::frequency(999'600'000, false), "1.00\u202FGHz");
}

// value() picks the formatter by SensorUnit and gives the dash for absent or infinite input in
// every unit. Celsius readings follow the display unit (52.4 °C is 126.32 °F → 126). Rpm is whole,
// watts below one become milliwatts, volts take one decimal, and hertz become GHz with two.
TEST_F(SensorsFormatTest, TextsByUnitAndAbsentFigures) {
    EXPECT_EQ(SensorsFormat::degrees(100, TemperatureUnit::fahrenheit), 212);
    EXPECT_EQ(SensorsFormat::degrees(100, TemperatureUnit::celsius), 100);
    for (SensorUnit unit : {SensorUnit::celsius, SensorUnit::rpm, SensorUnit::watts, SensorUnit::volts,
                            SensorUnit::amperes, SensorUnit::hertz}) {
        EXPECT_EQ(SensorsFormat::value(std::nullopt, unit, TemperatureUnit::celsius), dash);
        EXPECT_EQ(SensorsFormat::value(infinity, unit, TemperatureUnit::celsius), dash);
    }
    EXPECT_EQ(SensorsFormat::value(52.4, SensorUnit::celsius, TemperatureUnit::fahrenheit), "126\u202F°F");
    EXPECT_EQ(SensorsFormat::value(1234.4, SensorUnit::rpm, TemperatureUnit::celsius), "1234\u202Frpm");
    EXPECT_EQ(SensorsFormat::value(0.25, SensorUnit::watts, TemperatureUnit::celsius), "250\u202FmW");
    EXPECT_EQ(SensorsFormat::value(20.04, SensorUnit::volts, TemperatureUnit::celsius), "20.0\u202FV");
    EXPECT_EQ(SensorsFormat::value(1.5e9, SensorUnit::hertz, TemperatureUnit::celsius), "1.50\u202FGHz");
    EXPECT_EQ(SensorsFormat::temperature(std::nullopt, TemperatureUnit::celsius, true), dash);
    // With its flag set, 7.04 W shows without a decimal.
    EXPECT_EQ(SensorsFormat::watts(7.04, true), "7\u202FW");
    EXPECT_EQ(SensorsFormat::rpm(std::nullopt, false), dash);
}

// Each decimal text must equal ICU's output for that locale, separators included. The frequency is
// compared as 2.345 GHz with two digits.
TEST_F(SensorsFormatTest, DecimalTextsFollowTheLocaleAsICUWritesThem) {
    for (const char* locale : {"en_US", "de_DE", "fr_FR"}) {
        SCOPED_TRACE(locale);
        LocaleSource::current().setLocale(locale);
        EXPECT_EQ(SensorsFormat::power(12.25), icuText(locale, 12.25, 1, "W"));
        EXPECT_EQ(SensorsFormat::power(-4321.06), icuText(locale, -4321.06, 1, "W"));
        EXPECT_EQ(SensorsFormat::volts(0.35), icuText(locale, 0.35, 1, "V"));
        EXPECT_EQ(SensorsFormat::amperes(0.125), icuText(locale, 0.125, 2, "A"));
        EXPECT_EQ(SensorsFormat::frequency(2.345e9, false), icuText(locale, 2.345, 2, "GHz"));
        // Whole numbers stay plain digits in every locale.
        EXPECT_EQ(SensorsFormat::power(0.5), "500\u202FmW");
    }
}

TEST_F(SensorsFormatTest, LevelTitles) {
    // A named level keeps its name whatever the index. An empty or absent name gives "Level"
    // followed by the zero-based index plus one.
    EXPECT_EQ(SensorsFormat::levelTitle("Performance", 0), "Performance");
    EXPECT_EQ(SensorsFormat::levelTitle("Efficiency", 5), "Efficiency");
    EXPECT_EQ(SensorsFormat::levelTitle("Super", 0), "Super");
    EXPECT_EQ(SensorsFormat::levelTitle("", 2), "Level 3");
    EXPECT_EQ(SensorsFormat::levelTitle(std::nullopt, 0), "Level 1");
}

// Equality compares the shown figures, not the raw doubles: 1.234 A and 1.2349 A both show 1.23 A,
// and 0.04 V and 0.02 V both show 0.0 V. Each of these breaks equality: a sign on a zero-rounded
// value, a switch to watts, a value against an absent one, a different estimated set, or a changed
// bus voltage.
TEST_F(SensorsFormatTest, PowerFiguresCompareByWhatTheyShow) {
    SensorPower a;
    a.cpu = 0.4996;
    a.adapterVoltage = 0.04;
    a.adapterCurrent = 1.234;
    SensorPower b = a;
    b.cpu = 0.4998;  // 500 mW both
    b.adapterVoltage = 0.02;
    b.adapterCurrent = 1.2349;
    EXPECT_EQ(a, b);
    b.adapterVoltage = -0.04;  // "-0.0 V"
    EXPECT_NE(a, b);
    b = a;
    b.cpu = 0.9996;  // "1.0 W"
    EXPECT_NE(a, b);
    b = a;
    b.battery = 0.0;  // shown against absent
    EXPECT_NE(a, b);
    b = a;
    b.estimated.insert(SensorEnergyReading::cpu);
    EXPECT_NE(a, b);
    b = a;
    b.busVoltage = 12.06;
    EXPECT_NE(a, b);
    // The creating order puts display and bus voltage last.
    const SensorPower created(1, 2, 3, 4, 5, 6, 7, 8, 9, {}, {SensorEnergyReading::cpu}, 10, 11);
    EXPECT_EQ(created.display, 10);
    EXPECT_EQ(created.busVoltage, 11);
    EXPECT_EQ(created.memory, 9);
    EXPECT_TRUE(created.estimated.contains(SensorEnergyReading::cpu));
}

}  // namespace sensors_format_tests
}  // namespace varnel
