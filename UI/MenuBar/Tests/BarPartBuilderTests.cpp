/*
 * Exercises BarPartBuilder: its step counts per scale, how it quantises fractions and values into
 * heights, the chart, mirror, ring and labelled-bar parts it appends to its parts list, and the
 * percent and rate texts it formats through a MenuBarStabilizer. In the Stable precision samples
 * are read in groups of 5 and the stabilizer holds shown values between calls; in the Exact
 * precision samples are read one by one. The last tests build whole MenuBarSnapshot objects from a
 * DashboardModel. They check the parts, the spoken labels and how the stabilizer's text cache
 * follows the locale's generation.
 */
#include "UI/MenuBar/BarPartBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "Foundation/LocaleSource.h"
#include "UI/Sensors/SensorsMenuBar.h"
#include "UI/Values/ModuleSettings.h"
#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace bar_part_builder_tests {

// NaN marks a missing sample; the builder turns it into the gap height 255.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
using Heights = std::vector<std::uint8_t>;

// Values are 2 seconds apart; the size argument is the value count but at least 1, so an empty
// list never passes a size of 0.
SampleHistory history(std::vector<double> values) {
    return SampleHistory(std::max<std::size_t>(values.size(), 1), values, std::chrono::seconds(2), Date{});
}

// n samples whose value is f(i).
template <class F>
SampleHistory historyOf(std::size_t n, F f) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = f(i);
    return history(values);
}

// Members are built in declaration order, so the stabilizer and scratch exist before the builder
// that is handed them; moving builder above them would pass it objects not yet constructed.
struct Fixture {
    // Scale 2 and monochrome by default, which the rows below assume, e.g. 18 mirror steps and
    // primary and secondary tones.
    explicit Fixture(BarPrecision precision, int scale = 2, bool colored = false)
        : stabilizer(precision), builder(scale, colored, stabilizer, scratch) {}
    MenuBarStabilizer stabilizer;
    BarBuildScratch scratch;
    BarPartBuilder builder;
};

// Every count but the battery's is the scale-1 count times the scale; the battery gives 16, 33, 50
// rather than 16, 32, 48.
TEST(BarPartBuilder, PixelStepsFollowTheScale) {
    struct Row {
        int scale;
        int chart, mirror, level, composition, battery, labeledBar;
    };
    for (const Row& row :
         {Row{1, 16, 9, 24, 28, 16, 22}, Row{2, 32, 18, 48, 56, 33, 44}, Row{3, 48, 27, 72, 84, 50, 66}}) {
        SCOPED_TRACE(row.scale);
        Fixture f(BarPrecision::stable, row.scale);
        EXPECT_EQ(f.builder.chartSteps(), row.chart);
        EXPECT_EQ(f.builder.mirrorSteps(), row.mirror);
        EXPECT_EQ(f.builder.levelSteps(), row.level);
        EXPECT_EQ(f.builder.compositionSteps(), row.composition);
        EXPECT_EQ(f.builder.batterySteps(), row.battery);
        EXPECT_EQ(f.builder.labeledBarSteps(), row.labeledBar);
    }
    // The ring works in percent, so its step count does not depend on the scale.
    EXPECT_EQ(BarPartBuilder::ringSteps, 100);
}

TEST(BarPartBuilder, QuantisesHeightsAndFractions) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Quantised {
        double fraction;
        int steps;
        std::uint8_t expected;
    };
    for (const Quantised& q :
         {Quantised{0.125, 33, 4}, Quantised{1.2, 33, 33}, Quantised{nan, 33, 0}, Quantised{inf, 33, 0},
          Quantised{-0.5, 33, 0}, Quantised{0.5, 17, 9}, Quantised{1, 300, 255}}) {
        SCOPED_TRACE(q.fraction);
        EXPECT_EQ(BarPartBuilder::quantised(q.fraction, q.steps), q.expected);
    }
    // A gap, above the top, below zero, an infinite quotient (no height), and values on a top of 0.
    const std::vector<double> values{nan, 200, -5, 50, inf, 25};
    // heights divides by the top and quantises into 32 steps, but a NaN sample becomes 255: 50 of
    // 100 is 16, 25 of 100 is 8, 200 clamps to 32 and -5 to 0.
    EXPECT_EQ(BarPartBuilder::heights(values, 100, 32), (Heights{255, 32, 0, 16, 0, 8}));
    // With a top of 0 or NaN a value of 0 still gives 0 and 1 gives the full 32, so a missing top
    // does not blank the chart.
    EXPECT_EQ(BarPartBuilder::heights(std::vector<double>{0, 1}, 0, 32), (Heights{0, 32}));
    EXPECT_EQ(BarPartBuilder::heights(std::vector<double>{0, 1}, nan, 32), (Heights{0, 32}));
    // Real heights stop at 254, so a tall chart never draws a gap.
    EXPECT_EQ(BarPartBuilder::heights(std::vector<double>{1}, 1, 400), (Heights{254}));
}

