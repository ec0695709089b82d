/*
 * Tests sensor preferences: decoding stored JSON one key at a time with a fallback for each key,
 * padding and cutting the grid to four positions, editing the bar's item order, placing the drag
 * insertion mark among laid-out chips, source texts, and writing JSON that reads back equal and
 * passes an outside parser. The fixture sets a Celsius region before each test and restores en_US
 * after it. That lets tests switch locale partway through without affecting later tests. `decode`
 * turns a failed decode into a reported failure plus default preferences, so the remaining
 * expectations still run.
 */
#include "UI/Sensors/SensorsPreferences.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include "Foundation/JSONText.h"
#include "Foundation/LocaleSource.h"
#include "UI/Sensors/SensorInsertionMark.h"
#include "UI/Sensors/SensorsSourceSetting.h"

namespace varnel {
namespace sensors_preferences_tests {

using Item = SensorsBarItem;
using Grid = SensorsGridItem;

class SensorsPreferencesTest : public ::testing::Test {
protected:
    // A region without Fahrenheit, so the region's unit is Celsius.
    void SetUp() override { LocaleSource::current().setLocale("de_DE"); }
    void TearDown() override { LocaleSource::current().setLocale("en_US"); }

    // Parses the text and requires a successful decode. On failure it returns default preferences,
    // so the caller's later checks still report their own mismatches instead of throwing from
    // `value()`.
    static SensorsPreferences decode(const char* text) {
        auto decoded = sensorsPreferencesFromJSON(nlohmann::ordered_json::parse(text));
        EXPECT_TRUE(decoded.has_value()) << text;
        return decoded.value_or(SensorsPreferences{});
    }
};

TEST_F(SensorsPreferencesTest, DecodesStoredDocumentsKeyByKey) {
    // An empty object leaves every key at its default, and the result equals a default-constructed
    // value.
    const SensorsPreferences empty = decode("{}");
    EXPECT_EQ(empty.layout, SensorsBarLayout::single);
    EXPECT_EQ(empty.grid, SensorsPreferences::defaultGrid);
    EXPECT_EQ(empty.bar, (SensorsBarConfiguration{SensorsBarStyle::value,
                                                  {Item::cpu, Item::gpu, Item::fanPercent, Item::systemPower},
                                                  false,
                                                  TemperatureUnit::celsius}));
    EXPECT_TRUE(empty.disabledSources.empty());
    EXPECT_EQ(empty, SensorsPreferences{});

    // The expected values pin down how the decoder maps this document. The stored layout still
    // decodes as single. The two known grid entries keep their places, and the remaining two
    // positions are filled as shown. `colored` and `unit` are taken as written.
    const SensorsPreferences grid = decode(R"({"layout":"grid","grid":["fanRPM","cpuPower"],
        "bar":{"style":"labeled","items":["gpu"],"colored":true,"unit":"fahrenheit"}})");
    EXPECT_EQ(grid.layout, SensorsBarLayout::single);
    EXPECT_EQ(grid.grid,
              (SensorsPreferences::Grid{Grid::fanRPM, Grid::cpuPower, Grid::fanPercent, Grid::systemPower}));
    EXPECT_EQ(grid.bar,
              (SensorsBarConfiguration{SensorsBarStyle::value,
                                       {Item::fan, Item::cpuPower, Item::fanPercent, Item::systemPower},
                                       true,
                                       TemperatureUnit::fahrenheit}));

