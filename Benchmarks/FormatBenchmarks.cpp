#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "Foundation/LocaleSource.h"
#include "Support/AllocationCounter.h"
#include "UI/VNFormat.h"

namespace {

namespace F = varnel::VNFormat;

// Rates and sizes that walk every unit and decimal choice, as a menu bar round sees them.
constexpr std::array<double, 8> rates{0, 949, 950, 12'345, 123'456, 9'999'600, 2.5e8, 3e9};
constexpr std::array<double, 8> sizes{972.7, 1536, 10'188, 102'348, 7.96e9, 512.4e9, 3.3e12, 2e15};

// Reports, per formatted figure, the ICU formatters built (0 on the warm path: the cached
// styles are reused) and the allocations made (ICU's formatted result; the text itself fits
// the small-string buffer).
void reportCounters(benchmark::State& state, std::uint64_t builtBefore, std::uint64_t allocationsBefore) {
    state.counters["formatters built/figure"] = benchmark::Counter(
        static_cast<double>(F::formattersBuilt() - builtBefore), benchmark::Counter::kAvgIterations);
    state.counters["allocs/figure"] =
        benchmark::Counter(static_cast<double>(varnel::bench::allocationCount() - allocationsBefore),
                           benchmark::Counter::kAvgIterations);
}

void warmUp() {
    varnel::LocaleSource::current().setLocale("en_US.UTF-8");
    for (int i = 0; i < 8; ++i) {
        for (double bytes : sizes)
            benchmark::DoNotOptimize(F::memory(bytes));
    }
}

// figure(rate:) then text(): the network picture's path on every redraw.
void BM_RateFigureAndText(benchmark::State& state) {
    warmUp();
    std::size_t i = 0;
    const std::uint64_t built = F::formattersBuilt();
    const std::uint64_t allocations = varnel::bench::allocationCount();
    for (auto _ : state) {
        const F::Figure figure = F::figureRate(rates[i++ % rates.size()], varnel::NetworkUnit::bytes, false,
                                               varnel::RateScale::automatic, std::nullopt);
        std::string text = F::text(figure);
        benchmark::DoNotOptimize(text);
    }
    reportCounters(state, built, allocations);
}
BENCHMARK(BM_RateFigureAndText);

// figure(memory:) then text(): the memory picture's path.
void BM_MemoryFigureAndText(benchmark::State& state) {
    warmUp();
    std::size_t i = 0;
    const std::uint64_t built = F::formattersBuilt();
    const std::uint64_t allocations = varnel::bench::allocationCount();
    for (auto _ : state) {
        const F::Figure figure = F::figureMemory(sizes[i++ % sizes.size()]);
        std::string text = F::text(figure);
        benchmark::DoNotOptimize(text);
    }
    reportCounters(state, built, allocations);
}
BENCHMARK(BM_MemoryFigureAndText);

// The figure alone, which decides whether a text must be made at all.
void BM_RateFigureOnly(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F::figureRate(rates[i++ % rates.size()], varnel::NetworkUnit::bits, true,
                                               varnel::RateScale::kilo, 1));
    }
}
BENCHMARK(BM_RateFigureOnly);

// A whole-number text (no ICU): the sensors' temperatures.
void BM_TemperatureText(benchmark::State& state) {
    double celsius = 40.25;
    for (auto _ : state) {
        std::string text = F::temperature(celsius, varnel::TemperatureUnit::celsius, false);
        benchmark::DoNotOptimize(text);
        celsius = celsius > 90 ? 40.25 : celsius + 0.5;
    }
}
BENCHMARK(BM_TemperatureText);

// For comparison, the path the cache avoids: a style built for the call (a locale given).
void BM_StyleBuiltPerCall(benchmark::State& state) {
    warmUp();
    std::size_t i = 0;
    const std::uint64_t built = F::formattersBuilt();
    const std::uint64_t allocations = varnel::bench::allocationCount();
    for (auto _ : state) {
        std::string text = F::text(F::figureMemory(sizes[i++ % sizes.size()]), "en_US");
        benchmark::DoNotOptimize(text);
    }
    reportCounters(state, built, allocations);
}
BENCHMARK(BM_StyleBuiltPerCall);

}  // namespace

BENCHMARK_MAIN();
