#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/DiskHistory/DiskHistory.h"
#include "Core/DiskHistory/DiskHistoryDirectory.h"
#include "Core/DiskHistory/DiskHistoryFormat.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"
#include "Support/AllocationCounter.h"

namespace varnel {
namespace disk_history_benchmarks {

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

/// The widest column table whose 31 full days (96 records each) fit under the size cap in
/// allocated 4 KiB blocks: a folder at the cap that a thirty-day read goes through whole.
int columnsAtTheCap() {
    const auto allocated = [](std::size_t bytes) {
        return static_cast<std::int64_t>((bytes + 4095) / 4096 * 4096);
    };
    int count = 1;
    while (count < 256 &&
           31 * allocated(dayFile(columns(count + 1), 96).size()) <= DiskHistoryDirectory::maximumBytes)
        ++count;
    return count;
}

/// A folder of 31 full days at the size cap (the thirty-day range touches up to 31 UTC days).
struct ThirtyDaysAtTheCap {
    TemporaryFolder folder;
    DiskHistoryDirectory directory = folder.directory();
    std::vector<F::Column> table = columns(columnsAtTheCap());
    bool ready = false;

    ThirtyDaysAtTheCap() {
        if (!directory.prepare()) return;
        const std::vector<std::optional<F::Span>> spans(table.size(), F::Span{40, 55, 31});
        for (std::int64_t d = day - 30; d <= day; ++d) {
            std::vector<std::uint8_t> bytes = F::encodeHeader(d, table);
            for (std::uint32_t q = 0; q < 96; ++q)
                F::encodeRecord(static_cast<std::uint32_t>(d * 1440) + 15 * q, spans, bytes);
            if (!directory.create(F::fileName(d, 1), bytes)) return;
        }
        ready = true;
    }
};

/// The worker's share of a thirty-day chart over a folder at the size cap: list, read and
/// decode 31 day files, keep the spans of one or of three series (the cpu chart asks three).
void BM_ReadThirtyDaysAtTheCap(benchmark::State& state) {
    ThirtyDaysAtTheCap at;
    if (!at.ready) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<HistorySeriesID> wanted;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        wanted.push_back(at.table[static_cast<std::size_t>(i) * 7].id);
    std::uint64_t allocations = 0;
    std::size_t spans = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::allocationCount();
        const auto read = DiskHistory::readSavedSpans(at.directory, day - 30, day, wanted);
        allocations += bench::allocationCount() - before;
        spans = read.at(wanted.front()).size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["columns"] = static_cast<double>(at.table.size());
    state.counters["folderBytes"] = static_cast<double>(at.directory.totalBytes());
    state.counters["spansPerSeries"] = static_cast<double>(spans);
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadThirtyDaysAtTheCap)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

/// A whole thirty-day long history at the cap, as a chart asks for it: slot starts on the home
/// executor, the read on the worker, slots laid back home.
void BM_LongHistoryThirtyDaysAtTheCap(benchmark::State& state) {
    ThirtyDaysAtTheCap at;
    if (!at.ready) {
        state.SkipWithError("no temporary folder");
        return;
    }
    ManualExecutor home;
    ManualExecutor worker;
    const Date wall = Date(std::chrono::minutes(dayStart + 1439));
    DiskHistory history(
        at.directory, std::chrono::hours(1), DiskHistoryRetention::thirtyDays,
        [] { return ContinuousInstant{}; }, [&wall] { return wall; }, LocalCalendar(), home,
        DiskHistoryReadWorker(worker));
    const HistorySeriesID series = at.table.front().id;
    for (auto _ : state) {
        std::optional<std::optional<LongHistory>> out;
        TaskHandle handle = spawn(home,
                                  [](DiskHistory& h, HistorySeriesID id,
                                     std::optional<std::optional<LongHistory>>* result) -> Task<void> {
                                      *result = co_await h.longHistory(id, DiskHistoryRange::thirtyDays);
                                  }(history, series, &out));
        while (!out && home.runUntilIdle() + worker.runUntilIdle() > 0) {
        }
        if (!out || !*out || !(*out)->firstSaved) {
            state.SkipWithError("the long history read nothing");
            return;
        }
    }
    state.counters["columns"] = static_cast<double>(at.table.size());
}
BENCHMARK(BM_LongHistoryThirtyDaysAtTheCap)->Unit(benchmark::kMicrosecond);

/// One whole interval flush of an hour (four quarter hours) of 64 series: taking the buckets
/// on the home executor, then on the worker the writing (an append to the day's part, or a new
/// part on the first flush of a day), its fsync, and the trim. The virtual wall clock moves an
/// hour per flush, so a new day (and a new part) comes every 24 flushes, as in a real day.
void BM_IntervalFlush(benchmark::State& state) {
    TemporaryFolder folder;
    ManualExecutor home;
    ManualExecutor worker;
    Date wall = Date(std::chrono::minutes(dayStart));
    ContinuousInstant clock{std::chrono::hours(10)};
    DiskHistory history(
        folder.directory(), std::chrono::hours(1), DiskHistoryRetention::thirtyDays,
        [&clock] { return clock; }, [&wall] { return wall; }, LocalCalendar(), home,
        DiskHistoryReadWorker(worker));
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    Duration writing{};
    history.onFlush = [&](const DiskHistory::Flush& report) {
        bytes += report.bytes;
        files += report.files;
        writing += report.duration;
    };
    for (auto _ : state) {
        state.PauseTiming();
        for (int series = 0; series < 64; ++series) {
            std::string place = std::to_string(series);
            place.insert(place.begin(), 'p');  // not "p" + …: GCC 12 warns wrongly (bug 105329)
            for (int bucket = 0; bucket < 4; ++bucket) {
                history.record({place,
                                wall + std::chrono::minutes(15 * bucket),
                                {{WeatherObservationVariable::temperature, 10.0 + bucket}}});
            }
        }
        wall += std::chrono::hours(1) + std::chrono::minutes(30);  // past the hold-back of the last bucket
        clock += std::chrono::hours(1);
        state.ResumeTiming();
        history.flush(DiskHistory::Reason::interval);
        while (worker.runUntilIdle() + home.runUntilIdle() > 0) {
        }
        state.PauseTiming();
        wall -= std::chrono::minutes(30);
        state.ResumeTiming();
    }
    if (history.lastError()) state.SkipWithError("a flush failed");
    state.counters["bytesPerFlush"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.counters["filesPerFlush"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kAvgIterations);
    state.counters["workerMicroseconds"] = benchmark::Counter(
        std::chrono::duration<double, std::micro>(writing).count(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IntervalFlush)->Unit(benchmark::kMicrosecond);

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
            std::string place = std::to_string(series);
            place.insert(place.begin(), 'p');  // not "p" + …: GCC 12 warns wrongly (bug 105329)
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

}  // namespace disk_history_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
