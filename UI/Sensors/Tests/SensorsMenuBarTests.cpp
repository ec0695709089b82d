/*
 * Checks how SensorsMenuBar lays out the menu-bar item. It covers the parts each style makes for a
 * list of items, the figures and templates each part carries, missing readings, how a
 * MenuBarStabilizer holds figures steady, the spoken accessibility label, and which readings a set
 * of preferences asks for. Tests pass a configuration, a SensorsBarValues and a stabilizer to
 * SensorsMenuBar::parts and compare whole BarPart lists built with the local helpers. The last
 * test checks the per-item tables of titles, labels and cost notes.
 */
#include "UI/Sensors/SensorsMenuBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include "Foundation/LocaleSource.h"

namespace varnel {
namespace sensors_menu_bar_tests {

using Item = SensorsBarItem;

const std::string dash = "\u2014";
// Tone of every uncoloured line and of the thermometer symbol.
const BarTone primary = BarTone::primary();
using Shown = std::pair<std::string, std::string>;

class SensorsMenuBarTest : public ::testing::Test {
protected:
    void SetUp() override { LocaleSource::current().setLocale("en_US"); }

    // Baseline readings. In the bar they show as 52° and 62°, 1250 rpm (a multiple of 50 in every
    // case here), 46 %, 12 W, 7 W and 2.3 GHz; the spoken label keeps more precision.
    static SensorsBarValues values() {
        SensorsBarValues v;
        v.temperatures[SensorTemperatureKind::cpu] = 52.4;
        v.temperatures[SensorTemperatureKind::gpu] = 61.6;
        v.fanRPM = 1234;
        v.fanFraction = 0.456;
        v.systemPower = 12.3;
        v.cpuPower = 7.04;
        v.cpuFrequency = 2.345e9;
        return v;
    }