// Each row fixes a style and precision: Exact reads single samples (12 for columns, 60 for line
// and area) and Stable reads groups of 5 into 12 slots; flat samples of 50 against 100 give 16 of
// 32 steps.
TEST(BarPartBuilder, ChartsReadTheNewestGroups) {
    // 100 samples of 50 against a top of 100.
    const SampleHistory flat = historyOf(100, [](std::size_t) { return 50.0; });
    // 63 samples: groups of 5 alternate 0 and 32 (as peak: 0 0 0 0 32 and 32 ×5), and the open
    // group of the newest 3 samples is a gap that must not show.
    const SampleHistory alternating = historyOf(63, [](std::size_t i) {
        // Samples 60…62 form a group short of 5; being gaps, they would show if the unfinished
        // group were drawn.
        if (i >= 60) return nan;
        if ((i / 5) % 2 == 1) return 32.0;
        // In even groups only the fifth sample is 32, so the mean is 32 / 5 = 6.4 and the peak is
        // 32.
        return i % 5 == 4 ? 32.0 : 0.0;
    });
    const std::vector<double> gaps{nan, 200, -5, 50};
    const SampleHistory edges = history(gaps);

    struct Row {
        const char* name;
        BarPrecision precision;
        MenuBarGraph style;
        const SampleHistory* series;
        double top;
        GroupReduction reduce;
        Heights heights;
        int slots;
    };
    Heights alternatingMean, alternatingPeak;
    for (int k = 0; k < 12; ++k) {
        // Groups alternate: odd groups average 32, even ones round 6.4 to 6, and every peak is 32.
        alternatingMean.push_back(k % 2 == 1 ? 32 : static_cast<std::uint8_t>(std::round(6.4)));
        alternatingPeak.push_back(32);
    }
    // Slots is the chart width in samples or groups: 60 for Exact line and area, 12 otherwise,
    // even when fewer heights exist, as with the four edge values.
    const std::vector<Row> rows{
        {"Exact columns: the newest 12 samples", BarPrecision::exact, MenuBarGraph::bars, &flat, 100,
         GroupReduction::mean, Heights(12, 16), 12},
        {"Exact line: the newest 60 samples", BarPrecision::exact, MenuBarGraph::line, &flat, 100,
         GroupReduction::mean, Heights(60, 16), 60},
        {"Exact area: the newest 60 samples", BarPrecision::exact, MenuBarGraph::area, &flat, 100,
         GroupReduction::mean, Heights(60, 16), 60},
        {"Steady columns: means of 5, the open group left out", BarPrecision::stable, MenuBarGraph::bars,
         &alternating, 32, GroupReduction::mean, alternatingMean, 12},
        {"Steady area: peaks of 5", BarPrecision::stable, MenuBarGraph::area, &alternating, 32,
         GroupReduction::peak, alternatingPeak, 12},
        {"a gap, above the top, below zero", BarPrecision::exact, MenuBarGraph::bars, &edges, 100,
         GroupReduction::mean, Heights{255, 32, 0, 16}, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f(row.precision);
        const BarTone tone = BarTone::palette(PaletteColor::cobalt);
        const BarChartInput input[]{{*row.series, tone}};
        // Each call appends one part holding one series per input.
        f.builder.addChart(row.style, input, row.top, row.reduce);
        ASSERT_EQ(f.builder.parts.size(), 1U);
        const BarSeries expected{row.heights, tone, row.slots};
        const BarPart::Value& value = f.builder.parts.front().value;
        // Columns and Area wrap a list of series and Line a single series, so the expected value
        // is built to match the style.
        if (row.style == MenuBarGraph::bars) {
            EXPECT_EQ(value, BarPart::Value(BarPart::Columns{{expected}}));
        } else if (row.style == MenuBarGraph::area) {
            EXPECT_EQ(value, BarPart::Value(BarPart::Area{{expected}}));
        } else {
            EXPECT_EQ(value, BarPart::Value(BarPart::Line{expected}));
        }
    }
}

TEST(BarPartBuilder, ALineSumsTheSeriesAlignedAtTheirNewestGroup) {
    Fixture f(BarPrecision::stable);
    // 12 groups of means 0…11, and 10 groups of 0: the newest 10 sums are 2…11.
    const SampleHistory first = historyOf(60, [](std::size_t i) { return static_cast<double>(i / 5); });
    const SampleHistory second = historyOf(50, [](std::size_t) { return 0.0; });
    const BarChartInput input[]{{first, BarTone::primary()}, {second, BarTone::secondary()}};
    f.builder.addChart(MenuBarGraph::line, input, 32, GroupReduction::mean);
    Heights expected;
    for (std::uint8_t h = 2; h <= 11; ++h)
        expected.push_back(h);
    // The summed line takes the tone of the last input and keeps the 12 Stable slots.
    EXPECT_EQ(f.builder.parts.front().value,
              BarPart::Value(BarPart::Line{{expected, BarTone::secondary(), 12}}));

    // A gap in either series is a gap in the sum; with no series the line has no heights.
    const SampleHistory gap = history({nan, 4, 4});
    const SampleHistory full = history({4, 4, nan});
    Fixture exact(BarPrecision::exact);
    const BarChartInput pair[]{{gap, BarTone::primary()}, {full, BarTone::primary()}};
    // Exact sums sample by sample: gap + 4, 4 + 4 and 4 + gap give the gap, 8 of a top of 32 (8
    // steps), and the gap.
    exact.builder.addChart(MenuBarGraph::line, pair, 32, GroupReduction::mean);
    // An empty input still appends a Line part, with no heights and the primary tone.
    exact.builder.addChart(MenuBarGraph::line, {}, 32, GroupReduction::mean);
    // Styles that are not charts append nothing.
    exact.builder.addChart(MenuBarGraph::ring, pair, 32, GroupReduction::mean);
    // Only the two line calls appended parts; the ring call added none.
    ASSERT_EQ(exact.builder.parts.size(), 2U);
    EXPECT_EQ(exact.builder.parts[0].value,
              BarPart::Value(BarPart::Line{{Heights{255, 8, 255}, BarTone::primary(), 60}}));
    EXPECT_EQ(exact.builder.parts[1].value,
              BarPart::Value(BarPart::Line{{Heights{}, BarTone::primary(), 60}}));
}

// In Stable each slot is the peak of 5 samples; inbound peaks 25 000 and 0 against the 50 000
// floor give 25 000 / 50 000 × 18 = 9 and 0, and outbound's all-NaN second group becomes the gap
// 255.
TEST(BarPartBuilder, MirrorScalesToTheFloorOrThePeak) {
    // Steady: one group of 5 samples per slot, peaks; 10 samples make 2 groups.
    FlowHistory quiet;
    quiet.inbound = std::make_shared<SampleHistory>(history({0, 0, 25'000, 0, 0, 0, 0, 0, 0, 0}));
    quiet.outbound = std::make_shared<SampleHistory>(history({0, 0, 0, 0, 0, nan, nan, nan, nan, nan}));
    Fixture f(BarPrecision::stable);
    f.builder.addMirror(quiet, 50'000);
    EXPECT_EQ(f.builder.parts.front().value,
              BarPart::Value(BarPart::Mirror{{Heights{9, 0}, BarTone::primary(), 12},
                                             {Heights{0, 255}, BarTone::secondary(), 12}}));

    // 100 000 exceeds the 50 000 floor, so the peak sets the top: 100 000 draws 17 of the 18 steps
    // and 25 000 draws 4, so the top lies a little above 100 000; outbound's infinity gives 0, as
    // in heights.
    FlowHistory busy;
    busy.inbound = std::make_shared<SampleHistory>(history({25'000, 100'000, nan}));
    busy.outbound = std::make_shared<SampleHistory>(history({std::numeric_limits<double>::infinity(), 0, 0}));
    // A colored builder gives the mirror the lagoon and amber palette tones in place of primary
    // and secondary, and Exact uses 60 slots.
    Fixture colored(BarPrecision::exact, 2, true);
    colored.builder.addMirror(busy, 50'000);
    EXPECT_EQ(
        colored.builder.parts.front().value,
        BarPart::Value(BarPart::Mirror{{Heights{4, 17, 255}, BarTone::palette(PaletteColor::lagoon), 60},
                                       {Heights{0, 0, 0}, BarTone::palette(PaletteColor::amber), 60}}));

    // Empty histories still give a mirror, of no heights.
    Fixture empty(BarPrecision::stable);
    // A default FlowHistory and a floor of 0 still append a mirror, each side with the 12 Stable
    // slots.
    empty.builder.addMirror(FlowHistory{}, 0);
    EXPECT_EQ(empty.builder.parts.front().value,
              BarPart::Value(BarPart::Mirror{{Heights{}, BarTone::primary(), 12},
                                             {Heights{}, BarTone::secondary(), 12}}));
}

TEST(BarPartBuilder, RingsAndLabelledBars) {
    Fixture f(BarPrecision::stable, 2, true);
    // 0.456 of the 100 ring steps rounds to 46; a missing value stays missing.
    f.builder.addRing(0.456, BarTone::primary());
    f.builder.addRing(std::nullopt, BarTone::track());
    // The fourth field is the bar tone; without it a colored builder uses the label's palette
    // tone.
    const BarLabeledItem items[]{
        {"CPU", 0.3, PaletteColor::iris, std::nullopt},
        {"GPU", std::nullopt, PaletteColor::coral, BarTone::primary()},
        {"ANE", nan, PaletteColor::sprout, BarTone::secondary()},
    };
    f.builder.addLabeledBars(items);
    ASSERT_EQ(f.builder.parts.size(), 3U);
    EXPECT_EQ(f.builder.parts[0].value, BarPart::Value(BarPart::Ring{46, BarTone::primary()}));
    EXPECT_EQ(f.builder.parts[1].value, BarPart::Value(BarPart::Ring{std::nullopt, BarTone::track()}));
    const BarTone iris = BarTone::palette(PaletteColor::iris);
    const BarTone coral = BarTone::palette(PaletteColor::coral);
    const BarTone sprout = BarTone::palette(PaletteColor::sprout);
    // GPU's missing value stays missing, ANE's NaN becomes 0, and CPU's 0.3 is held at the shown
    // 0.25, a quarter of the 44 labelled-bar steps, 11.
    EXPECT_EQ(f.builder.parts[2].value,
              BarPart::Value(BarPart::LabeledBars{{{"CPU", iris, 11, iris},
                                                   {"GPU", coral, std::nullopt, BarTone::primary()},
                                                   {"ANE", sprout, 0, BarTone::secondary()}}}));
    // Steady keeps the step under the label: 0.34 is less than a step from the shown 0.25.
    EXPECT_DOUBLE_EQ(f.stabilizer.shown.at(StabilizerKey::bar("CPU")), 2);
    // Clearing the parts keeps the stabilizer, so the next call sees what CPU showed before.
    f.builder.parts.clear();
    const BarLabeledItem moved[]{{"CPU", 0.34, PaletteColor::iris, std::nullopt}};
    f.builder.addLabeledBars(moved);
    // Still 11, the held fill.
    EXPECT_EQ(std::get<BarPart::LabeledBars>(f.builder.parts[0].value).items[0].fill, 11);

    // Exact draws the value as it is, stores nothing, and a monochrome label is primary.
    Fixture exact(BarPrecision::exact);
    exact.builder.addLabeledBars(moved);
    // 0.34 × 44 = 14.96 rounds to 15.
    EXPECT_EQ(exact.builder.parts[0].value,
              BarPart::Value(BarPart::LabeledBars{{{"CPU", BarTone::primary(), 15, BarTone::primary()}}}));
    EXPECT_TRUE(exact.stabilizer.shown.empty());
}

TEST(BarPartBuilder, PercentAndRateTextsGoThroughTheStabilizer) {
    LocaleSource::current().setLocale("en_US.UTF-8");
    Fixture f(BarPrecision::stable);
    // A missing value gives an em dash and stores nothing in the stabilizer.
    EXPECT_EQ(f.builder.percentText(std::nullopt, StabilizerKey::cpu), "\u2014");
    EXPECT_TRUE(f.stabilizer.texts.empty());
    // 0.456 rounds to 46, written with a narrow no-break space before the sign, and the text is
    // stored under the cpu key.
    EXPECT_EQ(f.builder.percentText(0.456, StabilizerKey::cpu), "46\u202F%");
    EXPECT_EQ(f.stabilizer.texts.at(StabilizerKey::cpu).text, "46\u202F%");

    const auto rate = [&](std::optional<double> value) {
        return f.builder.rateText(value, StabilizerKey::down, NetworkUnit::bytes, RateScale::automatic,
                                  std::nullopt);
    };
    EXPECT_EQ(rate(std::nullopt), "\u2014");
    // 12 345 B/s shows as 12 KB/s and becomes the shown rate for the down key.
    EXPECT_EQ(rate(12'345), "12\u202FKB/s");
    EXPECT_EQ(rate(14'000), "12\u202FKB/s");  // smoothed 13 172.5, within a quarter of the shown rate
    EXPECT_EQ(rate(900), "0\u202FB/s");       // a jump shows at once: below 1000 B/s, as zero
    f.stabilizer.precision = BarPrecision::exact;
    // Exact shows the value as given: 1 500 000 B/s is 12 000 000 bit/s, written as 12.0 Mbit/s
    // with the one fraction digit asked for.
    EXPECT_EQ(f.builder.rateText(1'500'000, StabilizerKey::up, NetworkUnit::bits, RateScale::automatic, 1),
              "12.0\u202FMbit/s");
}

// make builds a module's parts and spoken label from the model; here sensors in both layouts,
// weather without a place, and the sampled modules.
TEST(BarPartBuilder, SnapshotsCarryTheirBuildersLabels) {
    LocaleSource::current().setLocale("en_US.UTF-8");
    DashboardModel model;
    SensorsBarValues values;
    values.temperatures = {{SensorTemperatureKind::cpu, 52.4}, {SensorTemperatureKind::gpu, 47}};
    values.systemPower = 11.2;
    model.setSensorsBarValues(values);
    model.setSensorsFanFraction(0.38);
    const MenuBarConfiguration config = ModuleSettings::defaults(ModuleKind::cpu).menuBar;
    MenuBarStabilizer stabilizer(BarPrecision::stable);

    // The grid: both columns and the grid's spoken text, steadied in the caller's stabilizer.
    model.preferences.modifySensors([](SensorsPreferences& p) {
        p.layout = SensorsBarLayout::grid;
        p.bar.unit = TemperatureUnit::celsius;
    });
    // The grid gives two parts; 52.4 reads as 52°, 11.2 W as 11 W and the fan fraction 0.38 as 38
    // %.
    const MenuBarSnapshot grid = MenuBarSnapshot::make(ModuleKind::sensors, model, config, 2, stabilizer);
    EXPECT_EQ(grid.parts.size(), 2U);
    EXPECT_EQ(grid.label, "Sensors, CPU 52°, GPU 47°, fans 38\u202F%, system 11\u202FW");
    // Building through the caller's stabilizer leaves the held bar values in it.
    EXPECT_TRUE(stabilizer.shown.contains(StabilizerKey::bar("sensors.cpu")));

    // The single row: its parts and label are the single-row picture's own.
    model.preferences.modifySensors([](SensorsPreferences& p) { p.layout = SensorsBarLayout::single; });
    // An Exact stabilizer with no history gives the reference parts, so nothing held in the shared
    // stabilizer shows in the single row.
    MenuBarStabilizer scratchStabilizer(BarPrecision::exact);
    const MenuBarSnapshot single = MenuBarSnapshot::make(ModuleKind::sensors, model, config, 2, stabilizer);
    EXPECT_EQ(single.parts,
              SensorsMenuBar::parts(model.preferences.sensors().bar, values, scratchStabilizer));
    EXPECT_EQ(single.label, SensorsMenuBar::accessibilityLabel(model.preferences.sensors().bar, values));
    EXPECT_EQ(single.kind, ModuleKind::sensors);
    EXPECT_EQ(single.scale, 2);
    // The sensors snapshot carries no update dot.
    EXPECT_FALSE(single.showsUpdateDot);

    // Weather without a place.
    const MenuBarSnapshot weather = MenuBarSnapshot::make(ModuleKind::weather, model, config, 2);
    // Without a place the weather shows its cloud symbol and dashes for both value and template.
    EXPECT_EQ(weather.parts, (std::vector<BarPart>{BarPart{BarPart::Symbol{"cloud.sun", BarTone::primary()}},
                                                   BarPart{BarPart::Text{"\u2014", "\u2014"}}}));
    EXPECT_EQ(weather.accessibilityLabel(), "Weather, no location");

    // The sampled modules have no label of their own.
    for (ModuleKind kind :
         {ModuleKind::cpu, ModuleKind::memory, ModuleKind::network, ModuleKind::disks, ModuleKind::battery}) {
        // label is optional and empty for each of these modules.
        EXPECT_FALSE(MenuBarSnapshot::make(kind, model, config, 2, stabilizer).label) << toString(kind);
    }
}

// make compares the stabilizer's textsLocale with the locale's generation, empties the text cache
// when they differ, then records the current generation.
TEST(BarPartBuilder, ABuildFollowsTheLocaleAndTheExactFormKeepsNothing) {
    LocaleSource& locale = LocaleSource::current();
    locale.setLocale("en_US.UTF-8");
    DashboardModel model;
    const MenuBarConfiguration config = ModuleSettings::defaults(ModuleKind::cpu).menuBar;
    MenuBarStabilizer stabilizer(BarPrecision::stable);
    stabilizer.texts.emplace(StabilizerKey::cpu,
                             MenuBarStabilizer::ShownText{VNFormat::figurePercent(0.5), "50"});
    // The first build drops the seeded entry and records the generation.
    MenuBarSnapshot::make(ModuleKind::cpu, model, config, 2, stabilizer);
    EXPECT_TRUE(stabilizer.texts.empty());
    EXPECT_EQ(stabilizer.textsLocale, locale.generation());

    stabilizer.texts.emplace(StabilizerKey::cpu,
                             MenuBarStabilizer::ShownText{VNFormat::figurePercent(0.5), "50"});
    MenuBarSnapshot::make(ModuleKind::cpu, model, config, 2, stabilizer);
    EXPECT_EQ(stabilizer.texts.size(), 1U);  // same generation: the cache stays
    locale.setLocale("de_DE.UTF-8");
    // Setting a locale changes the generation, so the cache is emptied again.
    MenuBarSnapshot::make(ModuleKind::cpu, model, config, 2, stabilizer);
    EXPECT_TRUE(stabilizer.texts.empty());
    // LocaleSource::current() is shared, so the locale is set back for the checks below and for
    // later tests.
    locale.setLocale("en_US.UTF-8");

    // The Exact form: no hold between calls.
    model.preferences.modifySensors([](SensorsPreferences& p) {
        p.layout = SensorsBarLayout::grid;
        p.bar.unit = TemperatureUnit::celsius;
    });
    SensorsBarValues values;
    values.temperatures = {{SensorTemperatureKind::cpu, 52.4}};
    model.setSensorsBarValues(values);
    const auto topLeft = [&] {
        // Without a stabilizer argument make builds in the Exact form.
        const MenuBarSnapshot s = MenuBarSnapshot::make(ModuleKind::sensors, model, config, 2);
        return std::get<BarPart::Stacked>(s.parts.front().value).top.value;
    };
    EXPECT_EQ(topLeft(), "52°");
    values.temperatures[SensorTemperatureKind::cpu] = 52.6;
    model.setSensorsBarValues(values);
    // 52.6 rounds to 53° at once; a held value would have stayed at 52°.
    EXPECT_EQ(topLeft(), "53°");
}

}  // namespace bar_part_builder_tests
}  // namespace varnel