    struct Case {
        const char* document;
        SensorsPreferences::Grid grid;
        std::vector<Item> items;
        std::set<SensorsSourceSetting> disabled;
    };
    const auto defaultItems = SensorsBarConfiguration::defaultItems();
    // Unknown or repeated bar items are dropped one by one, while a single bad grid entry or
    // source rejects the whole list. For example, a six-entry grid keeps its first four, and a
    // repeated "hid" collapses in the set. An items list left empty, whether by unknown names or
    // by being empty, becomes just cpu, but a non-array falls back to the defaults. Wrong-typed or
    // null keys, and a non-string source, fall back too.
    const Case cases[] = {
        // One unknown grid entry drops the whole grid; one unknown source drops the whole set.
        {R"({"grid":["fanRPM","heat"],"disabledSources":["hid","gpu"]})",
         SensorsPreferences::defaultGrid,
         defaultItems,
         {}},
        {R"({"grid":["fanRPM","cpuPower","cpuFrequency","ssdTemperature","fanPercent","systemPower"],
             "disabledSources":["hid","smc","hid"]})",
         {Grid::fanRPM, Grid::cpuPower, Grid::cpuFrequency, Grid::ssdTemperature},
         defaultItems,
         {SensorsSourceSetting::hid, SensorsSourceSetting::smc}},
        {R"({"bar":{"items":["cpu","fast","gpu","cpu"]}})",
         SensorsPreferences::defaultGrid,
         {Item::cpu, Item::gpu},
         {}},
        {R"({"bar":{"items":"cpu"}})", SensorsPreferences::defaultGrid, defaultItems, {}},
        {R"({"bar":{"items":["fast"]}})", SensorsPreferences::defaultGrid, {Item::cpu}, {}},
        {R"({"bar":{"items":[]}})", SensorsPreferences::defaultGrid, {Item::cpu}, {}},
        {R"({"bar":"value","layout":"row","grid":"cpuPower","disabledSources":"hid"})",
         SensorsPreferences::defaultGrid,
         defaultItems,
         {}},
        {R"({"layout":null,"grid":null,"bar":null,"disabledSources":[1]})",
         SensorsPreferences::defaultGrid,
         defaultItems,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const SensorsPreferences decoded = decode(c.document);
        // Every document in the table decodes with the single layout, whatever it stores.
        EXPECT_EQ(decoded.layout, SensorsBarLayout::single);
        EXPECT_EQ(decoded.grid, c.grid);
        EXPECT_EQ(decoded.bar.items, c.items);
        EXPECT_EQ(decoded.disabledSources, c.disabled);
    }

    // Each bar key falls back on its own.
    const SensorsPreferences bar =
        decode(R"({"bar":{"style":"thermometer","items":["ssd"],"colored":1,"unit":"kelvin"}})");
    // Each bar key falls back on its own. The style and items are kept, the non-boolean `colored`
    // becomes false, and the unknown unit becomes the region's Celsius.
    EXPECT_EQ(bar.bar, (SensorsBarConfiguration{
                           SensorsBarStyle::thermometer, {Item::ssd}, false, TemperatureUnit::celsius}));
    // In a Fahrenheit region, "Celsius" with a capital letter is not a known unit, so the fallback
    // is now Fahrenheit. This shows that unit names must match exactly.
    LocaleSource::current().setLocale("en_US");
    EXPECT_EQ(decode(R"({"bar":{"unit":"Celsius"}})").bar.unit, TemperatureUnit::fahrenheit);

    // Arrays, strings, null and numbers are rejected as roots with `notAnObject`, and the bar
    // decoder rejects them as well.
    for (const char* notObject : {"[]", "\"sensors\"", "null", "3"}) {
        const auto result = sensorsPreferencesFromJSON(nlohmann::ordered_json::parse(notObject));
        ASSERT_FALSE(result.has_value()) << notObject;
        EXPECT_EQ(result.error().problem, DecodingProblem::notAnObject);
        EXPECT_FALSE(sensorsBarConfigurationFromJSON(nlohmann::ordered_json::parse(notObject)).has_value());
    }
}

