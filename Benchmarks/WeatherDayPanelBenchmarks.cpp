// The weather day panel of the measurement sample's Madrid, offscreen at two pixels per point, in
// en_US. Values: everything the panel shows worked out from the report, astronomy included (the sun
// of the day and of the day before, the moon, one solar elevation per step). Goal: at most 2 ms. Build
// and layout: the panel's widgets made and laid out at its width. Goal: at most 30 ms. Changing the
// day: an open panel given the next (or the first) day in place and laid out again. Goal: at most
// 20 ms. Layout without painting.
#include <benchmark/benchmark.h>

#include <chrono>
#include "Support/OffscreenBenchmarkMain.h"
#include "UI/Qt/Weather/WeatherDayPanel.h"
#include "Weather/WeatherMeasurementSample.h"

namespace varnel {
namespace weather_day_panel_benchmarks {

using namespace std::chrono;
using std::chrono::year;

const Date sampleNow = Date(sys_days(year(2024) / month(6) / day(10))) + hours(8) + minutes(30);

WeatherDayPanelModel::Inputs sampleInputs(Date day) {
    return {.location = WeatherMeasurementSample::location(),
            .report = WeatherMeasurementSample::report(sampleNow),
            .day = day,
            .units = WeatherUnits::metric(),
            .now = sampleNow,
            .locale = "en_US",
            .staticRendering = false};
}

void BM_DayPanelValues(benchmark::State& state) {
    const WeatherDayPanelModel::Inputs inputs = sampleInputs(sampleNow + hours(24));
    for (auto _ : state)
        benchmark::DoNotOptimize(WeatherDayPanelModel::make(inputs));
}
BENCHMARK(BM_DayPanelValues)->Unit(benchmark::kMillisecond);

void BM_DayPanelBuildAndLayout(benchmark::State& state) {
    const WeatherDayPanelModel::Inputs inputs = sampleInputs(sampleNow + hours(24));
    for (auto _ : state) {
        WeatherDayPanel panel(inputs, 900.0, [] {});
        panel.show();
        panel.layOutNow();
        benchmark::DoNotOptimize(panel.fittingHeight(WeatherDayPanel::width));
    }
}
BENCHMARK(BM_DayPanelBuildAndLayout)->Unit(benchmark::kMillisecond);

void BM_DayPanelChangeDay(benchmark::State& state) {
    const WeatherDayPanelModel::Inputs first = sampleInputs(sampleNow);
    const WeatherDayPanelModel::Inputs second = sampleInputs(sampleNow + hours(24));
    WeatherDayPanel panel(first, 900.0, [] {});
    panel.show();
    panel.layOutNow();
    bool next = true;
    for (auto _ : state) {
        panel.setInputs(next ? second : first);
        panel.layOutNow();
        next = !next;
    }
}
BENCHMARK(BM_DayPanelChangeDay)->Unit(benchmark::kMillisecond);

}  // namespace weather_day_panel_benchmarks
}  // namespace varnel

VARNEL_OFFSCREEN_BENCHMARK_MAIN(varnel::bench::twiceTheScaleInUSEnglish);