    static std::vector<BarPart> parts(SensorsBarStyle style, std::vector<Item> items, bool colored = false,
                                      const SensorsBarValues& v = values(),
                                      TemperatureUnit unit = TemperatureUnit::celsius) {
        // Each call gets a new exact-precision stabilizer, so no case inherits figures shown by
        // another.
        MenuBarStabilizer stabilizer(BarPrecision::exact);
        return SensorsMenuBar::parts({style, std::move(items), colored, unit}, v, stabilizer);
    }
};

// Pairs a shown value with its template text. The template stays the same when the value is a
// dash, as the missing-figure test shows.
BarPart text(std::string value, std::string templateText) {
    return BarPart{BarPart::Text{std::move(value), std::move(templateText)}};
}
BarPart thermometer() { return BarPart{BarPart::Symbol{"thermometer.medium", primary}}; }
BarLine plain(std::string value) { return BarLine{"", primary, std::move(value)}; }
BarPart stacked(BarLine top, BarLine bottom, std::string templateText) {
    return BarPart{BarPart::Stacked{std::move(top), std::move(bottom), std::move(templateText)}};
}
BarPart single(BarLine line, std::string templateText) {
    return BarPart{BarPart::Single{std::move(line), std::move(templateText)}};
}

// One item gives a single text part, preceded by the thermometer symbol in that style. Several
// items are paired into stacked parts, and an odd one out ends as a single. A pair carries one
// template, chosen by rank, with the top item's template on a tie. Inside pairs and labeled parts
// the fan drops its unit. The labeled style uses palette tones only when coloured, packs one or
// two items into one part, and pairs them from three items on. Repeats are dropped, and an empty
// list falls back to the CPU temperature.
TEST_F(SensorsMenuBarTest, PartsForEveryStyleAndItemCount) {
    const BarTone iris = BarTone::palette(PaletteColor::iris);
    const BarTone amber = BarTone::palette(PaletteColor::amber);
    const BarTone slate = BarTone::palette(PaletteColor::slate);
    const BarTone coral = BarTone::palette(PaletteColor::coral);
    struct Case {
        const char* name;
        SensorsBarStyle style;
        std::vector<Item> items;
        bool colored;
        std::vector<BarPart> expected;
    };
    const std::vector<Case> cases = {
        {"value, one item", SensorsBarStyle::value, {Item::cpu}, false, {text("52°", "188°")}},
        {"value, one fan item carries its unit",
         SensorsBarStyle::value,
         {Item::fan},
         false,
         {text("1250\u202Frpm", "8888\u202Frpm")}},
        {"thermometer, one item",
         SensorsBarStyle::thermometer,
         {Item::fan},
         true,
         {thermometer(), text("1250\u202Frpm", "8888\u202Frpm")}},
        {"value, two items take the wider template",
         SensorsBarStyle::value,
         {Item::fan, Item::cpuFrequency},
         true,
         {stacked(plain("1250"), plain("2.3\u202FGHz"), "888\u202FMHz")}},
        {"value, odd count ends with a single",
         SensorsBarStyle::value,
         {Item::cpu, Item::gpu, Item::fanPercent},
         false,
         {stacked(plain("52°"), plain("62°"), "188°"), single(plain("46\u202F%"), "100\u202F%")}},
        {"value, equal ranks take the top template",
         SensorsBarStyle::value,
         {Item::fanPercent, Item::systemPower},
         false,
         {stacked(plain("46\u202F%"), plain("12\u202FW"), "100\u202F%")}},
        {"thermometer, four items",
         SensorsBarStyle::thermometer,
         {Item::cpu, Item::gpu, Item::fanPercent, Item::systemPower},
         true,
         {thermometer(), stacked(plain("52°"), plain("62°"), "188°"),
          stacked(plain("46\u202F%"), plain("12\u202FW"), "100\u202F%")}},
        {"labeled, one item",
         SensorsBarStyle::labeled,
         {Item::cpuPower},
         true,
         {BarPart{BarPart::Labeled{{{"CPU", iris, "7\u202FW"}}, "188\u202FW"}}}},
        {"labeled, two items in one part",
         SensorsBarStyle::labeled,
         {Item::fan, Item::cpuFrequency},
         false,
         {BarPart{BarPart::Labeled{{{"FAN", primary, "1250"}, {"CPU", primary, "2.3\u202FGHz"}},
                                   "888\u202FMHz"}}}},
        {"labeled, three coloured items",
         SensorsBarStyle::labeled,
         {Item::cpu, Item::gpu, Item::fan},
         true,
         {stacked({"CPU", iris, "52°"}, {"GPU", amber, "62°"}, "188°"),
          single({"FAN", slate, "1250"}, "8888")}},
        {"labeled, four items",
         SensorsBarStyle::labeled,
         {Item::cpu, Item::gpu, Item::fanPercent, Item::systemPower},
         true,
         {stacked({"CPU", iris, "52°"}, {"GPU", amber, "62°"}, "188°"),
          stacked({"FAN", slate, "46\u202F%"}, {"SYS", coral, "12\u202FW"}, "100\u202F%")}},
        {"repeats shown once", SensorsBarStyle::value, {Item::cpu, Item::cpu}, false, {text("52°", "188°")}},
        {"an empty bar shows the CPU temperature", SensorsBarStyle::value, {}, false, {text("52°", "188°")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parts(c.style, c.items, c.colored), c.expected);
    }
}

TEST_F(SensorsMenuBarTest, MissingFiguresAndUnits) {
    SensorsBarValues none;
    none.fanRPM = std::nan("");
    none.systemPower = INFINITY;
    // A NaN rpm shows a dash but keeps the fan's template.
    EXPECT_EQ(parts(SensorsBarStyle::thermometer, {Item::fan}, false, none),
              (std::vector<BarPart>{thermometer(), text(dash, "8888\u202Frpm")}));
    // Five missing items make two stacked parts and a closing single, all showing dashes.
    const std::vector<BarPart> allMissing =
        parts(SensorsBarStyle::value,
              {Item::battery, Item::systemPower, Item::cpuFrequency, Item::fanPercent, Item::gpuPower}, false,
              none);
    ASSERT_EQ(allMissing.size(), 3U);
    EXPECT_EQ(allMissing[0], stacked(plain(dash), plain(dash), "188\u202FW"));
    EXPECT_EQ(allMissing[2], single(plain(dash), "188\u202FW"));
    // Fahrenheit changes the figure (52.4 °C → 126°) but not the 188° template.
    EXPECT_EQ(parts(SensorsBarStyle::value, {Item::cpu}, false, values(), TemperatureUnit::fahrenheit),
              (std::vector<BarPart>{text("126°", "188°")}));
}

// A stable stabilizer keeps each item's last shown figure, keyed per item, until the reading moves
// a whole step. 52.9 °C would round to 53, yet 52° holds until the reading reaches 53.0. The fan
// holds 1250 at 1290 and moves at 1300.
TEST_F(SensorsMenuBarTest, SteadyFiguresMoveByWholeStepsPerItem) {
    MenuBarStabilizer stabilizer(BarPrecision::stable);
    const SensorsBarConfiguration configuration{
        SensorsBarStyle::value, {Item::cpu, Item::fan}, false, TemperatureUnit::celsius};
    SensorsBarValues v = values();
    const auto shown = [&] {
        const std::vector<BarPart> result = SensorsMenuBar::parts(configuration, v, stabilizer);
        const auto& pair = std::get<BarPart::Stacked>(result.at(0).value);
        return std::pair(pair.top.value, pair.bottom.value);
    };
    EXPECT_EQ(shown(), Shown("52°", "1250"));
    v.temperatures[SensorTemperatureKind::cpu] = 52.9;
    v.fanRPM = 1290;
    EXPECT_EQ(shown(), Shown("52°", "1250"));
    v.temperatures[SensorTemperatureKind::cpu] = 53.0;
    v.fanRPM = 1300;
    EXPECT_EQ(shown(), Shown("53°", "1300"));
    EXPECT_TRUE(stabilizer.shown.contains(StabilizerKey::bar("sensors.cpu")));
    EXPECT_TRUE(stabilizer.shown.contains(StabilizerKey::bar("sensors.fan")));
}

// The label starts with "Sensors" and speaks each item once, in order. An estimated reading is
// spoken as approximate and a not-updating one as not available. Power is spoken with one decimal
// (7.0 W) where the bar shows 7 W.
TEST_F(SensorsMenuBarTest, SpokenLabel) {
    SensorsBarValues v = values();
    v.cpuPower = 7;
    v.estimated = {SensorEnergyReading::cpu};
    v.notUpdating = {SensorEnergyReading::gpu};
    EXPECT_EQ(
        SensorsMenuBar::accessibilityLabel(
            {SensorsBarStyle::labeled, {Item::cpuPower, Item::gpuPower}, false, TemperatureUnit::celsius}, v),
        "Sensors, approximate CPU power 7.0\u202FW, GPU power not available");

    // Here the missing GPU temperature and the unset GPU power read as a dash, and the fan speed
    // is spoken unrounded (1234 rpm). Fahrenheit gets a narrow space before °F, 2.346 GHz becomes
    // 2.35 GHz, and the repeated cpu item is dropped.
    SensorsBarValues w = values();
    w.temperatures.erase(SensorTemperatureKind::gpu);
    w.notUpdating = {SensorEnergyReading::cpu};
    w.cpuFrequency = 2.346e9;
    EXPECT_EQ(
        SensorsMenuBar::accessibilityLabel(
            {SensorsBarStyle::value,
             {Item::cpu, Item::gpu, Item::fan, Item::fanPercent, Item::systemPower, Item::cpuPower,
              Item::cpuFrequency, Item::gpuPower, Item::cpu},
             false,
             TemperatureUnit::fahrenheit},
            w),
        "Sensors, CPU 126\u202F°F, GPU \u2014, fans 1234\u202Frpm, fans 46\u202F%, system power 12.3\u202FW, "
        "CPU power not available, CPU frequency 2.35\u202FGHz, GPU power \u2014");

    // On a machine without energy counters, a stored CPU power or frequency shows its dash and the
    // label (the item's tooltip) says why, once; items that don't need the counters say nothing more.
    SensorsBarValues none = values();
    none.withoutEnergyCounters = true;
    none.cpuPower.reset();
    none.cpuFrequency.reset();
    const std::string why =
        ". CPU frequency and power can\u2019t be shown: this computer exposes no energy counters to the "
        "system.";
    const auto spoken = [&](std::vector<Item> items) {
        return SensorsMenuBar::accessibilityLabel(
            {SensorsBarStyle::value, std::move(items), false, TemperatureUnit::celsius}, none);
    };
    EXPECT_EQ(spoken({Item::cpu, Item::cpuPower, Item::cpuFrequency}),
              "Sensors, CPU 52\u202F°C, CPU power \u2014, CPU frequency \u2014" + why);
    EXPECT_EQ(spoken({Item::cpuFrequency}), "Sensors, CPU frequency \u2014" + why);
    EXPECT_EQ(spoken({Item::cpu, Item::gpuPower}).find("energy counters"), std::string::npos);
}

// readings() turns preferences into what must be read: a set of temperature kinds plus four flags.
// The kinds follow the chosen items, and an empty item list requests nothing. The grid layout
// reads its grid list in place of bar.items.
TEST_F(SensorsMenuBarTest, ReadingsPerConfiguration) {
    struct Case {
        const char* name;
        SensorsPreferences preferences;
        SensorsBarReadings expected;
    };
    SensorsPreferences defaults;
    SensorsPreferences expensive = defaults;
    expensive.bar.items = {Item::ssd, Item::cpuFrequency, Item::gpuPower, Item::fan, Item::battery};
    SensorsPreferences empty = defaults;
    empty.bar.items.clear();
    SensorsPreferences grid = defaults;
    grid.layout = SensorsBarLayout::grid;
    grid.bar.items = {Item::gpuPower};
    grid.grid = {SensorsGridItem::batteryTemperature, SensorsGridItem::fanRPM, SensorsGridItem::cpuPower,
                 SensorsGridItem::ssdTemperature};
    const Case cases[] = {
        {"defaults",
         defaults,
         {{SensorTemperatureKind::cpu, SensorTemperatureKind::gpu}, true, true, false, false}},
        {"expensive items",
         expensive,
         {{SensorTemperatureKind::ssd, SensorTemperatureKind::battery}, true, false, true, true}},
        {"empty list", empty, {}},
        {"grid layout reads the grid",
         grid,
         {{SensorTemperatureKind::battery, SensorTemperatureKind::ssd}, true, false, true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SensorsMenuBar::readings(c.preferences), c.expected) << c.name;
}

// Each item round-trips through toString, and an item is expensive exactly when it has a cost
// note. costNotes gives one note per expensive source, in item order, with CPU power and frequency
// sharing one, so these four items give two notes.
TEST(SensorsBarItem, TablesOfTheItems) {
    EXPECT_EQ(title(Item::systemPower), "System power");
    EXPECT_EQ(title(Item::fan), "Fans (rpm)");
    EXPECT_EQ(shortLabel(Item::battery), "BAT");
    EXPECT_EQ(shortLabel(Item::systemPower), "SYS");
    EXPECT_EQ(title(SensorsBarStyle::thermometer), "Thermometer and value");
    for (Item item : allSensorsBarItems) {
        EXPECT_EQ(sensorsBarItemFromString(toString(item)), item);
        EXPECT_EQ(isExpensive(item), costNote(item).has_value()) << toString(item);
    }
    const std::vector<Item> items{Item::gpuPower, Item::cpu, Item::cpuFrequency, Item::cpuPower};
    const std::vector<std::string> notes = costNotes(items);
    ASSERT_EQ(notes.size(), 2U);
    EXPECT_EQ(notes[0].substr(0, 9), "GPU power");
    EXPECT_EQ(
        notes[1],
        "CPU power and frequency use about 4\u202Fms of CPU time per reading; in the panel they\u2019re "
        "read no more often than every 5\u202Fs.");
}

}  // namespace sensors_menu_bar_tests
}  // namespace varnel
