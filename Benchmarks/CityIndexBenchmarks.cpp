// The local city index on the shipped table: loading (mapping and one-step decoding), a search that
// scans the whole table ("sa": few exact keys), one that stops early on exact keys ("madrid"), and
// the nearest-city scan. Goals: load <= 100 ms, each search <= 10 ms, nearest <= 15 ms; the
// resident memory an index adds is about its decoded size. The closing lines print them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "Weather/Places/CityIndex.h"

namespace varnel {
namespace city_index_benchmarks {

const CityIndex& index() {
    static const std::shared_ptr<const CityIndex> shared = CityIndex::load(VARNEL_CITY_TABLE, "en");
    return *shared;
}

void BM_CityIndexLoad(benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<const CityIndex> loaded = CityIndex::load(VARNEL_CITY_TABLE, "en");
        if (!loaded || loaded->byteCount() != cityTableDecodedLength)
            state.SkipWithError("the table does not load");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_CityIndexLoad)->Unit(benchmark::kMillisecond);

void search(benchmark::State& state, const char* query) {
    const CityIndex& cities = index();
    for (auto _ : state) {
        std::vector<CityMatch> found = cities.search(query, 6);
        if (found.empty()) state.SkipWithError("nothing found");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_CAPTURE(search, sa, "sa")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(search, madrid, "madrid")->Unit(benchmark::kMillisecond);

void BM_CityIndexNearest(benchmark::State& state) {
    const CityIndex& cities = index();
    for (auto _ : state) {
        std::optional<CityIndex::Nearest> found = cities.nearest(40.4165, -3.7026);
        if (!found) state.SkipWithError("no city");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_CityIndexNearest)->Unit(benchmark::kMillisecond);

// The resident set of the process in bytes (VmRSS of /proc/self/status).
double residentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) * 1024;
    return 0;
}

class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.benchmark_name()] = {
                    run.real_accumulated_time / static_cast<double>(run.iterations),
                    run.cpu_accumulated_time / static_cast<double>(run.iterations)};
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::pair<double, double>> seconds;  // real and processor time per call
};

}  // namespace city_index_benchmarks
}  // namespace varnel

int main(int argc, char** argv) {
    using namespace varnel::city_index_benchmarks;
    // Before anything else is loaded: what one index adds to the resident set.
    const double before = residentBytes();
    const std::size_t decoded = index().byteCount();
    const double added = residentBytes() - before;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, double> goals[] = {
        {"BM_CityIndexLoad", 100}, {"search/sa", 10}, {"search/madrid", 10}, {"BM_CityIndexNearest", 15}};
    for (const auto& [name, milliseconds] : goals) {
        const auto found = reporter.seconds.find(name);
        if (found == reporter.seconds.end()) continue;
        const double took = found->second.first * 1000;
        std::printf("%s: %.2f ms, %.2f ms of processor time (goal <= %.0f ms): %s\n", name, took,
                    found->second.second * 1000, milliseconds, took <= milliseconds ? "met" : "missed");
    }
    std::printf("resident memory added by one index: %.1f MB for %.1f MB decoded (ratio %.2f)\n", added / 1e6,
                static_cast<double>(decoded) / 1e6, added / static_cast<double>(decoded));
    benchmark::Shutdown();
    return 0;
}
