#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Core/DiskHistory/DiskHistoryDirectory.h"
#include "Core/DiskHistory/DiskHistoryFormat.h"
#include "Core/DiskHistory/DiskHistoryRange.h"
#include "Core/DiskHistory/DiskHistoryReadWorker.h"
#include "Core/DiskHistory/DiskHistoryRetention.h"
#include "Core/DiskHistory/LocalCalendar.h"
#include "Core/DiskHistory/LongHistoryProvider.h"
#include "Core/Samples/HistorySeriesID.h"
#include "Core/Samples/RingBuffer.h"
#include "Core/Samples/WeatherObservation.h"
#include "Foundation/Clock.h"
#include "Foundation/SamplingConditions.h"

namespace varnel {

/// The store behind the history kept on disk: quarter-hour buckets of every recorded series,
/// held in memory until a flush writes them to day files, and the long-range reads that join
/// the day files with what is still pending. Belongs to its home executor (the main thread);
/// every file operation (writes, trims, expiry, sizing, deletion and reads) runs on `reader`'s
/// serial executor, in the order it was asked for, so the home thread never waits on the disk.
class MetricsStore;

class DiskHistory final : public LongHistoryProvider {
public:
    /// Pending spans by bucket key (minutes since the epoch, a multiple of 15), then series.
    using Pending = std::map<std::uint32_t, std::unordered_map<HistorySeriesID, DiskHistoryFormat::Span>>;

    DiskHistory(DiskHistoryDirectory directory, Duration flushInterval, DiskHistoryRetention retention,
                std::function<ContinuousInstant()> now, std::function<Date()> wallClock,
                LocalCalendar calendar, Executor& home, DiskHistoryReadWorker reader = {});
    ~DiskHistory() override;

    const DiskHistoryDirectory& directory() const noexcept { return directory_; }
    Duration flushInterval = {};
    DiskHistoryRetention retention;

    /// Unit of a sensor series, given the extension key without its "sensors." prefix.
    std::function<HistoryUnit(std::string_view)> sensorUnit = [](std::string_view) {
        return HistoryUnit::none;
    };
    /// Series that every new day file gets a column for, even before they have values.
    std::function<std::vector<DiskHistoryFormat::Column>()> expectedColumns = [] {
        return std::vector<DiskHistoryFormat::Column>{};
    };

    /// The thirteen built-in series with their units, in column order.
    static const std::vector<DiskHistoryFormat::Column>& builtInColumns();

    /// Folds into the pending buckets every span that the metrics store's quarter-hour rings
    /// closed since the previous call. Cheap when nothing closed.
    void collect(const MetricsStore& store);
    /// Averages one weather observation into the bucket of its time.
    void record(const WeatherObservation& observation);
    /// Drops the pending spans of a removed weather place.
    void forgetLocation(std::string_view locationID);

    /// Why a flush was asked for.
    enum class Reason { interval, away, sleep, quit, disabled };

    /// The report of one flush that took buckets.
    struct Flush {
        Reason reason = Reason::interval;
        /// Whole files for new parts, record bytes for extended ones.
        std::int64_t bytes = 0;
        /// Buckets taken from memory.
        int records = 0;
        /// Days whose write succeeded.
        int files = 0;
        /// From preparing the folder to the end of trimming, on the continuous clock.
        Duration duration{};
        /// The permission bits the folder had when this flush set them to 0700.
        std::optional<unsigned> repairedMode;
        friend bool operator==(const Flush&, const Flush&) = default;
    };

    /// Called on the home executor with the report of each flush that took buckets, once its
    /// writing has ended.
    std::function<void(const Flush&)> onFlush;

    /// Outcome of the last flush whose report arrived; nullopt after a good one.
    const std::optional<DiskHistoryDirectory::Failure>& lastError() const noexcept { return lastError_; }
    const std::optional<ContinuousInstant>& lastFlush() const noexcept { return lastFlush_; }

    /// Runs an interval flush when the flush interval has passed (at least an hour when power
    /// is constrained) and the user is present with a battery that is not critical. The first
    /// check of a new store only starts the interval.
    void flushIfDue(const SamplingConditions& conditions);

    /// Takes the buckets that `reason` takes (an interval flush only those that can no longer
    /// grow; every other reason all of them) out of memory and hands them to the worker, which
    /// writes them to day files, day by day, and trims the folder to its cap after a good flush.
    /// Answers the number of buckets taken (0: nothing was handed over). The report reaches
    /// `onFlush` and `lastError` on the home executor; buckets of days whose write failed go
    /// back to the pending ones there, for the next flush to write, save those of days older than
    /// the retention (which expiry would delete), so a folder that stays unusable does not make
    /// them grow without end.
    int flush(Reason reason);

    /// Completes on the awaiting task's executor once every write, expiry and deletion handed to
    /// the worker before it has run (the quit flush's writes before the worker is drained).
    Task<void> writesDone();

    /// Takes in at once the reports of the flushes the worker has ended, which otherwise arrive
    /// through the home executor: at quit that executor runs no more, and a failed last write would
    /// go unsaid. Home executor.
    void takeFinishedWrites();

