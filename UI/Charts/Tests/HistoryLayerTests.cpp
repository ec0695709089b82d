/*
 * Tests how HistoryLayer turns a time series into drawable layers and how layers are combined.
 * Placing maps samples to positions between 0 and 1 and picks a SlotGrid from the window, span or
 * slot count. Alignment then resamples layers onto whole slots with one time each, capped at 240
 * slots, using the grid or, without one, the median spacing of positions. The remaining helpers
 * stack, split, shift and restyle aligned layers for drawing. Most cases use minutes(), whose
 * values equal their sample index, so slot contents can be read off directly.
 */
#include "UI/Charts/HistoryLayer.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "UI/Charts/Tests/Support/TestSeries.h"

namespace varnel {
namespace history_layer_tests {

using testing::at;
using testing::TestSeries;
using Style = HistoryLayer::Style;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const AdaptiveColor red = AdaptiveColor::of(Color::hex(0xFF0000), Color::hex(0xFF0000));
const Date T = at(1'700'000'000);

// count samples 60 s apart, the last at T, each valued by its index.
TestSeries minutes(std::size_t count) {
    return TestSeries::evenly(count, 60, T, [](std::size_t i) { return static_cast<double>(i); });
}

TEST(HistoryLayerPlacement, WindowKeepsSamplesUpToItsAgeMeasuredFromTheLastSample) {
    // 61 samples span exactly 3600 s, so the oldest lands at 0 and sample 30 at 0.5.
    const HistoryLayer layer = HistoryLayer::placed(minutes(61), 3600.0, std::nullopt, red, Style::area);
    ASSERT_EQ(layer.values.size(), 61u);
    EXPECT_DOUBLE_EQ(layer.positions.front(), 0);
    EXPECT_DOUBLE_EQ(layer.positions[30], 0.5);
    EXPECT_DOUBLE_EQ(layer.positions.back(), 1);
    EXPECT_EQ(layer.times.back(), T);
    EXPECT_TRUE(layer.maxima.empty());  // no extremes in the series
    // An hour window gets 60 slots of 1/60 each.
    EXPECT_EQ(layer.grid, (SlotGrid{60, 1.0 / 60, 3600}));
    EXPECT_TRUE(layer.endsNow);
    // Columns stay 0 until alignment fills them.
    EXPECT_EQ(layer.columns, 0u);

    // One second older than the window: dropped.
    std::vector<TestSeries::Sample> samples{{T - std::chrono::seconds(3601), 1.0}, {T, 2.0}};
    // Age is measured from the last sample: 3601 s is past the window, while the 3600 s of the
    // oldest sample above is still kept.
    const HistoryLayer dropped =
        HistoryLayer::placed(TestSeries(samples), 3600.0, std::nullopt, red, Style::area);
    EXPECT_EQ(dropped.values, (std::vector<double>{2.0}));
}

TEST(HistoryLayerPlacement, SlotCountsAndGrids) {
    const TestSeries empty({});
    struct Case {
        std::optional<double> window;
        std::optional<int> slots;
        std::optional<SlotGrid> grid;
    };
    // Each listed window has its own slot count; an explicit count of 1 or less gives one slot of
    // width 1; no window, or a zero, negative or NaN one, gives no grid even when slots are given.
    const Case cases[] = {
        {3600.0, std::nullopt, SlotGrid{60, 1.0 / 60, 3600}},
        {900.0, std::nullopt, SlotGrid{60, 1.0 / 60, 900}},
        {86400.0, std::nullopt, SlotGrid{96, 1.0 / 96, 86400}},
        {604800.0, std::nullopt, SlotGrid{84, 1.0 / 84, 604800}},
        {2592000.0, std::nullopt, SlotGrid{90, 1.0 / 90, 2592000}},
        {3600.0, 0, SlotGrid{1, 1, 3600}},
        {3600.0, 1, SlotGrid{1, 1, 3600}},
        {3600.0, -4, SlotGrid{1, 1, 3600}},
        {std::nullopt, 30, std::nullopt},
        {0.0, std::nullopt, std::nullopt},
        {-5.0, std::nullopt, std::nullopt},
        {nan, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const HistoryLayer layer = HistoryLayer::placed(empty, c.window, c.slots, red, Style::line);
        // -1 in the message stands for an absent window or slot count.
        EXPECT_EQ(layer.grid, c.grid) << c.window.value_or(-1) << " " << c.slots.value_or(-1);
        EXPECT_TRUE(layer.values.empty());
    }
}

TEST(HistoryLayerPlacement, WithoutWindowSpacesSamplesBySlotCount) {
    const TestSeries five = minutes(5);
    // Without a window five samples are spread over 0…1 in steps of 1/4.
    EXPECT_EQ(HistoryLayer::placed(five, std::nullopt, std::nullopt, red, Style::line).positions,
              (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    // With 3 slots the step is 1 / (3 − 1) = 0.5, counted back from 1, so older samples take
    // negative positions.
    EXPECT_EQ(HistoryLayer::placed(five, std::nullopt, 3, red, Style::line).positions,
              (std::vector<double>{-1, -0.5, 0, 0.5, 1}));
    const HistoryLayer one = HistoryLayer::placed(minutes(1), std::nullopt, std::nullopt, red, Style::line);
    // A single sample sits at 1 and gets no grid.
    EXPECT_EQ(one.positions, (std::vector<double>{1}));
    EXPECT_FALSE(one.grid);
}

TEST(HistoryLayerPlacement, OnSpan) {
    const Date day = at(1'700'006'400);
    std::vector<TestSeries::Sample> samples;
    for (int h = -1; h <= 25; ++h)
        samples.push_back({day + std::chrono::hours(h), static_cast<double>(h), {}});
    // Built with true the series carries maxima, hence the 25 maxima below.
    const TestSeries series(samples, true);
    const HistoryLayer layer =
        HistoryLayer::placedOnSpan(series, day, day + std::chrono::hours(24), 25, red, Style::line);
    // Both ends of the span are slots, so 25 slots over 24 hours make 24 steps of 1/24.
    EXPECT_EQ(layer.grid, (SlotGrid{25, 1.0 / 24, 86400}));
    ASSERT_EQ(layer.values.size(), 25u);  // hours 0 … 24; −1 and 25 lie outside
    EXPECT_DOUBLE_EQ(layer.positions.front(), 0);
    EXPECT_DOUBLE_EQ(layer.positions.back(), 1);
    EXPECT_EQ(layer.maxima.size(), 25u);
    // Unlike the window layer above, this span layer does not end now.
    EXPECT_FALSE(layer.endsNow);
    EXPECT_FALSE(
        HistoryLayer::placedOnSpan(series, day, day + std::chrono::hours(24), std::nullopt, red, Style::line)
            .grid);
    // An empty span keeps no samples.
    EXPECT_TRUE(HistoryLayer::placedOnSpan(series, day, day, 25, red, Style::line).values.empty());

    // Aligned, a sample at hour h goes to slot h, the hourly ones before it to the slots before.
    std::vector<TestSeries::Sample> morning;
    for (int h = 0; h <= 9; ++h)
        morning.push_back({day + std::chrono::hours(h), static_cast<double>(h), {}});
    const HistoryLayer partial = HistoryLayer::placedOnSpan(
        TestSeries(morning), day, day + std::chrono::hours(24), 25, red, Style::bars);
    // On a span grid alignment follows positions, not the last sample, so the ten morning hours
    // fill slots 0…9 and the rest stay NaN.
    const HistoryLayer slotted = HistoryLayer::aligned({partial}, {}).layers.front();
    ASSERT_EQ(slotted.columns, 25u);
    for (int h = 0; h <= 9; ++h)
        EXPECT_EQ(slotted.values[static_cast<std::size_t>(h)], h);
    EXPECT_TRUE(std::isnan(slotted.values[10]));
}

TEST(HistoryLayerAlignment, HourWindowFillsSixtySlotsEndingAtTheLastSample) {
    const HistoryLayer layer = HistoryLayer::placed(minutes(61), 3600.0, std::nullopt, red, Style::bars);
    // On the hour grid slot 59 ends at the last sample, at T.
    const HistoryLayer slotted = HistoryLayer::aligned({layer}, {}).layers.front();
    ASSERT_EQ(slotted.columns, 60u);
    ASSERT_EQ(slotted.values.size(), 60u);
    ASSERT_EQ(slotted.times.size(), 60u);
    // The 61st sample has no slot left: slot k holds value k + 1, so slot 0 holds 1 and slot 59
    // holds 60.
    EXPECT_EQ(slotted.values.front(), 1);  // the oldest (position 0) falls below slot 0
    EXPECT_EQ(slotted.values.back(), 60);
    for (std::size_t k = 0; k < 60; ++k) {
        EXPECT_EQ(slotted.times[k], T - std::chrono::minutes(59 - static_cast<int>(k))) << k;
        // Positions move to slot centres, slot 0 at 0.5 / 60.
        EXPECT_DOUBLE_EQ(slotted.positions[k], (static_cast<double>(k) + 0.5) / 60);
    }
}

TEST(HistoryLayerAlignment, MissingSampleLeavesItsSlotEmpty) {
    std::vector<TestSeries::Sample> samples;
    for (int i = 0; i < 60; ++i) {
        if (i == 40) continue;  // one interval of 120 s
        samples.push_back({T - std::chrono::minutes(59 - i), static_cast<double>(i), {}});
    }
    const HistoryLayer layer =
        HistoryLayer::placed(TestSeries(samples), 3600.0, std::nullopt, red, Style::bars);
    const HistoryLayer slotted = HistoryLayer::aligned({layer}, {}).layers.front();
    // Slots 39 and 41 keep their samples; slot 40 had none.
    EXPECT_EQ(slotted.values[39], 39);
    EXPECT_TRUE(std::isnan(slotted.values[40]));
    EXPECT_EQ(slotted.values[41], 41);
    // A gap value in the series also stays NaN.
    samples[10].value = std::nullopt;
    const HistoryLayer gap =
        HistoryLayer::placed(TestSeries(samples), 3600.0, std::nullopt, red, Style::bars);
    EXPECT_TRUE(std::isnan(HistoryLayer::aligned({gap}, {}).layers.front().values[10]));
}

TEST(HistoryLayerAlignment, WithoutGridFromMedianStepAndCappedAt240) {
    // Positions evenly 1/59 apart: 60 slots, times from the reference.
    const HistoryLayer even = HistoryLayer::placed(minutes(60), std::nullopt, std::nullopt, red, Style::bars);
    // The second argument holds mirrored layers, aligned to the same slot count.
    const auto aligned = HistoryLayer::aligned({even}, {even});
    // Spacing 1/59 gives 1 / step + 1 = 60 slots, one per sample.
    EXPECT_EQ(aligned.layers.front().columns, 60u);
    EXPECT_EQ(aligned.mirrored.front().columns, 60u);
    EXPECT_EQ(aligned.layers.front().times.size(), 60u);
    // Slot times come from the reference layer and end at its last sample, T.
    EXPECT_EQ(aligned.layers.front().times.back(), T);

    // A grid asking for 1000 slots gets 240; the newest samples fill them.
    const TestSeries dense = minutes(300);
    // 1000 requested slots are cut to 240, filled with the newest samples, so the last holds 299.
    const HistoryLayer wide = HistoryLayer::placed(dense, 1000 * 60.0, 1000, red, Style::bars);
    const HistoryLayer capped = HistoryLayer::aligned({wide}, {}).layers.front();
    EXPECT_EQ(capped.columns, 240u);
    EXPECT_EQ(capped.values.back(), 299);

    // Without a grid, tightly spaced samples ask for more than 240 slots: capped too.
    const HistoryLayer tight =
        HistoryLayer::placed(minutes(500), std::nullopt, std::nullopt, red, Style::bars);
    EXPECT_EQ(HistoryLayer::aligned({tight}, {}).layers.front().columns, 240u);

    // No times (a layer built from fields), or all positions equal: no slot times.
    HistoryLayer bare{.values = {1, 2, 3}, .positions = {0, 0.5, 1}};
    EXPECT_TRUE(HistoryLayer::aligned({bare}, {}).layers.front().times.empty());
    EXPECT_EQ(HistoryLayer::aligned({bare}, {}).layers.front().columns, 3u);
    HistoryLayer flat{.values = {1, 2}, .positions = {1, 1}, .times = {T, T}};
    const HistoryLayer flatSlotted = HistoryLayer::aligned({flat}, {}).layers.front();
    // Equal positions leave no positive spacing, so the step falls back to 1/60, and 1 / step + 1
    // gives 61 slots.
    EXPECT_EQ(flatSlotted.columns, 61u);  // no positive spacing: 1/60
    EXPECT_TRUE(flatSlotted.times.empty());

    // Nothing to align.
    EXPECT_TRUE(HistoryLayer::aligned({}, {}).layers.empty());
    HistoryLayer empty{.values = {}, .positions = {}};
    // An empty layer comes back unchanged.
    EXPECT_EQ(HistoryLayer::aligned({empty}, {}).layers.front(), empty);
}

TEST(HistoryLayerAlignment, MaximaFollowTheirSlotsOrStayEmpty) {
    // The third field is the sample's maximum; the newest has NaN.
    std::vector<TestSeries::Sample> samples{{T - std::chrono::minutes(1), 2.0, 5.0}, {T, 3.0, nan}};
    const HistoryLayer layer =
        HistoryLayer::placed(TestSeries(samples, true), 3600.0, std::nullopt, red, Style::bars);
    const HistoryLayer slotted = HistoryLayer::aligned({layer}, {}).layers.front();
    ASSERT_EQ(slotted.maxima.size(), 60u);
    // The sample a minute before T lands in slot 58 with its maximum; the newest's NaN stays in
    // slot 59.
    EXPECT_EQ(slotted.maxima[58], 5);
    EXPECT_TRUE(std::isnan(slotted.maxima[59]));
    EXPECT_TRUE(slotted.hasPeaks());
    const HistoryLayer plain =
        HistoryLayer::placed(TestSeries(samples), 3600.0, std::nullopt, red, Style::bars);
    // Without the flag the series has no maxima, and alignment adds none.
    EXPECT_TRUE(HistoryLayer::aligned({plain}, {}).layers.front().maxima.empty());
}

TEST(HistoryLayerMedianStep, UpperMedianOfPositiveSpacings) {
    // Fewer than two positions, or only zero spacings, leave no step.
    EXPECT_EQ(HistoryLayer::medianStep({}), std::nullopt);
    EXPECT_EQ(HistoryLayer::medianStep({0.5}), std::nullopt);
    EXPECT_EQ(HistoryLayer::medianStep({0.5, 0.5}), std::nullopt);
    EXPECT_DOUBLE_EQ(*HistoryLayer::medianStep({0, 0.1, 0.3, 0.6}), 0.2);            // 0.1, 0.2, 0.3
    // Zero spacings are dropped; of the four left, the upper median, the third after sorting, is
    // taken.
    EXPECT_DOUBLE_EQ(*HistoryLayer::medianStep({0, 0.1, 0.1, 0.3, 0.6, 1.0}), 0.3);  // 0.1 0.2 0.3 0.4
}

TEST(HistoryLayerStacks, LinesKeepTheirValuesAndColumnsAddUp) {
    const HistoryLayer line{.values = {7, 8, 9}, .positions = {0, 0.5, 1}, .style = Style::line};
    const HistoryLayer a{.values = {1, 2}, .positions = {0.5, 1}, .style = Style::bars};
    const HistoryLayer b{.values = {10, 20, 30}, .positions = {0, 0.5, 1}, .style = Style::bars};
    // Lines keep their own values; bars and areas stack in order onto the stacking layers before
    // them.
    const auto stacks = HistoryLayer::stacks({line, a, b});
    ASSERT_EQ(stacks.size(), 3u);
    EXPECT_EQ(stacks[0].top, (std::vector<double>{7, 8, 9}));
    EXPECT_FALSE(stacks[0].bottom);
    // a's two values line up with the last two of three positions, so its first slot counts as 0.
    EXPECT_EQ(stacks[1].top, (std::vector<double>{0, 1, 2}));
    // The first stacking layer stands on zero and has no bottom.
    EXPECT_FALSE(stacks[1].bottom);
    EXPECT_EQ(stacks[2].bottom, (std::vector<double>{0, 1, 2}));
    // b sits on a's top: 10 + 0, 20 + 1, 30 + 2.
    EXPECT_EQ(stacks[2].top, (std::vector<double>{10, 21, 32}));

    const HistoryLayer gap{.values = {1, nan}, .positions = {0, 1}, .style = Style::area};
    const HistoryLayer over{.values = {1, 1}, .positions = {0, 1}, .style = Style::bars};
    // An area stacks like bars, and its NaN passes into the layer above it.
    const auto poisoned = HistoryLayer::stacks({gap, over});
    EXPECT_EQ(poisoned[1].top[0], 2);
    EXPECT_TRUE(std::isnan(poisoned[1].top[1]));

    EXPECT_TRUE(HistoryLayer::stacks({}).empty());
    const HistoryLayer none{.values = {}, .positions = {}, .style = Style::bars};
    // Empty layers stack to empty tops.
    EXPECT_TRUE(HistoryLayer::stacks({none, none})[1].top.empty());
}

TEST(HistoryLayerHelpers, RunsShiftsPeaksWidestAndStyles) {
    // Runs are half-open index ranges of consecutive finite values.
    EXPECT_EQ(HistoryLayer::finiteRuns({nan, 1, 2, nan, 3}), (std::vector<IndexRange>{{1, 3}, {4, 5}}));
    const std::vector<double> bottom{0, 0, nan, 0, 0};
    // A NaN in the bottom also ends a run where the top is finite.
    EXPECT_EQ(HistoryLayer::finiteRuns({1, 1, 1, 1, 1}, &bottom), (std::vector<IndexRange>{{0, 2}, {3, 5}}));
    EXPECT_TRUE(HistoryLayer::finiteRuns({}).empty());

    const HistoryLayer layer{.values = {1, nan}, .positions = {0, 1}, .maxima = {3, 4}};
    // shifted adds its argument to values and maxima; NaN stays NaN and positions are unchanged.
    const HistoryLayer shifted = layer.shifted(-1);
    EXPECT_EQ(shifted.values[0], 0);
    EXPECT_TRUE(std::isnan(shifted.values[1]));
    EXPECT_EQ(shifted.maxima, (std::vector<double>{2, 3}));
    EXPECT_EQ(shifted.positions, layer.positions);

    // A peak needs a finite value whose maximum exceeds it by more than a small tolerance;
    // 1.0000000001 over 1 stays within it.
    EXPECT_TRUE((HistoryLayer{.values = {1}, .positions = {1}, .maxima = {1.5}}).hasPeaks());
    EXPECT_FALSE((HistoryLayer{.values = {1}, .positions = {1}, .maxima = {1.0000000001}}).hasPeaks());
    EXPECT_FALSE((HistoryLayer{.values = {nan}, .positions = {1}, .maxima = {5}}).hasPeaks());
    EXPECT_FALSE((HistoryLayer{.values = {1}, .positions = {1}}).hasPeaks());

    const HistoryLayer two{.values = {1, 2}, .positions = {0, 1}};
    const HistoryLayer twoMore{.values = {3, 4}, .positions = {0.2, 0.4}};
    // Both layers have two positions; the wider span, 0…1 over 0.2…0.4, wins.
    EXPECT_EQ(HistoryLayer::widestPositions({two, twoMore}), two.positions);
    EXPECT_TRUE(HistoryLayer::widestPositions({}).empty());

    auto styles = [](std::vector<HistoryLayer> layers) {
        std::vector<Style> result;
        for (const HistoryLayer& l : HistoryLayer::asColumns(std::move(layers)))
            result.push_back(l.style);
        return result;
    };
    const HistoryLayer area{.values = {}, .positions = {}, .style = Style::area};
    const HistoryLayer line{.values = {}, .positions = {}, .style = Style::line};
    // A lone area or line becomes bars; with several layers lines stay lines while an area still
    // becomes bars.
    EXPECT_EQ(styles({area}), (std::vector<Style>{Style::bars}));
    EXPECT_EQ(styles({line}), (std::vector<Style>{Style::bars}));
    EXPECT_EQ(styles({line, line}), (std::vector<Style>{Style::line, Style::line}));
    EXPECT_EQ(styles({area, line}), (std::vector<Style>{Style::bars, Style::line}));
}

}  // namespace history_layer_tests
}  // namespace varnel
