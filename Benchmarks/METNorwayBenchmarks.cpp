// MET Norway's provider against its goal: a real-size answer (90 entries, about 95 KB, the
// "complete" form) read into a report, current conditions, 24 hours, the days with their summaries
// and the steps (goal: at most 2 ms and 1,000 calls to operator new). The counter "goal_us" carries
// the goal in microseconds, "allocations" the calls to operator new per decoding.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>
#include "Support/AllocationCounter.h"
#include "Weather/Service/METNorwayProvider.h"

namespace varnel {
namespace met_norway_benchmarks {

using namespace std::chrono;

void BM_METNorwayDecode(benchmark::State& state) {
    std::ifstream file(VARNEL_MET_NORWAY_ANSWER, std::ios::binary);
    const std::vector<std::uint8_t> body{std::istreambuf_iterator<char>(file),
                                         std::istreambuf_iterator<char>()};
    const WeatherLocation oslo(UUID::random(), "Oslo", "", std::nullopt, 59.91, 10.75, 20, "Europe/Oslo",
                               WeatherLocation::Origin::city);
    const Date now = Date(sys_days{2024y / June / 21}) + 12h + 20min;
    const METNorwayProvider provider;
    if (!provider.decode(body, std::span(&oslo, 1), now)) {
        state.SkipWithError("the answer does not decode");
        return;
    }
    const auto before = bench::allocationCount();
    for (auto _ : state) {
        auto reports = provider.decode(body, std::span(&oslo, 1), now);
        benchmark::DoNotOptimize(reports);
    }
    state.counters["allocations"] =
        static_cast<double>(bench::allocationCount() - before) / static_cast<double>(state.iterations());
    state.counters["goal_us"] = 2000;
    state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_METNorwayDecode)->Unit(benchmark::kMicrosecond);

}  // namespace met_norway_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
