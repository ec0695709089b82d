/*
 * Tests for the plain sensor row values: per-kind thresholds and titles, row equality that
 * compares the shown figures rather than the raw ones, fan percentages and stop detection, row IDs
 * and their units, and the list of Fahrenheit regions. The SensorTexts tests run against the
 * shared TextCatalog. They check that recorded keys match their English texts and that a cached
 * text keeps the language it was first read in. Because the catalog is shared, each test that
 * loads a language document reloads an empty English one afterwards.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Sensors/SensorCardRow.h"
#include "UI/Sensors/SensorEnergyReading.h"
#include "UI/Sensors/SensorFanRow.h"
#include "UI/Sensors/SensorFrequencyRow.h"
#include "UI/Sensors/SensorRowID.h"
#include "UI/Sensors/SensorRowInfo.h"
#include "UI/Sensors/SensorTemperatureKind.h"
#include "UI/Sensors/SensorTemperatureRow.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorUnit.h"
#include "UI/Sensors/SensorsBarItem.h"
#include "UI/Sensors/SensorsHistory.h"
#include "UI/Sensors/SensorsSourceSetting.h"
#include "UI/Values/TemperatureUnit.h"

namespace varnel {
namespace sensor_row_values_tests {

TEST(SensorRowValues, ThresholdsAndTitlesPerKind) {
    struct Case {
        SensorTemperatureKind kind;
        double warning;
        double critical;
        std::string title;
    };
    const Case cases[] = {
        {SensorTemperatureKind::cpu, 85, 100, "CPU"},
        {SensorTemperatureKind::gpu, 85, 100, "GPU"},
        {SensorTemperatureKind::battery, 40, 45, "Battery"},
        {SensorTemperatureKind::ssd, 70, 80, "SSD"},
        {SensorTemperatureKind::airflow, 50, 60, "Airflow"},
        {SensorTemperatureKind::wifi, 70, 85, "Wi-Fi"},
        {SensorTemperatureKind::thunderboltLeft, 60, 75, "Left Thunderbolt"},
        {SensorTemperatureKind::thunderboltRight, 60, 75, "Right Thunderbolt"},
    };
    // Equal sizes ensure every kind has a row here, and the loop also checks that the table
    // follows the display order.
    ASSERT_EQ(std::size(cases), allSensorTemperatureKinds.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(toString(c.kind));
        EXPECT_EQ(allSensorTemperatureKinds[i], c.kind);  // the display order
        EXPECT_EQ(thresholds(c.kind), (SensorThresholds{c.warning, c.critical}));
        EXPECT_EQ(title(c.kind), c.title);
        EXPECT_EQ(SensorRowID::temperature(c.kind), "temperature." + std::string(toString(c.kind)));
    }
}

// Temperature rows compare their rounded shown maximum in Celsius and in Fahrenheit, plus the
// sensor count. 49.5 and 49.6 both show as 50 °C and 121 °F, so the rows compare equal.
TEST(SensorRowValues, TemperatureRowsCompareBothUnits) {
    SensorTemperatureRow a{SensorTemperatureKind::cpu, 49.5, 40, 30, 3};
    SensorTemperatureRow b{SensorTemperatureKind::cpu, 50.4, 41, 31, 3};
    EXPECT_NE(a, b);  // (50, 121) against (50, 123)
    b.maximum = 49.6;
    b.mean = 12;  // mean and minimum are not shown in the row
    EXPECT_EQ(a, b);
    b.sensorCount = 4;
    EXPECT_NE(a, b);
}

// In the first row the fan runs at 1500 rpm within a 1000–5000 range. That is 500/4000 = 0.125 of
// the range, and 12.5 % rounds to the shown 13.
TEST(SensorRowValues, FanRowsDerivedFiguresAndEquality) {
    const SensorFanRow limited{0, SensorFanPosition::left, 1500, 1000, 5000, 2000, false};
    EXPECT_EQ(limited.shownPercent(), 13);
    EXPECT_DOUBLE_EQ(limited.level(), 0.125);
    EXPECT_EQ(limited.fractionOfRange(), 0.125);
    SensorFanRow other = limited;
    other.targetRPM = 3000;
    other.isManual = true;
    // The target rpm and the manual flag do not take part in equality.
    EXPECT_EQ(limited, other);
    // Equality compares the whole rpm figure, so 1500 against 1501 differs even though both show
    // 13 %.
    other.rpm = 1501;  // same percent, different whole rpm
    EXPECT_EQ(other.shownPercent(), 13);
    EXPECT_NE(limited, other);
    other.rpm = 1500.4;
    EXPECT_EQ(SensorFanRow(limited).rpm, 1500);
    SensorFanRow near = limited;
    near.rpm = 1500.2;
    // 1500.2 and 1500.4 both round to 1500, so these rows are expected to be equal.
    EXPECT_EQ(near, other);
    other.position = SensorFanPosition::right;
    EXPECT_NE(near, other);

    const SensorFanRow slow{1, std::nullopt, 49, 1000, 5000, std::nullopt, std::nullopt};
    SensorFanRow slower = slow;
    slower.rpm = 30;
    // Readings below 50 rpm count as stopped: 49 and 30 here, and 49.9 further down, while 50 does
    // not.
    EXPECT_TRUE(slow.isStopped() && slower.isStopped());
    EXPECT_EQ(slow.shownPercent(), 0);
    EXPECT_EQ(slower.shownPercent(), 0);
    EXPECT_EQ(slow.level(), 0);
    // The stopped rows still differ from each other, because their whole rpm figures, 49 and 30,
    // differ.
    EXPECT_EQ(slow.fractionOfRange(), 0);  // no stopped test
    EXPECT_NE(slow, slower);

    const SensorFanRow unlimited{2,           std::nullopt, 3000, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt};
    EXPECT_EQ(unlimited.level(), 0);
    EXPECT_EQ(unlimited.fractionOfRange(), std::nullopt);
    // With no rpm range there is no fraction, so shownPercent returns -1 for "nothing to show" and
    // the level stays 0.
    EXPECT_EQ(unlimited.shownPercent(), -1);
    const SensorFanRow fast{3, std::nullopt, 6000, 1000, 5000, std::nullopt, std::nullopt};
    // At 6000 rpm the fan is above its 5000 maximum, and the fraction is clamped to 1, which shows
    // as 100 %.
    EXPECT_EQ(fast.level(), 1);
    EXPECT_EQ(fast.fractionOfRange(), 1);
    EXPECT_EQ(fast.shownPercent(), 100);
    const SensorFanRow noSpeed{4, std::nullopt, std::nullopt, 1000, 5000, std::nullopt, std::nullopt};
    EXPECT_FALSE(noSpeed.isStopped());
    EXPECT_EQ(noSpeed.shownPercent(), -1);
    // A minimum above the maximum yields no fraction and the same -1 percent.
    const SensorFanRow inverted{5, std::nullopt, 2000, 5000, 1000, std::nullopt, std::nullopt};
    EXPECT_EQ(inverted.fractionOfRange(), std::nullopt);
    EXPECT_EQ(inverted.shownPercent(), -1);
    const SensorFanRow made = SensorFanRow::make(7, 1200, 1000, 5000, 1300, true, SensorFanPosition::right);
    EXPECT_EQ(made.position, SensorFanPosition::right);
    EXPECT_EQ(made.rpm, 1200);
    EXPECT_EQ(made.targetRPM, 1300);
    EXPECT_EQ(made.isManual, true);
    EXPECT_TRUE(SensorFanRow::isStopped(49.9));
    EXPECT_FALSE(SensorFanRow::isStopped(50));
}

// 999.4 MHz and 999.2 MHz are expected to compare equal, while 999.6 MHz compares unequal. The
// active fraction is left out of the comparison, but the title is not.
TEST(SensorRowValues, FrequencyRowsCompareTheMegahertzOrGigahertzTexts) {
    const SensorFrequencyRow a{"P", "Performance", 999.4e6, 0.5};
    SensorFrequencyRow b{"P", "Performance", 999.6e6, 0.5};
    EXPECT_NE(a, b);
    b.hertz = 999.2e6;
    b.activeFraction = 0.9;
    EXPECT_EQ(a, b);
    b.title = "Efficiency";
    EXPECT_NE(a, b);
}

TEST(SensorRowValues, RowIDsAndTheirUnits) {
    EXPECT_EQ(SensorRowID::fan(3), "fan.3");
    EXPECT_EQ(SensorRowID::cpuFrequency("P"), "frequency.P");
    EXPECT_EQ(SensorRowID::headerRing("temperature.cpu"), "ring.temperature.cpu");
    EXPECT_EQ(SensorRowID::sidePanelAnchor("ring.fan.0"), "sensors.ring.fan.0");
    for (SensorEnergyReading reading : allSensorEnergyReadings) {
        EXPECT_EQ(rowID(reading), "power." + std::string(toString(reading)));
    }
    EXPECT_EQ(rowID(SensorEnergyReading::neuralEngine), SensorRowID::neuralEnginePower);

    struct Case {
        std::string_view id;
        std::optional<SensorUnit> unit;
    };
    // Units are looked up by the exact, case-sensitive prefix of the ID, so "powers." and "Power."
    // yield none. A bare "power" still maps to watts.
    const Case cases[] = {
        {"power", SensorUnit::watts},
        {"temperature.cpu", SensorUnit::celsius},
        {SensorRowID::busVoltage, SensorUnit::volts},
        {SensorRowID::adapterCurrent, SensorUnit::amperes},
        {SensorRowID::gpuFrequency, SensorUnit::hertz},
        {"fan.0", SensorUnit::rpm},
        {"powers.system", std::nullopt},
        {"Power.system", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sensorUnitForRowID(c.id), c.unit) << c.id;
}

TEST(SensorRowValues, FahrenheitRegionsAreAnExactList) {
    // The check is exact and case-sensitive: "us" is rejected, as are an empty code and a missing
    // region.
    for (const char* region : {"US", "LR", "MM", "PR", "KY", "BS", "BZ", "PW"}) {
        EXPECT_TRUE(isFahrenheitRegion(std::string_view(region))) << region;
    }
    for (const char* region : {"us", "GB", "CA", "DE", ""}) {
        EXPECT_FALSE(isFahrenheitRegion(std::string_view(region))) << region;
    }
    EXPECT_FALSE(isFahrenheitRegion(std::nullopt));
}

TEST(SensorRowValues, PlainRecordsCompareEveryField) {
    const SensorRowInfo info{"power.cpu", "CPU", 4.5, SensorUnit::watts};
    SensorRowInfo otherInfo = info;
    // SensorRowInfo compares its value exactly, so a difference of 0.00001 already makes the rows
    // unequal.
    otherInfo.value = 4.50001;
    EXPECT_NE(info, otherInfo);
    const SensorCardRow row{"power.cpu", "CPU", "4.5\u202FW", false, true, std::string("help")};
    SensorCardRow otherRow = row;
    otherRow.help.reset();
    EXPECT_NE(row, otherRow);
    const SensorsHistory history;
    // A default SensorsHistory provides a cpu series that starts with no samples.
    EXPECT_EQ(history.cpu->count(), 0U);
}

TEST(SensorTexts, KeysAreTheEnglishTextsByteForByte) {
    // Typographic apostrophe U+2019, never an ASCII one.
    EXPECT_EQ(SensorTexts::displayHelp(),
              "Only the backlight of the built-in display. External displays aren\xE2\x80\x99t included.");
    EXPECT_EQ(SensorTexts::notUpdatingHelp(),
              "This energy counter isn\xE2\x80\x99t updating. Varnel will show the power again as soon as it "
              "does.");
    EXPECT_EQ(SensorTexts::off(), "OFF");
    EXPECT_EQ(SensorTexts::averageFrequency(), "Average frequency");
    // Every text of the sensors interface asked for once: none has an ASCII apostrophe in its key,
    // and each key but the four "sensors.bar." ones is its own English text.
    for (auto* member : {&SensorTexts::battery, &SensorTexts::displayHelp, &SensorTexts::notUpdatingHelp,
                         &SensorTexts::estimatedHelp, &SensorTexts::pinsHistory})
        (void)(*member)();
    (void)SensorTexts::unidentifiedSensorsNote();
    // Calls made for one purpose: to record these keys in the shared catalog before the check
    // below. The returned texts are ignored.
    for (SensorsBarItem item : allSensorsBarItems) {
        (void)title(item);
        (void)costNote(item);
    }
    for (SensorsSourceSetting source : allSensorsSourceSettings) {
        (void)notice(source, SensorsSourceProblem::notResponding);
        (void)detailText(source);
    }
    std::size_t checked = 0;
    // The English recorded is the one shown: the Linux English where the key has one. The record
    // also holds what other tests of this program asked for before: a key that begins with a dotted
    // name ("sensors.bar.…", "battery.idle", "time.at %@") names its text rather than being it, and
    // a counted text's Linux English is a set of plural forms (the catalog's own tests check those).
    const auto isName = [](const std::string& key) {
        // A key counts as a name when it opens with lowercase letters followed by a dot and then a
        // letter. "battery.idle" gives a dot at 7 followed by 'i'. "Other" stops at index 0, so it
        // is not a name.
        const auto dot = key.find_first_not_of("abcdefghijklmnopqrstuvwxyz");
        return dot != std::string::npos && dot > 0 && key[dot] == '.' && dot + 1 < key.size() &&
               std::isalpha(static_cast<unsigned char>(key[dot + 1]));
    };
    TextCatalog linuxEnglish;
    for (const RecordedText& text : TextCatalog::shared().recordedTexts()) {
        EXPECT_EQ(text.key.find('\''), std::string::npos) << text.key;
        // Names and counted keys containing "%lld" are skipped. Every other key must equal its
        // English default, or the Linux English text when one exists.
        if (!isName(text.key) && text.key.find("%lld") == std::string::npos) {
            // The empty default makes an empty result mean "no Linux English", in which case the
            // key itself is the expected text.
            const std::string replacement = linuxEnglish.text(text.key, "");
            EXPECT_EQ(text.englishDefault, replacement.empty() ? text.key : replacement);
        }
        ++checked;
    }
    // Requiring more than 20 keys ensures the loop actually had recorded texts to check.
    EXPECT_GT(checked, 20U);
}

TEST(SensorTexts, ViewTextsFillTheirPlaceholdersAtEveryCall) {
    EXPECT_EQ(SensorTexts::hideRow("Left fan"), "Hide Left fan");
    EXPECT_EQ(SensorTexts::clusterCores("Performance"), "Performance cores");
    EXPECT_EQ(SensorTexts::unidentifiedSensor("Ts0P"), "Sensor Ts0P");
    EXPECT_EQ(SensorTexts::lookingForSensors(), "Looking for sensors\xE2\x80\xA6");
    EXPECT_EQ(SensorTexts::unidentifiedSensorsNote(),
              "Sensors whose location isn\xE2\x80\x99t known for sure. They\xE2\x80\x99re read only while "
              "they\xE2\x80\x99re in view.");
    TextCatalog& catalog = TextCatalog::shared();
    // Loading a French document into the shared catalog changes these texts on their next call.
    // The empty English document below restores the untranslated keys for the tests that follow.
    ASSERT_TRUE(catalog.loadDocument(R"({"%@ cores": "Cœurs %@", "Other": "Autres"})", "fr"));
    EXPECT_EQ(SensorTexts::clusterCores("P"), "Cœurs P");
    EXPECT_EQ(SensorTexts::otherCardTitle(), "Autres");
    ASSERT_TRUE(catalog.loadDocument("{}", "en"));
    EXPECT_EQ(SensorTexts::otherCardTitle(), "Other");
}

// This test depends on closesHistory not having been read earlier in the process, since the first
// read fixes its language.
TEST(SensorTexts, EachTextKeepsTheLanguageOfItsFirstRead) {
    TextCatalog& catalog = TextCatalog::shared();
    ASSERT_TRUE(catalog.loadDocument(R"({"Closes the history": "Schliesst den Verlauf"})", "de"));
    EXPECT_EQ(SensorTexts::closesHistory(), "Schliesst den Verlauf");
    ASSERT_TRUE(catalog.loadDocument("{}", "en"));
    EXPECT_EQ(SensorTexts::closesHistory(), "Schliesst den Verlauf");
    // The same reference is returned on every call, so the text is stored once and never re-read
    // from the catalog.
    EXPECT_EQ(&SensorTexts::closesHistory(), &SensorTexts::closesHistory());
}

}  // namespace sensor_row_values_tests
}  // namespace varnel