    /// Deletes, on `worker`, the day files older than the retention; fire and forget.
    static void expire(const DiskHistoryDirectory& directory, DiskHistoryRetention retention, Date now,
                       DiskHistoryReadWorker worker = {});
    /// Bytes the day files occupy, measured on `worker`.
    static Task<std::int64_t> size(DiskHistoryDirectory directory, DiskHistoryReadWorker worker = {});
    /// Deletes every day file on `worker`; true when none is left or the folder does not exist.
    static Task<bool> deleteAll(DiskHistoryDirectory directory, DiskHistoryReadWorker worker = {});
    /// Forgets the pending buckets and deletes the store's day files.
    Task<bool> deleteAll();

    struct Closed {
        std::uint32_t minute = 0;
        ContinuousInstant at{};
        friend bool operator==(const Closed&, const Closed&) = default;
    };

    const Pending& pending() const noexcept { return pending_; }
    const std::unordered_map<HistorySeriesID, HistoryUnit>& units() const noexcept { return units_; }
    const std::map<std::string, Closed, std::less<>>& lastClosed() const noexcept { return lastClosed_; }
    /// Observations averaged into each pending weather span.
    int pendingCount(std::uint32_t bucket, const HistorySeriesID& id) const;
    int pendingBuckets() const noexcept { return static_cast<int>(pending_.size()); }

    /// Seven or thirty days of `series` in local slots of 2 or 8 hours ending with the slot
    /// that holds now: the saved quarter hours with the pending ones laid over them.
    Task<std::optional<LongHistory>> longHistory(HistorySeriesID series, DiskHistoryRange range) override;

    /// The saved quarter hours of each series from `since` to now, oldest first; pending ones
    /// are not included.
    Task<SavedSlots> savedSlots(std::vector<HistorySeriesID> series, Date since) override;

    /// For each requested series and minute, the first present span in (day, part, record)
    /// order among the day files of days first…last. Runs on the read worker.
    static std::unordered_map<HistorySeriesID, std::map<std::uint32_t, DiskHistoryFormat::Span>>
    readSavedSpans(const DiskHistoryDirectory& directory, std::int64_t firstDay, std::int64_t lastDay,
                   const std::vector<HistorySeriesID>& series);

    /// The starts of the chart slots of `range` ending with the one that holds `now`, ascending;
    /// empty when the calendar cannot form one.
    static std::vector<Date> slotStarts(const LocalCalendar& calendar, Date now, DiskHistoryRange range);

private:
    template <typename Value>
    struct SourceColumn {
        HistorySeriesID id;
        HistoryUnit unit;
        std::optional<double> (*figure)(const Value&);
    };

    /// Steps 1 to 4 of collecting one history: how many of the newest spans of `day` to take.
    template <typename Value>
    std::int64_t spansToTake(std::string_view key, const RingBuffer<HistorySpan<Value>>& day);
    template <typename Value, std::size_t N>
    void collectHistory(std::string_view key, const RingBuffer<HistorySpan<Value>>& day,
                        const std::array<SourceColumn<Value>, N>& columns);
    void collectExtension(const std::string& key, const RingBuffer<HistorySpan<double>>& day);
    struct CurrentPart {
        std::int64_t day = 0;
        std::string name;
        std::vector<DiskHistoryFormat::Column> columns;
        std::vector<std::uint8_t> header;
    };
    /// What only the worker touches: the part that appends go to.
    struct Writer {
        std::optional<CurrentPart> current;
    };
    /// One flush handed to the worker: the taken buckets and what choosing columns needs, and,
    /// once written, the outcome.
    struct WriteJob;

    std::vector<std::uint32_t> takenKeys(Reason reason, ContinuousInstant t) const;
    static void write(WriteJob& job, Writer& writer, const DiskHistoryDirectory& directory);
    static std::expected<std::int64_t, DiskHistoryDirectory::Failure> writeDay(
        WriteJob& job, Writer& writer, const DiskHistoryDirectory& directory, std::int64_t day,
        std::span<const std::uint32_t> keys);
    void finish(WriteJob& job);
    void put(std::uint32_t bucket, const HistorySeriesID& id, HistoryUnit unit, DiskHistoryFormat::Span span);

    DiskHistoryDirectory directory_;
    std::function<ContinuousInstant()> now_;
    std::function<Date()> wallClock_;
    LocalCalendar calendar_;
    DiskHistoryReadWorker reader_;
    Pending pending_;
    std::map<std::uint32_t, std::unordered_map<HistorySeriesID, int>> pendingCounts_;
    std::unordered_map<HistorySeriesID, HistoryUnit> units_;
    std::map<std::string, std::int64_t, std::less<>> lastSeen_;
    std::map<std::string, Closed, std::less<>> lastClosed_;
    std::optional<ContinuousInstant> lastFlush_;
    std::optional<DiskHistoryDirectory::Failure> lastError_;
    Executor* home_;
    std::shared_ptr<Writer> writer_;
    /// Flushes the worker has ended whose reports the home executor has not taken yet.
    struct Finished {
        std::mutex mutex;
        std::vector<std::shared_ptr<WriteJob>> jobs;
    };
    std::shared_ptr<Finished> finished_;
    // Lets a read that outlives the store finish without touching it.
    std::shared_ptr<DiskHistory*> self_;
};

/// "interval", "away", "sleep", "quit", "disabled".
std::string_view toString(DiskHistory::Reason reason) noexcept;
std::optional<DiskHistory::Reason> diskHistoryReasonFromString(std::string_view text) noexcept;

}  // namespace varnel
