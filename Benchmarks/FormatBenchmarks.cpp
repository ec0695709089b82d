#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "Foundation/LocaleSource.h"
#include "Support/AllocationCounter.h"
#include "UI/Values/VNFormat.h"

namespace varnel {
namespace format_benchmarks {

namespace F = varnel::VNFormat;

// Rates and sizes that walk every unit and decimal choice, as a menu bar round sees them.
constexpr std::array<double, 8> rates{0, 949, 950, 12'345, 123'456, 9'999'600, 2.5e8, 3e9};
constexpr std::array<double, 8> sizes{972.7, 1536, 10'188, 102'348, 7.96e9, 512.4e9, 3.3e12, 2e15};

// Times `format(i)` on a warm cache and reports, per formatted figure, the ICU formatters
// built (0 on the warm path: the cached styles are reused) and the calls to operator new (ICU
// itself allocates through malloc, which this does not count; the texts fit the small-string
// buffer).
template <typename Format>
void formatFigures(benchmark::State& state, Format format) {
    varnel::LocaleSource::current().setLocale("en_US.UTF-8");
    for (std::size_t i = 0; i < 64; ++i)
        benchmark::DoNotOptimize(format(i));
    std::size_t i = 0;
    const std::uint64_t built = F::formattersBuilt();
    const std::uint64_t allocations = varnel::bench::allocationCount();
    for (auto _ : state) {
        std::string text = format(i++);
        benchmark::DoNotOptimize(text);
    }
    state.counters["formatters built/figure"] = benchmark::Counter(
        static_cast<double>(F::formattersBuilt() - built), benchmark::Counter::kAvgIterations);
    state.counters["allocs/figure"] =
        benchmark::Counter(static_cast<double>(varnel::bench::allocationCount() - allocations),
                           benchmark::Counter::kAvgIterations);
}

// figure(rate:) then text(): the network picture's path on every redraw.
void BM_RateFigureAndText(benchmark::State& state) {
    formatFigures(state, [](std::size_t i) {
        return F::text(F::figureRate(rates[i % rates.size()], varnel::NetworkUnit::bytes, false,
                                     varnel::RateScale::automatic, std::nullopt));
    });
}
BENCHMARK(BM_RateFigureAndText);

// figure(memory:) then text(): the memory picture's path.
void BM_MemoryFigureAndText(benchmark::State& state) {
    formatFigures(state, [](std::size_t i) { return F::text(F::figureMemory(sizes[i % sizes.size()])); });
}
BENCHMARK(BM_MemoryFigureAndText);

// A whole-number text (no ICU): the sensors' temperatures.
void BM_TemperatureText(benchmark::State& state) {
    formatFigures(state, [](std::size_t i) {
        return F::temperature(40.25 + static_cast<double>(i % 100) * 0.5, varnel::TemperatureUnit::celsius,
                              false);
    });
}
BENCHMARK(BM_TemperatureText);

// For comparison, the path the cache avoids: a style built for the call (a locale given).
void BM_StyleBuiltPerCall(benchmark::State& state) {
    formatFigures(state,
                  [](std::size_t i) { return F::text(F::figureMemory(sizes[i % sizes.size()]), "en_US"); });
}
BENCHMARK(BM_StyleBuiltPerCall);

// The figure alone, which decides whether a text must be made at all.
void BM_RateFigureOnly(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F::figureRate(rates[i++ % rates.size()], varnel::NetworkUnit::bits, true,
                                               varnel::RateScale::kilo, 1));
    }
}
BENCHMARK(BM_RateFigureOnly);

}  // namespace format_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
