// History charts: placing, aligning and stacking three series of 240 slots (µs and allocations); a
// 340 × 120 chart painted through the Qt canvas at scale 2 (goal: at most 1 ms), after new data and,
// for lines, again while the pointer moves between batches; and the pointer sweeping the plot in
// quarter points, where only a move into another slot may ask for a repaint (counted: repaints per
// slot entered must be 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "Support/AllocationCounter.h"
#include "Support/QtDrawing.h"
#include "UI/Charts/HistoryChart.h"
#include "UI/Charts/HistoryHit.h"
#include "UI/Values/ReferenceDates.h"
#include "UI/Values/SampleHistory.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace history_chart_benchmarks {

using Style = HistoryLayer::Style;

// Four hours at one sample a minute, with a gap now and then: placed on a 240-slot window.
SampleHistory fourHours(double base, double amplitude, double phase) {
    SampleHistory history(240);
    for (int i = 0; i < 240; ++i) {
        const double value = i % 41 == 40 ? std::nan("") : base + amplitude * std::sin(i / 9.0 + phase);
        history.append(value, referenceDate + std::chrono::minutes(i));
    }
    return history;
}

constexpr double window = 4 * 3600;

std::string percent(double v) { return std::to_string(static_cast<int>(std::lround(v))) + "%"; }

void reportAllocations(benchmark::State& state, std::uint64_t before) {
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench::allocationCount() - before),
                                                       benchmark::Counter::kAvgIterations);
}

void BM_PlaceAlignStack3x240(benchmark::State& state) {
    const std::vector<SampleHistory> series{fourHours(20, 10, 0), fourHours(10, 5, 1), fourHours(5, 3, 2)};
    const std::uint64_t before = bench::allocationCount();
    for (auto _ : state) {
        std::vector<HistoryLayer> layers;
        layers.reserve(series.size());
        for (const auto& s : series)
            layers.push_back(HistoryLayer::placed(s, window, 240, VNColor::cpu, Style::area));
        auto aligned = HistoryLayer::aligned(std::move(layers), {});
        auto stacks = HistoryLayer::stacks(aligned.layers);
        benchmark::DoNotOptimize(stacks.data());
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_PlaceAlignStack3x240)->Unit(benchmark::kMicrosecond);

HistoryChart chart(Style style, int slots = 240, double phase = 0) {
    std::vector<HistoryLayer> layers;
    for (const auto& s : {fourHours(20, 10, phase), fourHours(10, 5, 1 + phase), fourHours(5, 3, 2 + phase)})
        layers.push_back(HistoryLayer::placed(s, window, slots, VNColor::cpu, style));
    return HistoryChart(std::move(layers), {}, ChartScale::automatic(10), 110, percent, std::nullopt,
                        {"User", "System", "Nice"}, percent, "UTC");
}

// How a paint follows the last one: after a new batch of samples (every series changed), or while
// the pointer moves over the plot between batches (the series as they were, the read-out elsewhere).
enum class Paint { newData, hoverMoved };

// The chart as a 340 × 120 panel draws it: the plot 110 tall between the labels' overhangs; three
// layers of 60 or 240 slots. After new data, each paint shows the next of a round of batches, more
// than any drawing cache keeps, so nothing of the last paint's series can be reused. While hovering,
// the read-out goes back and forth between two slots over the same series.
void paint(benchmark::State& state, Style style, bool readout, Paint kind) {
    const int slots = static_cast<int>(state.range(0));
    const bench::QtDrawing qt;
    const QtTextMeasurer& measurer = qt.measurer;
    const auto& canvases = qt.canvases;
    constexpr int batches = 32;
    std::vector<HistoryChart> charts;
    for (int i = 0; i < (kind == Paint::newData ? batches : 1); ++i)
        charts.push_back(chart(style, slots, i * 0.37));
    const Rect bounds{0, HistoryChart::labelOverhang, 340, 110};
    const auto plot = charts.front().layout(bounds, measurer).plot;
    auto bitmap = Bitmap::make(Size{340, 120}, 2);
    if (!bitmap) {
        state.SkipWithError("no bitmap");
        return;
    }
    std::size_t n = 0;
    for (auto _ : state) {
        const HistoryChart& c = charts[n % charts.size()];
        std::optional<double> hover;
        if (readout) hover = plot.width * (kind == Paint::hoverMoved && n % 2 == 1 ? 0.3 : 0.5);
        ++n;
        std::ranges::fill(bitmap->pixels(), 0u);
        auto canvas = canvases->makeCanvas(*bitmap);
        c.draw(*canvas, bounds, AppearanceVariant::light, measurer, hover);
        canvas.reset();  // drawing completes with the canvas
        benchmark::DoNotOptimize(bitmap->bytes());
    }
}

void BM_Paint340x120StackedColumns(benchmark::State& state) {
    paint(state, Style::area, false, Paint::newData);
}
void BM_Paint340x120LinesWithReadout(benchmark::State& state) {
    paint(state, Style::line, true, Paint::newData);
}
void BM_Paint340x120LinesWithReadoutHoverMoved(benchmark::State& state) {
    paint(state, Style::line, true, Paint::hoverMoved);
}
BENCHMARK(BM_Paint340x120StackedColumns)->Arg(60)->Arg(240)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paint340x120LinesWithReadout)->Arg(60)->Arg(240)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paint340x120LinesWithReadoutHoverMoved)->Arg(60)->Arg(240)->Unit(benchmark::kMicrosecond);

// The pointer crosses the 276-point plot of 240 columns in quarter-point moves and leaves.
void BM_PointerSweepRepaints(benchmark::State& state) {
    const HistoryChart c = chart(Style::area);
    const HistoryHoverOverlay overlay = c.overlay();
    const double width = 340 - HistoryChart::labelColumnWidth - HistoryChart::labelGap;
    std::int64_t moves = 0;
    std::int64_t repaints = 0;
    std::int64_t slotsEntered = 0;
    for (auto _ : state) {
        HistoryHoverState hover;
        std::optional<int> slot;
        for (double x = 0; x < width; x += 0.25) {
            ++moves;
            if (hover.track(x, overlay, width)) ++repaints;
            const auto hit = HistoryHit::locate(overlay.layers, overlay.steps, x, width);
            const std::optional<int> now = hit ? std::optional(hit->index) : std::nullopt;
            if (now != slot) ++slotsEntered;
            slot = now;
        }
        if (hover.track(std::nullopt, overlay, width)) ++repaints;
        ++slotsEntered;  // leaving
    }
    state.counters["moves"] =
        benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kAvgIterations);
    state.counters["repaints"] =
        benchmark::Counter(static_cast<double>(repaints), benchmark::Counter::kAvgIterations);
    state.counters["repaints_per_slot"] =
        slotsEntered == 0 ? 0 : static_cast<double>(repaints) / static_cast<double>(slotsEntered);
}
BENCHMARK(BM_PointerSweepRepaints)->Unit(benchmark::kMicrosecond);

}  // namespace history_chart_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
