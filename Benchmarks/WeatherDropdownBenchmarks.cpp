// The weather dropdown's texts and symbols as each refresh makes them. Texts: the hourly strip's 24
// times and temperatures, the seven days' names and temperatures with their bar template, the header
// lines and the footer's data age, in en_US, after a warm-up. Goal: at most 0.3 ms, and no ICU
// formatter built on a repeat (counter "formattersBuilt" 0). Symbol: a cached 50 pt layered symbol
// at scale 2, its colours worked out and its image taken from the cache. Goal: at most 20 µs, and no
// SVG drawing rendered again (counter "drawingsRendered" 0). For comparison, the same symbol drawn
// through the Qt canvas (whose raster engine blends a 120 × 120 pixel image on its thread pool).

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>
#include "Foundation/LocaleSource.h"
#include "Support/AllocationCounter.h"
#include "Support/QtDrawing.h"
#include "UI/Values/DateFormatters.h"
#include "UI/Values/VNFormat.h"
#include "UI/Weather/VNWeather.h"
#include "UI/Weather/WeatherFormat.h"
#include "UI/Weather/WeatherSymbol.h"

namespace varnel {
namespace weather_dropdown_benchmarks {

namespace WF = WeatherFormat;

std::size_t dropdownTexts(Date now) {
    const WeatherUnits units = WeatherUnits::metric();
    constexpr std::string_view zone = "Europe/Madrid";
    constexpr std::string_view locale = "en_US";
    std::size_t length = 0;
    // Header.
    length += WF::temperature(18.4, units).size();
    length += WF::temperature(21.2, units).size() + WF::temperature(9.6, units).size();
    length += WF::wind(4.2, 225, units).size();
    length += WF::percent(0.35).size();
    length += WF::uv(5.4).size();
    length += WF::longDate(now, zone, locale).size();
    length += WF::time(now + std::chrono::hours(3), zone, WF::TimePreposition::until, locale).size();
    // Hours.
    for (int hour = 0; hour < 24; ++hour) {
        const Date at = now + std::chrono::hours(hour);
        length += WF::stripTime(at, zone, locale).size();
        length += WF::temperature(12.0 + hour * 0.4, units).size();
    }
    // Days.
    std::array<std::string, 14> temperatures;
    for (int day = 0; day < 7; ++day) {
        const Date date = now + std::chrono::hours(24 * day);
        length += WF::dayName(date, now, zone, locale).size();
        temperatures[static_cast<std::size_t>(2 * day)] = WF::temperature(20.0 - day, units);
        temperatures[static_cast<std::size_t>(2 * day + 1)] = WF::temperature(-2.0 + day, units);
    }
    length += WF::barTemplate(temperatures).size();
    // Footer.
    length += WF::dataTime(now - std::chrono::minutes(12), now, locale, zone).size();
    return length;
}

void BM_WeatherDropdownTexts(benchmark::State& state) {
    LocaleSource::current().setLocale("en_US");
    const Date now = Date(std::chrono::seconds(1773309600));  // 2026-03-12 10:00 UTC
    benchmark::DoNotOptimize(dropdownTexts(now));
    const std::uint64_t formatters = DateFormatters::built() + VNFormat::formattersBuilt();
    const std::uint64_t allocations = bench::allocationCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(dropdownTexts(now));
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["formattersBuilt"] = benchmark::Counter(
        static_cast<double>(DateFormatters::built() + VNFormat::formattersBuilt() - formatters));
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(bench::allocationCount() - allocations) / iterations);
}

void BM_CachedHeroSymbolImage(benchmark::State& state) {
    static bench::QtDrawing qt;
    const WeatherSymbol symbol("cloud.sun.rain.fill", VNWeather::heroSymbolSize);
    benchmark::DoNotOptimize(&qt.symbols.layeredImage(
        symbol.name(), symbol.layerColors(AppearanceVariant::light), 2, symbol.size()));
    const std::uint64_t rendered = qt.symbols.drawingsRendered();
    for (auto _ : state) {
        const std::vector<Color> colors = symbol.layerColors(AppearanceVariant::light);
        benchmark::DoNotOptimize(&qt.symbols.layeredImage(symbol.name(), colors, 2, symbol.size()));
    }
    state.counters["drawingsRendered"] =
        benchmark::Counter(static_cast<double>(qt.symbols.drawingsRendered() - rendered));
}

void BM_CachedHeroSymbolThroughQtCanvas(benchmark::State& state) {
    static bench::QtDrawing qt;
    const WeatherSymbol symbol("cloud.sun.rain.fill", VNWeather::heroSymbolSize);
    Bitmap target = *Bitmap::make(symbol.imageSize(), 2);
    auto canvas = qt.canvases->makeCanvas(target);
    symbol.draw(*canvas, qt.symbols, {0, 0}, 2, AppearanceVariant::light);
    const std::uint64_t rendered = qt.symbols.drawingsRendered();
    for (auto _ : state) {
        symbol.draw(*canvas, qt.symbols, {0, 0}, 2, AppearanceVariant::light);
        benchmark::DoNotOptimize(target.bytes());
    }
    state.counters["drawingsRendered"] =
        benchmark::Counter(static_cast<double>(qt.symbols.drawingsRendered() - rendered));
}

BENCHMARK(BM_WeatherDropdownTexts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedHeroSymbolImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedHeroSymbolThroughQtCanvas)->Unit(benchmark::kMicrosecond);

}  // namespace weather_dropdown_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
