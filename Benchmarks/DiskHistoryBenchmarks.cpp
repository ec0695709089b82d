#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/DiskHistory/DiskHistory.h"
#include "Core/DiskHistory/DiskHistoryDirectory.h"
#include "Core/DiskHistory/DiskHistoryFormat.h"
#include "Foundation/ManualExecutor.h"
#include "Support/AllocationCounter.h"

namespace {

using namespace varnel;
namespace fs = std::filesystem;
namespace F = DiskHistoryFormat;

constexpr std::int64_t day = 20'000;
constexpr std::uint32_t dayStart = day * 1440;

/// A private temporary history folder, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string path = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
        if (::mkdtemp(path.data())) root_ = path;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    DiskHistoryDirectory directory() const { return DiskHistoryDirectory(root_ / "History"); }

private:
    fs::path root_;
};

std::vector<F::Column> columns(int count) {
    std::vector<F::Column> all;
    for (int i = 0; i < count; ++i)
        all.push_back(
            {*HistorySeriesID::fromRawValue("sensors.series-" + std::to_string(i)), HistoryUnit::celsius});
    return all;
}

std::vector<std::uint8_t> dayFile(const std::vector<F::Column>& table, int records) {
    std::vector<std::uint8_t> bytes = F::encodeHeader(day, table);
    const std::vector<std::optional<F::Span>> spans(table.size(), F::Span{40, 55, 31});
    for (int q = 0; q < records; ++q)
        F::encodeRecord(dayStart + 15 * static_cast<std::uint32_t>(q), spans, bytes);
    return bytes;
}

/// Decoding a whole day of a typical machine (40 series) and of the widest file (256 series).
void BM_DecodeDayFile(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = dayFile(columns(static_cast<int>(state.range(0))), 96);
    for (auto _ : state)
        benchmark::DoNotOptimize(F::decode(bytes, day));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeDayFile)->Arg(40)->Arg(256);

/// Encoding an hour (four records) of 40 series, as one interval flush appends it.
void BM_EncodeHourOfRecords(benchmark::State& state) {
    const std::vector<std::optional<F::Span>> spans(40, F::Span{40, 55, 31});
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        bytes.clear();
        for (std::uint32_t q = 0; q < 4; ++q)
            F::encodeRecord(dayStart + 15 * q, spans, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_EncodeHourOfRecords);

/// Creating a new part on disk (temporary, fsync, link), the first write of a day.
void BM_CreatePart(benchmark::State& state) {
    TemporaryFolder folder;
    const DiskHistoryDirectory directory = folder.directory();
    if (!directory.prepare()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::vector<std::uint8_t> bytes = dayFile(columns(40), 4);
    std::int64_t part = 1;
    for (auto _ : state) {
        if (part > 999) {
            state.PauseTiming();
            directory.removeAll();
            part = 1;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(directory.create(F::fileName(day, part++), bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CreatePart)->Unit(benchmark::kMicrosecond);

/// Extending a part by an hour of records (header check, append, fsync).
void BM_AppendHour(benchmark::State& state) {
    TemporaryFolder folder;
    const DiskHistoryDirectory directory = folder.directory();
    const std::vector<F::Column> table = columns(40);
    const std::vector<std::uint8_t> header = F::encodeHeader(day, table);
    const std::vector<std::uint8_t> whole = dayFile(table, 4);
    const std::vector<std::uint8_t> records(whole.begin() + static_cast<std::ptrdiff_t>(header.size()),
                                            whole.end());
    if (!directory.prepare() || !directory.create(F::fileName(day, 1), header)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    int appended = 0;
    for (auto _ : state) {
        if (++appended * 4 > 90) {  // keep the part below the largest day file
            state.PauseTiming();
            directory.removeAll();
            (void)directory.create(F::fileName(day, 1), header);
            appended = 1;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(directory.append(records, F::fileName(day, 1), header, F::recordSize(40)));
    }
}
BENCHMARK(BM_AppendHour)->Unit(benchmark::kMicrosecond);

/// What a seven-day chart reads: eight full days of 40 series, two parts each, listed, read and
/// decoded.
void BM_ReadSevenDays(benchmark::State& state) {
    TemporaryFolder folder;
    const DiskHistoryDirectory directory = folder.directory();
    if (!directory.prepare()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::vector<F::Column> table = columns(40);
    for (std::int64_t d = day - 7; d <= day; ++d) {
        std::vector<std::uint8_t> bytes = F::encodeHeader(d, table);
        const std::vector<std::optional<F::Span>> spans(table.size(), F::Span{40, 55, 31});
        for (std::uint32_t q = 0; q < 96; ++q)
            F::encodeRecord(static_cast<std::uint32_t>(d * 1440) + 15 * q, spans, bytes);
        (void)directory.create(F::fileName(d, 1), bytes);
        (void)directory.create(F::fileName(d, 2), bytes);
    }
    const std::vector<HistorySeriesID> wanted{table[3].id};
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::allocationCount();
        benchmark::DoNotOptimize(DiskHistory::readSavedSpans(directory, day - 7, day, wanted));
        allocations += bench::allocationCount() - before;
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadSevenDays)->Unit(benchmark::kMicrosecond);

}  // namespace

/// Counts the file-changing system calls made through it (none should come from the home thread).
struct CountingFileSystem final : DiskHistoryFileSystem {
    mutable std::int64_t calls = 0;
    int openat(int folder, const char* name, int flags, mode_t mode) const override {
        ++calls;
        return DiskHistoryFileSystem::openat(folder, name, flags, mode);
    }
    ssize_t write(int fd, const void* bytes, std::size_t count) const override {
        ++calls;
        return DiskHistoryFileSystem::write(fd, bytes, count);
    }
    int fsync(int fd) const override {
        ++calls;
        return DiskHistoryFileSystem::fsync(fd);
    }
};

/// The main thread's share of an interval flush of 64 series over an hour (four buckets):
/// choosing and taking the buckets and handing them to the worker. The worker's jobs are
/// dropped unrun, so nothing here touches the disk; `fileCalls` stays 0.
void BM_IntervalFlushMainThreadShare(benchmark::State& state) {
    TemporaryFolder folder;
    const auto counting = std::make_shared<CountingFileSystem>();
    const Date wall = Date(std::chrono::minutes(dayStart + 600));
    ContinuousInstant clock{std::chrono::hours(10)};
    ManualExecutor home;
    std::int64_t taken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto worker = std::make_unique<ManualExecutor>();
        auto history = std::make_unique<DiskHistory>(
            DiskHistoryDirectory(folder.directory().url(), counting), std::chrono::hours(1),
            DiskHistoryRetention::thirtyDays, [&clock] { return clock; }, [&wall] { return wall; },
            LocalCalendar(), home, DiskHistoryReadWorker(*worker));
        for (int series = 0; series < 64; ++series) {
            const std::string place = "p" + std::to_string(series);
            for (int bucket = 0; bucket < 4; ++bucket) {
                history->record({place,
                                 Date(std::chrono::minutes(dayStart + 480 + 15 * bucket)),
                                 {{WeatherObservationVariable::temperature, 10.0 + bucket}}});
            }
        }
        state.ResumeTiming();
        taken += history->flush(DiskHistory::Reason::interval);
        state.PauseTiming();
        history.reset();
        worker.reset();  // drops the write unrun
        state.ResumeTiming();
    }
    state.counters["buckets"] =
        benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kAvgIterations);
    state.counters["fileCalls"] = static_cast<double>(counting->calls);
}
BENCHMARK(BM_IntervalFlushMainThreadShare)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
