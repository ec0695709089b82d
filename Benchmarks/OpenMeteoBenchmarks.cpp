// The Open-Meteo answer read into reports against its goal: ten places of 168 hours each (about
// 90 KB as the service writes it) decoded into ten reports with their current conditions, hours,
// days and day summaries (goal: at most 8 ms). For scale, the whole-tree parse of the same body
// alone. Each benchmark carries its goal in microseconds as the counter "goal_us".
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include "Weather/Service/OpenMeteoProvider.h"
#include "Weather/Service/Tests/Support/OpenMeteoAnswers.h"

namespace varnel {
namespace open_meteo_benchmarks {

// 2026-06-15 00:00 UTC.
constexpr std::int64_t firstHour = 1781481600;

struct TenPlaces {
    std::vector<std::uint8_t> body;
    std::vector<WeatherLocation> places;
};

const TenPlaces& tenPlaces() {
    static const TenPlaces answer = [] {
        TenPlaces made;
        const std::string text = testing::openMeteoAnswer(10, firstHour, 168, "Europe/Madrid");
        made.body.assign(text.begin(), text.end());
        for (int i = 0; i < 10; ++i)
            made.places.push_back(testing::openMeteoPlace(40.42 + i, -3.7 + i, 650));
        return made;
    }();
    return answer;
}

void openMeteoDecodeTenPlaces(benchmark::State& state) {
    const TenPlaces& answer = tenPlaces();
    const OpenMeteoServerProvider provider("https://forecast.test");
    const Date now = Date(std::chrono::seconds(firstHour + 10 * 3600 + 600));
    for (auto _ : state) {
        auto reports = provider.decode(answer.body, answer.places, now);
        if (!reports || reports->size() != 10) state.SkipWithError("the answer did not decode");
        benchmark::DoNotOptimize(reports);
    }
    state.counters["goal_us"] = 8000;
    state.counters["body_bytes"] = static_cast<double>(answer.body.size());
}
BENCHMARK(openMeteoDecodeTenPlaces)->Unit(benchmark::kMicrosecond);

void openMeteoParseTreeOnly(benchmark::State& state) {
    const TenPlaces& answer = tenPlaces();
    for (auto _ : state) {
        nlohmann::json tree = nlohmann::json::parse(answer.body, nullptr, false);
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(openMeteoParseTreeOnly)->Unit(benchmark::kMicrosecond);

}  // namespace open_meteo_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
