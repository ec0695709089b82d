/*
 * Tests the texts, figures and colours shown by the memory and battery cards, built from view
 * models through make functions and free helpers under the en_US locale. Memory content stays all
 * dashes until the model has data; after that, shares and rows are derived from the byte counts.
 * Battery content covers charge colour thresholds, state and time text, power rows chosen by state
 * and sign, and health rows. Each case fills a fresh model through setters and compares exact
 * strings that put U+202F between number and unit.
 */
#include <gtest/gtest.h>

#include <limits>
#include "Foundation/LocaleSource.h"
#include "UI/Dropdown/BatteryCardsContent.h"
#include "UI/Dropdown/MemoryCardsContent.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/BatteryViewModel.h"
#include "UI/ViewModels/MemoryViewModel.h"

namespace varnel {
namespace memory_battery_content_tests {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Binary gibibytes; the expected texts show 16 of them as 16.0 GB.
constexpr double GiB = 1024.0 * 1024 * 1024;
// U+2014, the em dash shown for any figure without data.
const std::string dash = "\u2014";

class CardsContent : public ::testing::Test {
protected:
    // Sets the locale before each test so grouping and decimal marks match the expected strings,
    // as in 1,234.5 W.
    void SetUp() override { LocaleSource::current().setLocale("en_US.UTF-8"); }
};

// The parts add up to the total, 6 + 2 + 1 + 4 + 3 = 16 GiB; apps, kernel and compressed make the
// 9 GiB in use.
void fillMemory(MemoryViewModel& model) {
    model.setTotalBytes(16 * GiB);
    model.setAppBytes(6 * GiB);
    model.setWiredBytes(2 * GiB);
    model.setCompressedBytes(1 * GiB);
    model.setCachedBytes(4 * GiB);
    model.setFreeBytes(3 * GiB);
}

// Pressure and swap are set but hasData is not, so every figure is a dash. The ring is empty at 0
// in the secondary text colour, and the bar has no segments.
TEST_F(CardsContent, MemoryWithoutDataIsAllDashes) {
    MemoryViewModel model;
    fillMemory(model);
    model.setPressure(0.3);
    model.setSwapUsedBytes(GiB);
    const auto summary = MemorySummaryContent::make(model);
    EXPECT_EQ(summary.hero, dash);
    EXPECT_FALSE(summary.heroUnit);
    EXPECT_EQ(summary.detail, dash);
    EXPECT_EQ(summary.ringValue, 0);
    EXPECT_EQ(summary.ringFigure, dash);
    EXPECT_FALSE(summary.ringUnit);
    EXPECT_EQ(summary.ringFigureColor, VNColor::textSecondary);
    EXPECT_FALSE(summary.levelTitle);
    const auto breakdown = MemoryBreakdownContent::make(model);
    EXPECT_TRUE(breakdown.bar.segments.empty());
    for (const auto& cell : breakdown.cells)
        EXPECT_EQ(cell.value, dash) << cell.label;
}

TEST_F(CardsContent, MemorySummary) {
    MemoryViewModel model;
    model.setHasData(true);
    // A zero total still reads as a share: 0 % in use.
    auto zero = MemorySummaryContent::make(model);
    EXPECT_EQ(zero.hero, "0");
    EXPECT_EQ(zero.heroUnit, "% in use");

    fillMemory(model);
    model.setPressureLevel(PressureLevel::warning);
    // A pressure level set without a pressure value gives no ring figure and no level title.
    auto noPressure = MemorySummaryContent::make(model);
    // 9 of 16 GiB is 56.25 %, shown as 56.
    EXPECT_EQ(noPressure.hero, "56");
    EXPECT_EQ(noPressure.detail, "9.0\u202FGB of 16.0\u202FGB");
    EXPECT_EQ(noPressure.ringFigure, dash);
    EXPECT_FALSE(noPressure.levelTitle);
    EXPECT_EQ(noPressure.ringColor, VNColor::warning) << "the ring keeps the level's colour";

    model.setPressure(0.62);
    // 0.62 shows as 62 %, in the text colour of the warning level, and the level title appears.
    auto pressured = MemorySummaryContent::make(model);
    EXPECT_DOUBLE_EQ(pressured.ringValue, 0.62);
    EXPECT_EQ(pressured.ringFigure, "62");
    EXPECT_EQ(pressured.ringUnit, "%");
    EXPECT_EQ(pressured.ringFigureColor, textColor(PressureLevel::warning));
    EXPECT_EQ(pressured.levelTitle, "Elevated");

    model.setPressure(nan);
    // A NaN pressure falls back to a dash in the secondary colour.
    auto odd = MemorySummaryContent::make(model);
    EXPECT_EQ(odd.ringFigure, dash);
    EXPECT_EQ(odd.ringFigureColor, VNColor::textSecondary);
    EXPECT_EQ(odd.levelTitle, "Elevated") << "a pressure that is not a number still shows its level";
}

TEST_F(CardsContent, MemoryBreakdown) {
    MemoryViewModel model;
    model.setHasData(true);
    fillMemory(model);
    const auto content = MemoryBreakdownContent::make(model);
    // The bar spans the whole 16 GiB but has only four segments, app through cached. Free gets a
    // row but no segment, and swap, never set, reads a dash with no colour.
    EXPECT_DOUBLE_EQ(content.bar.total, 16 * GiB);
    ASSERT_EQ(content.bar.segments.size(), 4u);
    EXPECT_EQ(content.bar.segments[0], (CompositionBar::Segment{"app", 6 * GiB, VNColor::memApp}));
    EXPECT_EQ(content.bar.segments[3], (CompositionBar::Segment{"cached", 4 * GiB, VNColor::memCached}));
    EXPECT_EQ(content.cells, (std::vector<MetricRowContent>{
                                 {"Apps", "6.0\u202FGB", VNColor::memApp},
                                 {"Kernel", "2.0\u202FGB", VNColor::memWired},
                                 {"Compressed", "1.0\u202FGB", VNColor::memCompressed},
                                 {"Cached", "4.0\u202FGB", VNColor::memCached},
                                 {"Free", "3.0\u202FGB", VNColor::track},
                                 {"Swap", dash},
                             }));

    // Without a memory compressor there is no compressed figure: no segment, no row.
    model.setHasCompressor(false);
    const auto plain = MemoryBreakdownContent::make(model);
    EXPECT_EQ(plain.bar.segments.size(), 3u);
    EXPECT_EQ(plain.bar.segments[2].id, "cached");
    EXPECT_EQ(plain.cells, (std::vector<MetricRowContent>{
                               {"Apps", "6.0\u202FGB", VNColor::memApp},
                               {"Kernel", "2.0\u202FGB", VNColor::memWired},
                               {"Cached", "4.0\u202FGB", VNColor::memCached},
                               {"Free", "3.0\u202FGB", VNColor::track},
                               {"Swap", dash},
                           }));
    // The history legend starts with In use, and its second entry uses the ok colour.
    const auto legend = memoryHistoryLegend(model);
    EXPECT_EQ(legend[0].label, "In use");
    EXPECT_EQ(legend[1].swatch, VNColor::ok);
}

// While discharging, a level under 0.1 is critical, under 0.2 is warning, and 0.2 or more is ok:
// 0.099 is critical, while 0.1 and 0.19 are warning. Charging, plugged-not-charging, no state or
// no level each give ok.
TEST(BatteryContent, ChargeColour) {
    using S = BatteryState;
    struct Case {
        std::optional<double> level;
        std::optional<S> state;
        AdaptiveColor expected;
    };
    const Case cases[] = {
        {0.1, S::discharging, VNColor::warning}, {0.099, S::discharging, VNColor::critical},
        {0.05, S::charging, VNColor::ok},        {0.19, S::discharging, VNColor::warning},
        {0.2, S::discharging, VNColor::ok},      {std::nullopt, S::discharging, VNColor::ok},
        {0.05, std::nullopt, VNColor::ok},       {0.05, S::pluggedNotCharging, VNColor::ok},
    };
    for (const Case& c : cases) {
        // A missing level prints as −1 in the failure message.
        EXPECT_EQ(batteryChargeColor(c.level, c.state), c.expected) << c.level.value_or(-1);
    }
}

// An empty model shows dashes and a glyph dimmed to 0.4 opacity, drawn as discharging in the ok
// colour.
TEST_F(CardsContent, BatterySummaryAndStateText) {
    BatteryViewModel model;
    auto empty = BatterySummaryContent::make(model);
    EXPECT_EQ(empty.hero, dash);
    EXPECT_FALSE(empty.heroUnit);
    EXPECT_EQ(empty.stateText, dash);
    EXPECT_EQ(empty.glyphOpacity, 0.4);
    EXPECT_EQ(empty.glyphState, BatteryState::discharging);
    EXPECT_EQ(empty.glyphColor, VNColor::ok);

    model.setLevel(0.87);
    model.setState(BatteryState::discharging);
    EXPECT_EQ(batteryStateText(model), "Calculating\u2026");
    // 2 × 3,600 + 5 × 60 = 7,500 s reads 2 h 5 min. The same time reads remaining while
    // discharging and until full while charging, and the charged state does not show it.
    model.setTimeRemaining(2 * 3600 + 5 * 60);
    EXPECT_EQ(batteryStateText(model), "2\u202Fh 5\u202Fmin remaining");
    model.setState(BatteryState::charging);
    EXPECT_EQ(batteryStateText(model), "2\u202Fh 5\u202Fmin until full");
    model.setState(BatteryState::charged);
    EXPECT_EQ(batteryStateText(model), "Fully charged");
    const auto full = BatterySummaryContent::make(model);
    EXPECT_EQ(full.hero, "87");
    EXPECT_EQ(full.heroUnit, "%");
    EXPECT_EQ(full.glyphOpacity, 1);
    EXPECT_DOUBLE_EQ(full.glyphLevel, 0.87);
}

// System and battery rows appear only when set; the adapter row is always last. In the charged
// state, 0.04 W on either side of zero reads Idle. Charging labels the battery row Into battery,
// and discharging labels it From battery with the magnitude, so −2.5 W reads 2.5 W. An unset
// adapter reads a dash while charging and Not connected when discharging or with no state; an
// infinite system power reads a dash.
TEST_F(CardsContent, BatteryPowerRows) {
    struct Case {
        const char* name;
        std::optional<double> system, battery, adapter;
        std::optional<BatteryState> state;
        std::vector<MetricRowContent> rows;
    };
    const Case cases[] = {
        {"idle above",
         std::nullopt,
         0.04,
         96,
         BatteryState::charged,
         {{"Battery", "Idle"}, {"Power adapter", "96.0\u202FW"}}},
        {"idle below",
         std::nullopt,
         -0.04,
         96,
         BatteryState::charged,
         {{"Battery", "Idle"}, {"Power adapter", "96.0\u202FW"}}},
        {"into",
         std::nullopt,
         0.05,
         std::nullopt,
         BatteryState::charging,
         // The watt text rounds halves to even.
         {{"Into battery", "0.0\u202FW"}, {"Power adapter", dash}}},
        {"from",
         1234.5,
         -2.5,
         std::nullopt,
         BatteryState::discharging,
         {{"System power", "1,234.5\u202FW"},
          {"From battery", "2.5\u202FW"},
          {"Power adapter", "Not connected"}}},
        {"no state",
         inf,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {{"System power", dash}, {"Power adapter", "Not connected"}}},
    };
    for (const Case& c : cases) {
        BatteryViewModel model;
        model.setSystemPower(c.system);
        model.setBatteryPower(c.battery);
        model.setAdapterWatts(c.adapter);
        model.setState(c.state);
        EXPECT_EQ(batteryPowerRows(model), c.rows) << c.name;
    }
}

// Unset health fields read as dashes; 0.914 rounds to 91 %.
TEST_F(CardsContent, BatteryHealthRowsAndProcesses) {
    BatteryViewModel model;
    EXPECT_EQ(
        batteryHealthRows(model),
        (std::vector<MetricRowContent>{{"Maximum capacity", dash}, {"Cycles", dash}, {"Condition", dash}}));
    model.setHealth(0.914);
    model.setCycleCount(1234);
    model.setCondition(BatteryCondition::other("Service Soon"));
    const auto rows = batteryHealthRows(model);
    EXPECT_EQ(rows[0].value, "91\u202F%");
    EXPECT_EQ(rows[1].value, "1234") << "cycles are never grouped";
    EXPECT_EQ(batteryProcessText(999.6), "1.0\u202FW");
}

}  // namespace memory_battery_content_tests
}  // namespace varnel