TEST_F(SensorsPreferencesTest, GridIsAlwaysFourPositions) {
    // Six entries are cut to the first four. Two entries passed to the constructor are padded to
    // four, and `setGrid` with nothing restores `defaultGrid`.
    const std::vector<Grid> six{Grid::fanRPM,         Grid::cpuPower,   Grid::cpuFrequency,
                                Grid::ssdTemperature, Grid::fanPercent, Grid::systemPower};
    EXPECT_EQ(
        SensorsPreferences::normalizedGrid(six),
        (SensorsPreferences::Grid{Grid::fanRPM, Grid::cpuPower, Grid::cpuFrequency, Grid::ssdTemperature}));
    const std::vector<Grid> two{Grid::fanRPM, Grid::cpuPower};
    const SensorsPreferences made(SensorsBarLayout::grid, two, SensorsBarConfiguration{}, {});
    EXPECT_EQ(made.grid,
              (SensorsPreferences::Grid{Grid::fanRPM, Grid::cpuPower, Grid::fanPercent, Grid::systemPower}));
    EXPECT_TRUE(made.bar.items.empty());  // the constructor does not validate the bar
    SensorsPreferences edited = made;
    edited.setGrid({});
    EXPECT_EQ(edited.grid, SensorsPreferences::defaultGrid);
}

TEST_F(SensorsPreferencesTest, EditorOperations) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::function<void(SensorsPreferences&)> edit;
        std::vector<Item> expected;
    };
    // Each case starts from grid layout with the given items, applies one edit, then checks both
    // the new order and the layout.
    const std::vector<Item> abc{Item::cpu, Item::gpu, Item::fan};
    const auto place = [](Item item, std::optional<Item> before) {
        return [=](SensorsPreferences& p) { p.placeSensor(item, before); };
    };
    const auto move = [](Item item, std::int64_t offset) {
        return [=](SensorsPreferences& p) { p.moveSensor(item, offset); };
    };
    const std::vector<Case> cases = {
        {"place before its own right neighbour", abc, place(Item::cpu, Item::gpu), abc},
        {"place before itself appends", abc, place(Item::cpu, Item::cpu), {Item::gpu, Item::fan, Item::cpu}},
        {"place before an absent item appends",
         abc,
         place(Item::cpu, Item::ssd),
         {Item::gpu, Item::fan, Item::cpu}},
        {"place a new item at the end",
         abc,
         place(Item::ssd, std::nullopt),
         {Item::cpu, Item::gpu, Item::fan, Item::ssd}},
        {"place moves left", abc, place(Item::fan, Item::cpu), {Item::fan, Item::cpu, Item::gpu}},
        {"place takes out repeats",
         {Item::cpu, Item::gpu, Item::cpu},
         place(Item::cpu, Item::gpu),
         {Item::cpu, Item::gpu}},
        {"move right", abc, move(Item::cpu, 1), {Item::gpu, Item::cpu, Item::fan}},
        {"move the second to last right appends", abc, move(Item::gpu, 1), {Item::cpu, Item::fan, Item::gpu}},
        {"move left", abc, move(Item::fan, -1), {Item::cpu, Item::fan, Item::gpu}},
        {"move the first left", abc, move(Item::cpu, -1), abc},
        {"move the last right", abc, move(Item::fan, 1), abc},
        {"move an absent item", abc, move(Item::ssd, -1), abc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SensorsPreferences preferences;
        preferences.layout = SensorsBarLayout::grid;
        preferences.bar.items = c.items;
        c.edit(preferences);
        EXPECT_EQ(preferences.bar.items, c.expected);
        // Every place call switches to single layout, even one that keeps the order. A move does
        // so only when it reorders something. So grid layout survives only the move cases whose
        // expected order equals their input.
        const bool changesNothing = c.expected == c.items && std::string_view(c.name).starts_with("move");
        EXPECT_EQ(preferences.layout, changesNothing ? SensorsBarLayout::grid : SensorsBarLayout::single);
    }

    SensorsPreferences preferences;
    preferences.layout = SensorsBarLayout::grid;
    preferences.bar.items = {Item::cpu};
    // The last remaining item cannot be removed, and an absent item cannot either. Both calls
    // return false and leave the items and layout alone.
    EXPECT_FALSE(preferences.removeSensor(Item::cpu));
    EXPECT_FALSE(preferences.removeSensor(Item::gpu));
    EXPECT_EQ(preferences.bar.items, std::vector<Item>{Item::cpu});
    EXPECT_EQ(preferences.layout, SensorsBarLayout::grid);
    preferences.bar.items = {Item::gpu, Item::cpu, Item::fan, Item::gpu};
    // Removing gpu takes out both of its copies, reports true and switches to single layout.
    EXPECT_TRUE(preferences.removeSensor(Item::gpu));
    EXPECT_EQ(preferences.bar.items, (std::vector<Item>{Item::cpu, Item::fan}));
    EXPECT_EQ(preferences.layout, SensorsBarLayout::single);
}

