// The fan curve editor's chart offscreen at two pixels per point, 184 points wide (a plot 100 wide),
// on a 1200…6000 rpm fan with the now marker shown. Drag move: one move of a dragged point, which
// moves it through the editing rules, and the chart painted again at once into its window's
// backing store. The pointer goes back and forth between two places, so every move changes the
// curve. Goal: under 2 ms. Drag move without paint: the move alone, to tell the edit from the paint.
#include <benchmark/benchmark.h>

#include "Support/OffscreenBenchmarkMain.h"
#include "UI/Qt/Fans/FanCurveChartWidget.h"
#include "UI/Qt/OffscreenRendering.h"

namespace varnel {
namespace fan_curve_chart_benchmarks {

void dragBackAndForth(benchmark::State& state, bool paints) {
    FanCurveChartWidget chart;
    chart.resize(184, 190);
    chart.setCurve({{40, 0}, {60, 0.25}, {80, 0.5}, {95, 1}}, std::nullopt);
    chart.setRange(std::pair(1200.0, 6000.0));
    chart.setNow(67, 2450);
    chart.show();
    OffscreenApplication::processEvents();
    const FanCurveChartGeometry g = chart.geometry();
    const double places[2][2] = {{g.x(64), g.y(0.35)}, {g.x(70), g.y(0.42)}};
    int next = 0;
    for (auto _ : state) {
        chart.drag(1, places[next][0], places[next][1]);
        if (paints) chart.repaint();
        next = 1 - next;
    }
    const double reached = chart.points()[1].celsius;
    if (reached != 64 && reached != 70) state.SkipWithError("the drag did not move the point");
}

void BM_ChartRepaintPerDragMove(benchmark::State& state) { dragBackAndForth(state, true); }
BENCHMARK(BM_ChartRepaintPerDragMove)->Unit(benchmark::kMillisecond);

void BM_ChartDragMoveWithoutPaint(benchmark::State& state) { dragBackAndForth(state, false); }
BENCHMARK(BM_ChartDragMoveWithoutPaint)->Unit(benchmark::kMicrosecond);

}  // namespace fan_curve_chart_benchmarks
}  // namespace varnel

VARNEL_OFFSCREEN_BENCHMARK_MAIN(varnel::bench::twiceTheScaleInUSEnglish);
