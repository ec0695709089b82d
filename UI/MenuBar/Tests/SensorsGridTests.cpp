/*
 * Checks how SensorsGrid turns sensor readings into two stacked menu bar columns and a spoken
 * label. It also checks how the grid steadies shown values through a MenuBarStabilizer and how it
 * names items for speech. Each case builds a grid from four items, a set of readings, an optional
 * fan fraction and a temperature unit. It then compares the parts and label from parts(), or the
 * text of one item from text(). SetUp fixes the locale so number forms and unit spacing are the
 * same on every machine.
 */
#include "UI/MenuBar/SensorsGrid.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>
#include "Foundation/LocaleSource.h"

namespace varnel {
namespace sensors_grid_tests {

using Grid = std::array<SensorsGridItem, 4>;
// Items 0 and 1 stack in the left column and items 2 and 3 in the right, as the expected parts of
// every case show.
constexpr Grid defaultGrid{SensorsGridItem::cpuTemperature, SensorsGridItem::gpuTemperature,
                           SensorsGridItem::fanPercent, SensorsGridItem::systemPower};

// Both lines use the primary tone and an empty first field. The third string is the template the
// cases expect for that column, and it does not change with the current values.
BarPart column(std::string top, std::string bottom, std::string templateText) {
    return BarPart{BarPart::Stacked{BarLine{"", BarTone::primary(), std::move(top)},
                                    BarLine{"", BarTone::primary(), std::move(bottom)},
                                    std::move(templateText)}};
}

// Readings shared by several cases. With stable precision, 52.4 °C shows as 52°, 38.6 as 39°, 1234
// rpm as 1250, 11.2 W as 11 W, 4.6 W as 5 W and 2.34e9 Hz as 2.3 GHz.
SensorsBarValues typicalValues() {
    SensorsBarValues values;
    values.temperatures = {{SensorTemperatureKind::cpu, 52.4},
                           {SensorTemperatureKind::gpu, 47},
                           {SensorTemperatureKind::battery, 31},
                           {SensorTemperatureKind::ssd, 38.6}};
    values.fanRPM = 1234;
    values.systemPower = 11.2;
    values.cpuPower = 4.6;
    values.cpuFrequency = 2.34e9;
    return values;
}

class SensorsGridTest : public ::testing::Test {
protected:
    // The expected strings use a narrow no-break space before units and US English number forms,
    // so the locale is set before every test.
    void SetUp() override { LocaleSource::current().setLocale("en_US.UTF-8"); }
};

TEST_F(SensorsGridTest, BuildsTwoColumnsAndTheSpokenText) {
    struct Row {
        const char* name;
        Grid items;
        SensorsBarValues values;
        std::optional<double> fanFraction;
        TemperatureUnit unit;
        std::vector<BarPart> parts;
        std::string label;
    };
    // These are the usual readings with the CPU energy counter marked both estimated and not
    // updating. The bar still shows 5 W, while the label reads "approximate CPU power not
    // available".
    SensorsBarValues stalled = typicalValues();
    stalled.estimated = {SensorEnergyReading::cpu};
    stalled.notUpdating = {SensorEnergyReading::cpu};
    SensorsBarValues warm;
    warm.temperatures = {{SensorTemperatureKind::cpu, 50.2}};
    // Every reading here is NaN, infinite or absurdly large, and the matching case passes a NaN
    // fan fraction. Each one is expected to show an em dash, the same as a missing reading.
    SensorsBarValues broken;
    broken.temperatures = {{SensorTemperatureKind::cpu, std::numeric_limits<double>::quiet_NaN()}};
    broken.systemPower = std::numeric_limits<double>::infinity();
    broken.fanRPM = 1e300;

    // In the Fahrenheit case, 50.2 °C becomes 122.36 °F and shows as 122°, and the fan fraction
    // 1.3 is held at 100 %. CPU power has no reading, and the same item may appear twice. Labels
    // list the four items in grid order after "Sensors".
    const std::vector<Row> rows{
        {"the default grid in Celsius",
         defaultGrid,
         typicalValues(),
         0.38,
         TemperatureUnit::celsius,
         {column("52°", "47°", "188°"), column("38\u202F%", "11\u202FW", "100\u202F%")},
         "Sensors, CPU 52°, GPU 47°, fans 38\u202F%, system 11\u202FW"},
        {"rpm over frequency takes the wider template",
         {SensorsGridItem::batteryTemperature, SensorsGridItem::ssdTemperature, SensorsGridItem::fanRPM,
          SensorsGridItem::cpuFrequency},
         typicalValues(),
         std::nullopt,
         TemperatureUnit::celsius,
         {column("31°", "39°", "188°"), column("1250", "2.3\u202FGHz", "888\u202FMHz")},
         "Sensors, battery 31°, SSD 39°, fans 1250, CPU frequency 2.3\u202FGHz"},
        {"Fahrenheit and a fan beyond its range",
         {SensorsGridItem::cpuTemperature, SensorsGridItem::fanPercent, SensorsGridItem::cpuPower,
          SensorsGridItem::cpuTemperature},
         warm,
         1.3,
         TemperatureUnit::fahrenheit,
         {column("122°", "100\u202F%", "100\u202F%"), column("\u2014", "122°", "188\u202FW")},
         "Sensors, CPU 122°, fans 100\u202F%, CPU power \u2014, CPU 122°"},
        {"CPU power estimated and not updating",
         {SensorsGridItem::cpuPower, SensorsGridItem::systemPower, SensorsGridItem::cpuFrequency,
          SensorsGridItem::gpuTemperature},
         stalled,
         std::nullopt,
         TemperatureUnit::celsius,
         {column("5\u202FW", "11\u202FW", "188\u202FW"), column("2.3\u202FGHz", "47°", "888\u202FMHz")},
         "Sensors, approximate CPU power not available, system 11\u202FW, CPU frequency 2.3\u202FGHz, GPU "
         "47°"},
        {"no readings at all",
         defaultGrid,
         SensorsBarValues{},
         std::nullopt,
         TemperatureUnit::celsius,
         {column("\u2014", "\u2014", "188°"), column("\u2014", "\u2014", "100\u202F%")},
         "Sensors, CPU \u2014, GPU \u2014, fans \u2014, system \u2014"},
        {"non-finite and absurd readings",
         {SensorsGridItem::cpuTemperature, SensorsGridItem::systemPower, SensorsGridItem::fanRPM,
          SensorsGridItem::fanPercent},
         broken,
         std::numeric_limits<double>::quiet_NaN(),
         TemperatureUnit::celsius,
         {column("\u2014", "\u2014", "188\u202FW"), column("\u2014", "\u2014", "100\u202F%")},
         "Sensors, CPU \u2014, system \u2014, fans \u2014, fans \u2014"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each case gets a fresh stabilizer, so a value shown in one case cannot hold back a later
        // one.
        MenuBarStabilizer stabilizer(BarPrecision::stable);
        const SensorsGrid grid{row.items, row.values, row.fanFraction, row.unit};
        const SensorsGrid::Picture picture = grid.parts(stabilizer);
        EXPECT_EQ(picture.parts, row.parts);
        EXPECT_EQ(picture.label, row.label);
    }
}

TEST_F(SensorsGridTest, SteadiesUnderTheSensorsKeysAndLeavesMissingReadingsAlone) {
    SensorsBarValues values;
    values.temperatures = {{SensorTemperatureKind::cpu, 52.4}};
    MenuBarStabilizer stabilizer(BarPrecision::stable);
    // The grid is built once and values is changed afterwards. The expectations rely on text()
    // reading the current values on every call.
    const SensorsGrid grid{defaultGrid, values, 0.38, TemperatureUnit::celsius};
    EXPECT_EQ(grid.text(SensorsGridItem::cpuTemperature, stabilizer), "52°");
    values.temperatures[SensorTemperatureKind::cpu] = 52.9;  // less than a degree from the shown 52
    EXPECT_EQ(grid.text(SensorsGridItem::cpuTemperature, stabilizer), "52°");
    values.temperatures[SensorTemperatureKind::cpu] = 53.6;
    // 53.6 is more than a degree from the shown 52, so the shown value moves to 54, and that is
    // what the stabilizer keeps.
    EXPECT_EQ(grid.text(SensorsGridItem::cpuTemperature, stabilizer), "54°");
    EXPECT_EQ(grid.text(SensorsGridItem::fanPercent, stabilizer), "38\u202F%");
    EXPECT_EQ(grid.text(SensorsGridItem::fanPercent, stabilizer), "38\u202F%");

    // The single-row picture's keys: switching layouts keeps the steadying.
    EXPECT_DOUBLE_EQ(stabilizer.shown.at(StabilizerKey::bar("sensors.cpu")), 54);
    EXPECT_DOUBLE_EQ(stabilizer.shown.at(StabilizerKey::bar("sensors.fanPercent")), 38);
    EXPECT_EQ(stabilizer.shown.size(), 2U);
    // Missing readings give an em dash without adding a key, so the count stays at two.
    EXPECT_EQ(grid.text(SensorsGridItem::gpuTemperature, stabilizer), "\u2014");
    EXPECT_EQ(grid.text(SensorsGridItem::cpuFrequency, stabilizer), "\u2014");
    EXPECT_EQ(stabilizer.shown.size(), 2U);
}

TEST_F(SensorsGridTest, SpokenNamesAndPhrases) {
    const SensorsBarValues values;
    const SensorsGrid grid{defaultGrid, values, std::nullopt, TemperatureUnit::celsius};
    // fanRPM and fanPercent both read as "fans", as the labels of the first test also show.
    EXPECT_EQ(SensorsGrid::spokenName(SensorsGridItem::ssdTemperature), "SSD");
    EXPECT_EQ(SensorsGrid::spokenName(SensorsGridItem::fanRPM), "fans");
    EXPECT_EQ(SensorsGrid::spokenName(SensorsGridItem::cpuFrequency), "CPU frequency");
    // spokenItem joins the spoken name and the given text with a space. The grid's readings can
    // add a prefix or, as the stalled case shows, replace the text with "not available".
    EXPECT_EQ(grid.spokenItem(SensorsGridItem::cpuPower, "4\u202FW"), "CPU power 4\u202FW");
    SensorsBarValues estimated;
    estimated.estimated = {SensorEnergyReading::cpu};
    const SensorsGrid approximate{defaultGrid, estimated, std::nullopt, TemperatureUnit::celsius};
    EXPECT_EQ(approximate.spokenItem(SensorsGridItem::cpuPower, "4\u202FW"),
              "approximate CPU power 4\u202FW");
    // Only the CPU counter's states change the CPU power phrase.
    EXPECT_EQ(approximate.spokenItem(SensorsGridItem::systemPower, "9\u202FW"), "system 9\u202FW");
}

}  // namespace sensors_grid_tests
}  // namespace varnel