TEST_F(SensorsPreferencesTest, InsertionMark) {
    // Two rows of chips 40 wide, 20 high, 10 apart: cpu gpu fan / ssd battery.
    const std::vector<SensorChip> chips{
        {Item::cpu, {0, 0, 40, 20}},  {Item::gpu, {50, 0, 40, 20}},      {Item::fan, {100, 0, 40, 20}},
        {Item::ssd, {0, 30, 40, 20}}, {Item::battery, {50, 30, 40, 20}},
    };
    struct Case {
        const char* name;
        std::optional<Item> dragging;
        Point pointer;
        SensorInsertionMark expected;
    };
    // Worked numbers, with marks placed half the 10-unit gap from a chip edge at the row's
    // vertical centre. At (15,41), left of ssd's middle x=20 in the row centred at y=40, the mark
    // goes before ssd at (0-5, 40). At (130,8), right of fan's middle 120, it goes before the next
    // row's ssd at (140+5, 10). A y of 25 lies equally far from centres 10 and 40, and the first
    // row wins.
    const Case cases[] = {
        {"left of the middle of the second row's first chip", Item::cpu, {15, 41}, {Item::ssd, {-5, 40}}},
        {"right of the first row's last chip", Item::gpu, {130, 8}, {Item::ssd, {145, 10}}},
        {"right of the last row", std::nullopt, {95, 45}, {std::nullopt, {95, 40}}},
        {"the dragged chip is skipped", Item::gpu, {60, 10}, {Item::fan, {95, 10}}},
        {"a tie between rows takes the first", std::nullopt, {125, 25}, {Item::ssd, {145, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sensorInsertionMark(c.dragging, chips, c.pointer, 10), c.expected);
    }
    // When there is no chip besides the dragged one, or no chip at all, there is nothing to insert
    // before, and the mark sits at the pointer itself.
    const std::vector<SensorChip> alone{{Item::cpu, {0, 0, 40, 20}}};
    EXPECT_EQ(sensorInsertionMark(Item::cpu, alone, {7, 9}, 10), (SensorInsertionMark{std::nullopt, {7, 9}}));
    EXPECT_EQ(sensorInsertionMark(std::nullopt, {}, {7, 9}, 10), (SensorInsertionMark{std::nullopt, {7, 9}}));
}

TEST_F(SensorsPreferencesTest, SourceTitlesDetailsAndNotices) {
    // Linux English under the Parts' keys, and notices that say what the Linux back end lacks.
    EXPECT_EQ(notice(SensorsSourceSetting::smc, SensorsSourceProblem::notResponding),
              "Hardware monitors (hwmon): not responding; Varnel will try again when the computer wakes");
    const std::pair<SensorsSourceSetting, std::string> unavailable[] = {
        {SensorsSourceSetting::smc, "Hardware monitors (hwmon): no hwmon temperatures or fans"},
        {SensorsSourceSetting::ioReportCPU, "CPU frequency and power: no energy counter gave a figure"},
        {SensorsSourceSetting::ioReportGPU,
         "GPU frequency and power: no GPU frequency from the driver, or no energy counter gave a figure"},
        {SensorsSourceSetting::hid, "Battery and drive temperatures: no battery or NVMe drive temperatures"},
    };
    for (const auto& [source, text] : unavailable)
        EXPECT_EQ(notice(source, SensorsSourceProblem::unavailable), text);
    // The detail texts use the narrow no-break space before "ms". The decimal separator follows
    // the current locale: a comma in the Celsius region set by the fixture, and a point after
    // switching to en_US.
    EXPECT_EQ(detailText(SensorsSourceSetting::ioReportCPU),
              "Each reading uses about 4\u202Fms of CPU time.");
    EXPECT_EQ(detailText(SensorsSourceSetting::hid),
              "Temperatures the hardware monitors don\u2019t provide.");
    EXPECT_EQ(detailText(SensorsSourceSetting::ioReportGPU),
              "Each reading uses about 0,1\u202Fms of CPU time.");  // de_DE
    LocaleSource::current().setLocale("en_US");
    EXPECT_EQ(detailText(SensorsSourceSetting::ioReportGPU),
              "Each reading uses about 0.1\u202Fms of CPU time.");
    EXPECT_EQ(title(SensorsSourceSetting::ioReportGPU), "GPU frequency and power");
}

TEST_F(SensorsPreferencesTest, WrittenFormRoundTripsAndReadsInAnIndependentParser) {
    SensorsPreferences preferences;
    preferences.bar = {
        SensorsBarStyle::labeled, {Item::gpuPower, Item::cpu}, true, TemperatureUnit::fahrenheit};
    preferences.grid = {Grid::cpuFrequency, Grid::fanRPM, Grid::ssdTemperature, Grid::cpuPower};
    preferences.disabledSources = {SensorsSourceSetting::ioReportGPU, SensorsSourceSetting::smc,
                                   SensorsSourceSetting::hid};
    // The written form has a fixed key order: layout, grid and bar, with the bar's own keys also
    // ordered, then disabledSources. The sources come out sorted by name whatever order they were
    // inserted in. Decoding the same JSON yields preferences equal to the ones written.
    const nlohmann::ordered_json json = toJSON(preferences);
    EXPECT_EQ(jsonText(json),
              R"({"layout":"single","grid":["cpuFrequency","fanRPM","ssdTemperature","cpuPower"],)"
              R"("bar":{"style":"labeled","items":["gpuPower","cpu"],"colored":true,"unit":"fahrenheit"},)"
              R"("disabledSources":["hid","ioReportGPU","smc"]})");
    EXPECT_EQ(sensorsPreferencesFromJSON(json), preferences);

    // The check with an outside parser is skipped where python3 is missing. The process id in the
    // file name keeps concurrent test runs from sharing a file.
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("sensors-preferences-" + std::to_string(::getpid()) + ".json");
    // Written with two-space indentation, so the outside parser reads the pretty-printed form and
    // not only the compact one.
    std::ofstream(file) << jsonText(json, 2);
    const std::string script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "assert list(d)==['layout','grid','bar','disabledSources'], list(d)\n"
        "assert list(d['bar'])==['style','items','colored','unit'], list(d['bar'])\n"
        "assert d['bar']['colored'] is True and len(d['grid'])==4\n"
        "assert d['disabledSources']==sorted(d['disabledSources'])\n";
    const std::filesystem::path scriptFile = file.string() + ".py";
    std::ofstream(scriptFile) << script;
    // `std::system` returns nonzero when any of the script's asserts fails or python3 cannot run
    // it. Both temporary files are removed before the status is checked, so a failing check leaves
    // neither file behind.
    const int status =
        std::system(("/usr/bin/python3 '" + scriptFile.string() + "' '" + file.string() + "'").c_str());
    std::filesystem::remove(file);
    std::filesystem::remove(scriptFile);
    EXPECT_EQ(status, 0);
}

}  // namespace sensors_preferences_tests
}  // namespace varnel
