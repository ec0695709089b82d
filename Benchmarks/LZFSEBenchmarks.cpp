// Decoding the shipped city table (Weather.resources/cities.lzfse): our decoder and the reference
// decoder into the same preallocated buffer, and the index's one-step road with its own buffer.
// Goal: ours within 1.5 × the reference's time; the closing line prints both in MB/s of decoded text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Foundation/LZFSE.h"
#include "Foundation/Tests/Support/ReferenceLZFSE.h"
#include "Support/AllocationCounter.h"
#include "Weather/Places/CityTableLength.h"

namespace varnel {
namespace lzfse_benchmarks {

// Reads the whole table file once, on first call, into a function-local static; every later call
// returns the same bytes, so the timed loops below never touch the disk. A file that fails to open
// yields an empty vector, which the decoders then report as not decoding.
const std::vector<std::uint8_t>& table() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream file(VARNEL_CITY_TABLE, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    }();
    return bytes;
}

void BM_DecodeCityTable(benchmark::State& state) {
    // One byte past the expected length, as in the reference benchmark, so both decoders write
    // into equal buffers. It is made before the allocation count starts, so only allocations
    // inside the decode are counted.
    std::vector<std::uint8_t> output(cityTableDecodedLength + 1);
    const std::uint64_t allocations = bench::allocationCount();
    for (auto _ : state) {
        const auto written = lzfse::decode(table(), output);
        // The exact length is checked on every pass, so a short or failed decode shows as an error
        // instead of a fast time.
        if (!written || *written != cityTableDecodedLength) state.SkipWithError("the table does not decode");
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(bench::allocationCount() - allocations), benchmark::Counter::kAvgIterations);
    // Bytes are counted as decoded text, not compressed input, so the reported rate matches the
    // closing line's MB/s.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cityTableDecodedLength));
}
BENCHMARK(BM_DecodeCityTable)->Unit(benchmark::kMillisecond);

void BM_DecodeCityTableReference(benchmark::State& state) {
    std::vector<std::uint8_t> output(cityTableDecodedLength + 1);
    for (auto _ : state) {
        const std::size_t written =
            varnel_reference_decode(output.data(), output.size(), table().data(), table().size());
        if (written != cityTableDecodedLength) state.SkipWithError("the reference does not decode the table");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cityTableDecodedLength));
}
BENCHMARK(BM_DecodeCityTableReference)->Unit(benchmark::kMillisecond);

// The road the index takes: a fresh zero-filled text of the known length plus one byte.
void BM_DecodeCityTableKnownLength(benchmark::State& state) {
    for (auto _ : state) {
        // Each pass makes its own text, so this time includes that allocation and zero-fill,
        // unlike the two runs above.
        auto text = lzfse::decodeKnownLength(table(), cityTableDecodedLength);
        if (!text) state.SkipWithError("the table does not decode");
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cityTableDecodedLength));
}
BENCHMARK(BM_DecodeCityTableKnownLength)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of each run, for the closing comparison.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    // Keeps only plain iteration runs with at least one iteration, not aggregates, and stores real
    // seconds per iteration under the run's name. The runs are then passed on, so console output
    // is unchanged.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Benchmark name to seconds per iteration. A later run with the same name overwrites the
    // earlier one.
    std::map<std::string, double> seconds;
};

}  // namespace lzfse_benchmarks
}  // namespace varnel

int main(int argc, char** argv) {
    using namespace varnel::lzfse_benchmarks;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names must have run. When a filter leaves one out, no comparison is printed.
    const auto ours = reporter.seconds.find("BM_DecodeCityTable");
    const auto reference = reporter.seconds.find("BM_DecodeCityTableReference");
    if (ours != reporter.seconds.end() && reference != reporter.seconds.end()) {
        const double megabytes = static_cast<double>(varnel::cityTableDecodedLength) / 1e6;
        // A ratio of time, ours over the reference: 3.0 ms against 2.5 ms gives 1.20, which is at
        // most 1.50, so the goal is "met". The MB/s figures divide decoded megabytes by seconds.
        const double ratio = ours->second / reference->second;
        std::printf(
            "city table (%.1f MB decoded from %.1f MB): ours %.1f MB/s, reference %.1f MB/s, "
            "time ratio %.2f (goal <= 1.50): %s\n",
            megabytes, static_cast<double>(table().size()) / 1e6, megabytes / ours->second,
            megabytes / reference->second, ratio, ratio <= 1.5 ? "met" : "missed");
    }
    benchmark::Shutdown();
    // The exit code is 0 whether the goal was met or missed.
    return 0;
}
