// One pass of an open dropdown's history chart: a 340 x 130 chart widget shown offscreen at two
// pixels per point is given the next history of a two-minute window (every slot one to the left and
// a new value at the right: low columns as an idle machine's CPU, or tall ones as a busy machine's) and
// its repaint handled at once, into its window's backing store; and a pass where the same history
// comes again.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Support/OffscreenBenchmarkMain.h"
#include "UI/Qt/HistoryChartWidget.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace history_chart_widget_benchmarks {

using Style = HistoryLayer::Style;
constexpr int slots = 60;
constexpr int passes = 64;

// The chart of pass `pass`: slot i holds the value sampled at pass + i, user and system stacked, about
// `load` of the plot's height in all.
HistoryChart passChart(int pass, double load) {
    auto layer = [pass](double base, double amplitude, AdaptiveColor color) {
        HistoryLayer l{.values = {},
                       .positions = {},
                       .color = color,
                       .style = Style::area,
                       .grid = SlotGrid{slots, 1.0 / slots, 120}};
        for (int i = 0; i < slots; ++i) {
            const int t = pass + i;
            l.positions.push_back(1 - static_cast<double>(slots - 1 - i) / slots);
            l.values.push_back(base + amplitude * std::sin(t / 4.0) * std::sin(t / 11.0));
        }
        return l;
    };
    return HistoryChart({layer(0.75 * load, 0.5 * load, VNColor::cpuUser),
                         layer(0.25 * load, 0.1875 * load, VNColor::cpuSystem)},
                        {}, ChartScale::fixed(0, 1), 100, [](double v) {
                            return std::to_string(static_cast<int>(std::lround(v * 100))) + " %";
                        });
}

void pass(benchmark::State& state, bool newHistory, double load = 0.16) {
    std::vector<HistoryChart> charts;
    for (int i = 0; i < passes; ++i)
        charts.push_back(passChart(i, load));
    HistoryChartWidget widget(charts.front());
    widget.setGeometry(400, 400, 340, 130);
    widget.show();
    OffscreenApplication::processEvents();
    std::size_t n = 1;
    for (auto _ : state) {
        widget.setChart(charts[newHistory ? n++ % charts.size() : 0]);
        OffscreenApplication::processEvents();
    }
}

void BM_ChartPassNewHistory(benchmark::State& state) { pass(state, true); }
BENCHMARK(BM_ChartPassNewHistory)->Unit(benchmark::kMicrosecond);

void BM_ChartPassNewHistoryBusyMachine(benchmark::State& state) { pass(state, true, 0.8); }
BENCHMARK(BM_ChartPassNewHistoryBusyMachine)->Unit(benchmark::kMicrosecond);

void BM_ChartPassSameHistory(benchmark::State& state) { pass(state, false); }
BENCHMARK(BM_ChartPassSameHistory)->Unit(benchmark::kMicrosecond);

}  // namespace history_chart_widget_benchmarks
}  // namespace varnel

VARNEL_OFFSCREEN_BENCHMARK_MAIN(varnel::bench::twiceTheScaleInUSEnglish);
