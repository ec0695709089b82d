/*
 * Checks how the CPU and GPU dropdown cards turn view-model values into display strings, ring
 * fractions and metric rows, under a fixed US English locale. Each test fills a CPUViewModel or
 * GPUViewModel through its setters, calls the content type's static make, and compares the result
 * field by field. Table cases carry a name that is streamed into every failure message, so a
 * failing row can be told apart from the others in the loop. The last two tests check the card
 * identifier lists per module, and that a thirty-day history request made through a range binding
 * names only the CPU series when there is no GPU.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "Foundation/LocaleSource.h"
#include "UI/Charts/LongChart.h"
#include "UI/Dropdown/CPUCoresContent.h"
#include "UI/Dropdown/CPUSummaryContent.h"
#include "UI/Dropdown/GPUCardContent.h"
#include "UI/Dropdown/ModuleCardIDs.h"
#include "UI/Values/SampleHistory.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/CPUViewModel.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"
#include "UI/ViewModels/GPUViewModel.h"

namespace varnel {
namespace cpu_cards_content_tests {

// The non-finite inputs drive each formatter's dash or clamping path.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class CPUCardsContent : public ::testing::Test {
protected:
    // Every expected string assumes US English digit grouping and decimal marks, as in 1,234.50.
    // The locale is set before each test so results do not depend on the machine's own settings.
    void SetUp() override { LocaleSource::current().setLocale("en_US.UTF-8"); }
};

// User plus system decides the hero figure, the idle row and the ring fraction. For example, 0.2 +
// 0.1 = 0.3 reads as hero 30, idle 70 % and ring 0.3. An overfull 0.7 + 0.45 = 1.15 is clamped to
// 1, giving 100, 0 % and a full ring.
TEST_F(CPUCardsContent, SummaryFigures) {
    struct Case {
        const char* name;
        bool hasData;
        double user, system;
        const char* hero;
        bool unit;
        const char* idle;
        double ring;
    };
    // Non-finite loads split two ways. A NaN user share shows the dash without a unit, yet idle
    // still reads 0 % and the ring stays empty. An infinite one clamps like any overfull load.
    // Without data, the hero and idle figures are both dashes even though the shares are set.
    const Case cases[] = {
        {"over full reads 100 and idle 0", true, 0.7, 0.45, "100", true, "0\u202F%", 1},
        {"part load", true, 0.2, 0.1, "30", true, "70\u202F%", 0.3},
        {"no data", false, 0.2, 0.1, "\u2014", false, "\u2014", 0},
        {"not a number", true, nan, 0.1, "\u2014", false, "0\u202F%", 0},
        {"infinite", true, inf, 0.1, "100", true, "0\u202F%", 1},
    };
    for (const Case& c : cases) {
        CPUViewModel model;
        model.setHasData(c.hasData);
        model.setUser(c.user);
        model.setSystem(c.system);
        const auto content = CPUSummaryContent::make(model);
        EXPECT_EQ(content.hero, c.hero) << c.name;
        EXPECT_EQ(content.heroUnit.has_value(), c.unit) << c.name;
        // This is an ASSERT rather than an EXPECT because rows[2] is indexed next, and a shorter
        // vector would be read out of range.
        ASSERT_EQ(content.rows.size(), 3u) << c.name;
        EXPECT_EQ(content.rows[2].label, "Idle") << c.name;
        EXPECT_EQ(content.rows[2].value, c.idle) << c.name;
        // The idle row keeps the track swatch in every case, including no data.
        EXPECT_EQ(content.rows[2].swatch, VNColor::track) << c.name;
        EXPECT_DOUBLE_EQ(content.ringValue, c.ring) << c.name;
    }
}

TEST_F(CPUCardsContent, SummaryRowsUptimeAndLoadFigure) {
    CPUViewModel model;
    model.setLoadAverage(LoadAverage{1.5, 2, 3});
    // Before the first sample: dashes everywhere but the load figure, which follows the load average.
    auto empty = CPUSummaryContent::make(model);
    EXPECT_EQ(empty.rows[0].value, "\u2014");
    EXPECT_EQ(empty.rows[1].value, "\u2014");
    EXPECT_EQ(empty.uptime, "\u2014");
    EXPECT_EQ(empty.loadFigure, "1.50");

    model.setHasData(true);
    model.setUser(0.254);
    model.setSystem(0.1);
    // Two days, three hours and two minutes of uptime read as Up 2 d 3 h: the two minutes do not
    // appear in the text.
    model.setUptime(2 * 86400 + 3 * 3600 + 120);
    const auto content = CPUSummaryContent::make(model);
    // A user share of 0.254 rounds to 25 %, while the hero adds the unrounded shares: 0.254 + 0.1
    // = 0.354, shown as 35.
    EXPECT_EQ(content.rows[0], (MetricRowContent{"User", "25\u202F%", VNColor::cpuUser}));
    EXPECT_EQ(content.rows[1], (MetricRowContent{"System", "10\u202F%", VNColor::cpuSystem}));
    EXPECT_EQ(content.uptime, "Up 2\u202Fd 3\u202Fh");
    EXPECT_EQ(content.hero, "35");

    // The figure follows the first of the three averages, so an infinite first value alone turns
    // it into the dash, just as having no load average at all does.
    model.setLoadAverage(LoadAverage{inf, 0, 0});
    EXPECT_EQ(CPUSummaryContent::make(model).loadFigure, "\u2014");
    model.setLoadAverage(std::nullopt);
    EXPECT_EQ(CPUSummaryContent::make(model).loadFigure, "\u2014");
}

// Each average is written with two decimals and grouping, and a non-finite one becomes a dash in
// its own place. The three are joined by middle dots, and a missing load average gives one single
// dash.
TEST_F(CPUCardsContent, LoadAverageText) {
    EXPECT_EQ(loadAverageText(LoadAverage{1.5, inf, 0.75}), "1.50 \u00B7 \u2014 \u00B7 0.75");
    EXPECT_EQ(loadAverageText(LoadAverage{1234.5, nan, 0}), "1,234.50 \u00B7 \u2014 \u00B7 0.00");
    EXPECT_EQ(loadAverageText(std::nullopt), "\u2014");
    EXPECT_EQ(loadAverageLabel(), "Load average (1 \u00B7 5 \u00B7 15\u202Fmin)");
}

TEST_F(CPUCardsContent, PerformanceRows) {
    CPUViewModel model;
    EXPECT_FALSE(CPUPerformanceContent::make(model, true)) << "no performance: no divider, rows or button";

    // A default CPUPerformance with no frequency entries still yields generic Frequency and Power
    // rows, both dashes.
    model.setPerformance(CPUPerformance{});
    const auto bare = CPUPerformanceContent::make(model, true);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->rows, (std::vector<MetricRowContent>{{"Frequency", "\u2014"}, {"Power", "\u2014"}}));

    // Passing false keeps the content, marked as not shown, but leaves it without rows.
    const auto hidden = CPUPerformanceContent::make(model, false);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->isShown);
    EXPECT_TRUE(hidden->rows.empty());

    CPUPerformance performance;
    // Each entry's name is put before the word frequency. 3.2e9 Hz reads 3.20 GHz, and the entry
    // without a frequency value reads as the dash even though its last field is set.
    performance.frequencies = {{"0", "Performance", 3.2e9, std::nullopt},
                               {"1", "Efficiency", std::nullopt, 0.5}};
    performance.power = 4.2;
    performance.powerIsEstimated = true;
    model.setPerformance(performance);
    const auto rows = CPUPerformanceContent::make(model, true)->rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (MetricRowContent{"Performance frequency", "3.20\u202FGHz"}));
    EXPECT_EQ(rows[1], (MetricRowContent{"Efficiency frequency", "\u2014"}));
    // Power is written with one decimal in watts, and an estimated value carries the shared help
    // text.
    EXPECT_EQ(rows[2].value, "4.2\u202FW");
    EXPECT_EQ(rows[2].help, CPUPerformance::estimatedPowerHelp());

    performance.powerIsEstimated = false;
    model.setPerformance(performance);
    EXPECT_FALSE(CPUPerformanceContent::make(model, true)->rows[2].help) << "a measured power has no help";
    performance.powerIsEstimated = true;
    performance.power = inf;
    model.setPerformance(performance);
    EXPECT_FALSE(CPUPerformanceContent::make(model, true)->rows[2].help)
        << "nor an estimate that is not finite";
}

TEST_F(CPUCardsContent, Cores) {
    CPUViewModel model;
    EXPECT_FALSE(CPUCoresContent::make(model, true)) << "no core: the card draws nothing";

    std::vector<CoreLoad> cores;
    // Ten cores: the first four are at level 0 with load 0.5, the other six at level 1 with load
    // 0.25. The per-level averages are therefore 50 % and 25 %, and the summary counts 4 and 6.
    for (int i = 0; i < 10; ++i)
        cores.push_back({i, i < 4 ? 0 : 1, i < 4 ? 0.5 : 0.25});
    model.setCores(cores);
    model.setLevels({{0, "Performance"}, {1, "Efficiency"}});
    const auto split = CPUCoresContent::make(model, true);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->summary, "4 Performance \u00B7 6 Efficiency");
    EXPECT_EQ(split->averages,
              (std::vector<MetricRowContent>{{"Performance", "50\u202F%", VNColor::coreLevel(0)},
                                             {"Efficiency", "25\u202F%", VNColor::coreLevel(1)}}));
    // The expected width grows with the ten columns and their nine gaps: 100 + 36 + 10 = 146.
    EXPECT_DOUBLE_EQ(split->columnsWidth(), 10 * 10 + 9 * 4 + 10);
    // Passing false drops the per-level average rows while the content itself is still returned.
    EXPECT_TRUE(CPUCoresContent::make(model, false)->averages.empty());

    // A level without cores averages to the dash; levels past 3 are slate, negative ones iris.
    model.setLevels({{5, "Big"}, {-1, std::nullopt}});
    const auto odd = CPUCoresContent::make(model, true);
    // No core sits at level 5 or -1, so both counts are 0. The level without a name is called
    // Level -1.
    EXPECT_EQ(odd->summary, "0 Big \u00B7 0 Level -1");
    EXPECT_EQ(odd->averages[0].value, "\u2014");
    EXPECT_EQ(odd->averages[0].swatch, color(PaletteColor::slate));
    EXPECT_EQ(odd->averages[1].swatch, color(PaletteColor::iris));

    // With no levels the content still exists, since it is dereferenced here, but its summary is
    // empty.
    model.setLevels({});
    EXPECT_EQ(CPUCoresContent::make(model, true)->summary, "");

    // A processor without performance levels: its one level has no name and reads as its core
    // count, counted by the plural rules; a hybrid one keeps its two levels (above).
    const struct {
        int count;
        const char* text;
    } uniform[] = {{8, "8 cores"}, {1, "1 core"}};
    for (const auto& u : uniform) {
        std::vector<CoreLoad> same;
        for (int i = 0; i < u.count; ++i)
            same.push_back({i, 0, 0.5});
        model.setCores(same);
        model.setLevels({{0, std::nullopt}});
        const auto plain = CPUCoresContent::make(model, true);
        EXPECT_EQ(plain->summary, u.text);
        // The one unnamed level borrows the core count text as the label of its average row.
        EXPECT_EQ(plain->averages,
                  (std::vector<MetricRowContent>{{u.text, "50\u202F%", VNColor::coreLevel(0)}}));
    }
}

TEST_F(CPUCardsContent, GPUFigures) {
    GPUViewModel gpu;
    gpu.setDeviceUtilization(0.42);
    gpu.setRendererUtilization(0.4);
    // 512 × 1024 × 1024 bytes reads as 512 MB, so this figure counts in powers of 1024.
    gpu.setMemoryInUseBytes(512.0 * 1024 * 1024);
    GPUPerformance performance;
    performance.power = inf;
    gpu.setPerformance(performance);

    // Before the first sample the ring is empty and its figures dashes; performance rows still show.
    auto before = GPUCardContent::make(gpu, HistoryRange::live, nullptr, nullptr, Date{});
    EXPECT_EQ(before.ringValue, 0);
    EXPECT_EQ(before.ringFigure, "\u2014");
    EXPECT_FALSE(before.ringUnit);
    EXPECT_EQ(before.rows, (std::vector<MetricRowContent>{
                               {"Memory in use", "\u2014"}, {"Frequency", "\u2014"}, {"Power", "\u2014"}}))
        << "no maximum temperature: no temperature row";
    EXPECT_FALSE(before.name);

    gpu.setHasData(true);
    gpu.setName("Test GPU");
    // The fields are frequency, power, temperature and unit, in that order. 1.3e9 Hz reads 1.30
    // GHz, 12.34 W reads 12.3 W, and 71.5 °C rounds up to 72.
    performance = {1.3e9, 12.34, 71.5, TemperatureUnit::celsius};
    gpu.setPerformance(performance);
    const auto content = GPUCardContent::make(gpu, HistoryRange::live, nullptr, nullptr, Date{});
    EXPECT_EQ(content.name, "Test GPU");
    // The ring follows the device utilization of 0.42, not the renderer's 0.4.
    EXPECT_DOUBLE_EQ(content.ringValue, 0.42);
    EXPECT_EQ(content.ringFigure, "42");
    EXPECT_EQ(content.ringUnit, "%");
    // No renderer or tiler rows, whatever the model holds: no Linux driver gives them.
    EXPECT_EQ(content.rows, (std::vector<MetricRowContent>{{"Memory in use", "512\u202FMB"},
                                                           {"Frequency", "1.30\u202FGHz"},
                                                           {"Power", "12.3\u202FW"},
                                                           {"Temperature (max)", "72\u202F°C"}}));
}

TEST_F(CPUCardsContent, GPUChartFollowsTheRange) {
    GPUViewModel gpu;
    // A live window of 120 s shapes only the live range: the hour range's caption stays 1 h
    // whatever the window is.
    gpu.setLiveWindow(120);
    EXPECT_EQ(GPUCardContent::make(gpu, HistoryRange::hour, nullptr, nullptr, Date{}).caption,
              "1\u202Fh ago \u2192 now");
    const auto live = GPUCardContent::make(gpu, HistoryRange::live, nullptr, nullptr, Date{});
    EXPECT_EQ(live.caption, "2\u202Fmin ago \u2192 now");
    EXPECT_DOUBLE_EQ(live.window, 120);
    EXPECT_FALSE(live.slotCount);
    // The series pointer is present even without history, so the count can be read directly.
    EXPECT_EQ(live.series->count(), 0u) << "a missing history entry draws an empty chart";

    // A thirty-day long chart: its first series over the long window and slots, no steps.
    LongChart chart;
    chart.range = LongHistoryRange::thirtyDays;
    chart.now = Date{} + std::chrono::hours(24 * 400);
    // Once a long chart is passed, it overrides the live range. The window becomes 30 × 86400 =
    // 2,592,000 s with 90 slots, and the caption is taken from the chart's footer.
    const auto long30 = GPUCardContent::make(gpu, HistoryRange::live, &chart, nullptr, chart.now);
    EXPECT_DOUBLE_EQ(long30.window, 30 * 86400);
    EXPECT_EQ(long30.slotCount, 90);
    EXPECT_TRUE(long30.steps.empty());
    EXPECT_EQ(long30.caption, chart.footer());
}

TEST(ModuleCardIDs, DefaultOrdersAndCPUHistorySeries) {
    using V = std::vector<std::string>;
    // The boolean adds cpu.gpu right after cpu.cores here, and gpu.device at the end of the
    // history series.
    EXPECT_EQ(ModuleCardIDs::cpu(true),
              (V{"cpu.summary", "cpu.cores", "cpu.gpu", "cpu.history", "cpu.load", "cpu.processes"}));
    EXPECT_EQ(ModuleCardIDs::cpu(false),
              (V{"cpu.summary", "cpu.cores", "cpu.history", "cpu.load", "cpu.processes"}));
    EXPECT_EQ(ModuleCardIDs::memory(),
              (V{"memory.summary", "memory.breakdown", "memory.history", "memory.processes"}));
    EXPECT_EQ(ModuleCardIDs::battery(), (V{"battery.summary", "battery.power", "battery.health",
                                           "battery.history", "battery.processes"}));
    EXPECT_EQ(ModuleCardIDs::cpuHistorySeries(true), (V{"cpu.user", "cpu.system", "gpu.device"}));
    EXPECT_EQ(ModuleCardIDs::cpuHistorySeries(false), (V{"cpu.user", "cpu.system"}));
}

TEST(ModuleCardIDs, ThirtyDayRequestWithoutGPUNamesOnlyTheCPUSeries) {
    DiskHistoryViewModel disk;
    disk.setIsAvailable(true);
    disk.setIsStorageUsable(true);
    disk.setIsEnabled(true);
    // The binding is built for the module key cpu with the series list that has no GPU entry.
    const auto binding = LongChart::rangeBinding(&disk, "cpu", ModuleCardIDs::cpuHistorySeries(false));
    ASSERT_TRUE(binding);
    // Setting the range records exactly one request under cpu, carrying both the range and the
    // series names.
    binding->set(LongHistoryRange::thirtyDays);
    ASSERT_EQ(disk.requests().count("cpu"), 1u);
    EXPECT_EQ(disk.requests().at("cpu").range, LongHistoryRange::thirtyDays);
    EXPECT_EQ(disk.requests().at("cpu").seriesIDs, (std::vector<std::string>{"cpu.user", "cpu.system"}));
}

}  // namespace cpu_cards_content_tests
}  // namespace varnel
