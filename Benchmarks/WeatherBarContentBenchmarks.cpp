// The weather status item's content as each redraw asks for it: `WeatherModuleModel::barContent`
// for the primary place of the sample settings, its report in a fixed store, in the high-and-low
// format (the most parts and the longest label), after a warm-up. Goal: at most 20 µs a call, and
// no ICU formatter or calendar built on a repeat (counter "formattersBuilt" 0).

#include <benchmark/benchmark.h>

#include <chrono>
#include "Foundation/LocaleSource.h"
#include "Support/AllocationCounter.h"
#include "UI/Values/DateFormatters.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/WeatherModuleModel.h"
#include "UI/Weather/WeatherPreviewData.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {
namespace weather_bar_content_benchmarks {

void BM_WeatherBarContent(benchmark::State& state) {
    LocaleSource::current().setLocale("en_US");
    const Date now = Date(std::chrono::seconds(1773309600));  // 2026-03-12 10:00 UTC
    WeatherSettings settings = WeatherPreviewData::settings();
    settings.barFormat = WeatherBarFormat::iconTemperatureHighLow;
    WeatherModuleModel model;
    model.setSource(
        WeatherStore::fixed(WeatherPreviewData::report(WeatherPreviewData::madrid(), now), settings));
    benchmark::DoNotOptimize(model.barContent(settings, now));
    const std::uint64_t formatters = DateFormatters::built() + VNFormat::formattersBuilt();
    const std::uint64_t allocations = bench::allocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(model.barContent(settings, now));
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["formattersBuilt"] = benchmark::Counter(
        static_cast<double>(DateFormatters::built() + VNFormat::formattersBuilt() - formatters));
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(bench::allocationCount() - allocations) / iterations);
}

BENCHMARK(BM_WeatherBarContent)->Unit(benchmark::kMicrosecond);

}  // namespace weather_bar_content_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
