/*
 * Moves finished minute buckets of the in-memory history onto disk as day files. flushIfDue or a
 * direct flush picks the keys to take and moves their buckets and sample counts out of pending_
 * into a shared WriteJob. The job is posted to the reader's executor, where write splits the keys
 * by day and writeDay appends to the writer's current part or creates a new part. The finished job
 * is queued under a mutex and handed back to the home thread, where finish merges unwritten
 * buckets back into pending_ and reports. Expiry, sizing and deletion do their folder work on
 * another executor and resume on the caller's.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <set>

#include "Core/DiskHistory/DiskHistory.h"
#include "Foundation/ResumeOn.h"

namespace varnel {
namespace {

using Failure = DiskHistoryDirectory::Failure;
using Column = DiskHistoryFormat::Column;

// Under low power or a low battery, interval flushes come at least an hour apart, whatever
// flushInterval is.
constexpr Duration constrainedLeastInterval = std::chrono::seconds(3600);
// How long after a history closed a span its older, still open buckets are kept out of an interval
// flush.
constexpr Duration holdBack = std::chrono::seconds(1800);
constexpr std::int64_t minutesPerDay = 1440;
// Indexed by the Reason's underlying value, so this order must follow the enum's order.
constexpr std::array<std::string_view, 5> reasonTexts{"interval", "away", "sleep", "quit", "disabled"};

// Floors to whole days, so a time before the epoch falls on the earlier day.
std::int64_t flushDayNumber(Date date) {
    return std::chrono::floor<std::chrono::days>(date.time_since_epoch()).count();
}

// Sorting series by raw value gives columns the same order from one flush to the next.
bool byRawValue(const HistorySeriesID& a, const HistorySeriesID& b) { return a.rawValue() < b.rawValue(); }

}  // namespace

std::string_view toString(DiskHistory::Reason reason) noexcept {
    return reasonTexts[static_cast<std::size_t>(reason)];
}

// Exact match against reasonTexts; any other text, a different case included, is nullopt.
std::optional<DiskHistory::Reason> diskHistoryReasonFromString(std::string_view text) noexcept {
    for (std::size_t i = 0; i < reasonTexts.size(); ++i) {
        if (reasonTexts[i] == text) return static_cast<DiskHistory::Reason>(i);
    }
    return std::nullopt;
}

void DiskHistory::flushIfDue(const SamplingConditions& conditions) {
    const ContinuousInstant t = now_();
    // The first call only starts the interval clock, so the first check never flushes.
    if (!lastFlush_) {
        lastFlush_ = t;
        return;
    }
    // lastFlush_ is left as it was, so the first check after these conditions clear flushes once
    // the interval has passed.
    if (conditions.isDisplayAsleep || conditions.isScreenLocked || !conditions.isSessionActive ||
        conditions.isBatteryCritical) {
        return;
    }
    Duration interval = flushInterval;
    if (conditions.isLowPowerMode || conditions.isBatteryLow)
        interval = std::max(interval, constrainedLeastInterval);
    if (t - *lastFlush_ >= interval) flush(Reason::interval);
}

std::vector<std::uint32_t> DiskHistory::takenKeys(Reason reason, ContinuousInstant t) const {
    std::vector<std::uint32_t> keys;
    // Any reason other than interval takes every pending bucket, those of the current quarter hour
    // included.
    if (reason != Reason::interval) {
        for (const auto& entry : pending_)
            keys.push_back(entry.first);
        return keys;
    }
    // c is the first minute of the current quarter hour: at minute 1000, c = 1000 − 10 = 990, and
    // keys from 990 on stay pending.
    const std::int64_t minute =
        std::chrono::floor<std::chrono::minutes>(wallClock_().time_since_epoch()).count();
    std::int64_t c = minute - minute % 15;
    if (c < 0) return keys;
    c = std::min<std::int64_t>(c, std::numeric_limits<std::uint32_t>::max());
    for (const auto& entry : pending_) {
        const std::int64_t k = entry.first;
        // pending_ is ordered by key, so the first key at or past c ends the scan.
        if (k >= c) break;
        // A bucket 30 or more minutes before c is always taken: with c = 990, key 960 is taken,
        // while key 975 is taken only when no hold-back applies.
        bool take = c - k >= 30;
        if (!take) {
            // Held back while a history that closed a span lately has not closed this bucket yet.
            take = std::ranges::none_of(lastClosed_, [&](const auto& closed) {
                return closed.second.minute < k && t - closed.second.at < holdBack;
            });
        }
        if (take) keys.push_back(entry.first);
    }
    return keys;
}

// What one background write needs, moved or copied off the home thread's state, together with its
// outcome.
struct DiskHistory::WriteJob {
    std::vector<std::uint32_t> keys;
    Pending buckets;
    // Observation counts per bucket and series, so finish can weight averages when buckets come
    // back.
    std::map<std::uint32_t, std::unordered_map<HistorySeriesID, int>> counts;
    std::unordered_map<HistorySeriesID, HistoryUnit> units;
    std::vector<Column> expected;
    // Wall-clock day at flush time; trim keeps this day and later.
    std::int64_t today = 0;
    // The outcome.
    Flush report;
    std::optional<Failure> failure;
    /// Keys of the days that were not written, ascending.
    std::vector<std::uint32_t> unwritten;
};

namespace {

void encodeRecords(const DiskHistory::Pending& buckets, std::span<const std::uint32_t> keys,
                   std::span<const Column> columns, std::vector<std::uint8_t>& into) {
    // One slot per column, reassigned in full for each key, so a series missing from a bucket
    // encodes as nullopt and not as an earlier key's value.
    std::vector<std::optional<DiskHistoryFormat::Span>> spans(columns.size());
    for (std::uint32_t key : keys) {
        const auto& bucket = buckets.at(key);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto found = bucket.find(columns[i].id);
            spans[i] = found == bucket.end() ? std::nullopt : std::optional(found->second);
        }
        // Records follow the columns' order, so a series without a column is not stored.
        DiskHistoryFormat::encodeRecord(key, spans, into);
    }
}

}  // namespace

std::expected<std::int64_t, Failure> DiskHistory::writeDay(WriteJob& job, Writer& writer,
                                                           const DiskHistoryDirectory& directory,
                                                           std::int64_t day,
                                                           std::span<const std::uint32_t> keys) {
    std::set<HistorySeriesID, decltype(&byRawValue)> series(&byRawValue);
    for (std::uint32_t key : keys) {
        for (const auto& entry : job.buckets.at(key))
            series.insert(entry.first);
    }
    const std::optional<CurrentPart>& current = writer.current;
    // Only a part of the same day is appended to; a new day always starts a new part.
    const bool sameDay = current && current->day == day;
    if (sameDay) {
        const auto& columns = current->columns;
        const auto hasColumn = [&](const HistorySeriesID& id) {
            return std::ranges::find(columns, id, &Column::id) != columns.end();
        };
        // A part already holding the most columns a file can have would be followed by a new
        // part with exactly the same columns: extending it keeps the same data without adding a
        // part per flush.
        if (std::ranges::all_of(series, hasColumn) || columns.size() >= DiskHistoryFormat::maximumColumns) {
            std::vector<std::uint8_t> records;
            encodeRecords(job.buckets, keys, columns, records);
            const auto appended = directory.append(records, current->name, current->header,
                                                   DiskHistoryFormat::recordSize(columns.size()));
            if (!appended) return std::unexpected(appended.error());
            // A nullopt from append means the part takes no more, so control falls through to a
            // new part; an io error instead ends this day's write.
            if (*appended) return **appended;
        }
    }

    // A new part of the same day keeps the current part's columns first and in their order, then
    // adds the others by raw value up to maximumColumns; ids past that limit get no column in this
    // part.
    std::vector<Column> columns = sameDay ? current->columns : std::vector<Column>{};
    const std::vector<Column>& expected = job.expected;
    std::set<HistorySeriesID, decltype(&byRawValue)> added(&byRawValue);
    added.insert(series.begin(), series.end());
    for (const auto& entry : job.units)
        added.insert(entry.first);
    for (const Column& column : builtInColumns())
        added.insert(column.id);
    for (const Column& column : expected)
        added.insert(column.id);
    for (const HistorySeriesID& id : added) {
        if (columns.size() >= DiskHistoryFormat::maximumColumns) break;
        if (sameDay && std::ranges::find(current->columns, id, &Column::id) != current->columns.end())
            continue;
        // The unit comes from the live units, then the built-in columns, then the expected
        // columns; none when no source knows the id.
        HistoryUnit unit = HistoryUnit::none;
        if (const auto known = job.units.find(id); known != job.units.end()) {
            unit = known->second;
        } else if (const auto builtIn = std::ranges::find(builtInColumns(), id, &Column::id);
                   builtIn != builtInColumns().end()) {
            unit = builtIn->unit;
        } else if (const auto first = std::ranges::find(expected, id, &Column::id); first != expected.end()) {
            unit = first->unit;
        }
        columns.push_back({id, unit});
    }

    std::vector<std::uint8_t> header = DiskHistoryFormat::encodeHeader(day, columns);
    std::vector<std::uint8_t> file = header;
    encodeRecords(job.buckets, keys, columns, file);
    // One above the day's highest part, so the name matches no entry already in the folder.
    std::string name = DiskHistoryFormat::fileName(day, directory.nextPart(day));
    if (const auto created = directory.create(name, file); !created) return std::unexpected(created.error());
    // The writer moves to the new part only after create succeeds, so a failed create leaves it on
    // the previous part.
    writer.current = CurrentPart{day, std::move(name), std::move(columns), std::move(header)};
    return static_cast<std::int64_t>(file.size());
}

void DiskHistory::write(WriteJob& job, Writer& writer, const DiskHistoryDirectory& directory) {
    const ContinuousInstant start = ContinuousClock::now();
    const std::vector<std::uint32_t>& keys = job.keys;
    std::size_t first = 0;
    // When preparation fails nothing is written: first stays 0 and every key goes back.
    if (const auto prepared = directory.prepare(&job.report.repairedMode); !prepared) {
        job.failure = prepared.error();
    } else {
        while (first < keys.size()) {
            // Keys are minutes since the epoch and ascend, so each day is one contiguous run: key
            // 28,801 is day 20.
            const std::int64_t day = keys[first] / minutesPerDay;
            std::size_t end = first;
            while (end < keys.size() && keys[end] / minutesPerDay == day)
                ++end;
            const auto written =
                writeDay(job, writer, directory, day, std::span(keys).subspan(first, end - first));
            if (!written) {
                job.failure = written.error();
                // The first failing day ends the loop; later days are not tried.
                break;
            }
            job.report.bytes += *written;
            job.report.files += 1;
            first = end;
        }
    }
    // The failed day and the days after it were not written: their buckets go back.
    job.unwritten.assign(keys.begin() + static_cast<std::ptrdiff_t>(first), keys.end());
    // Trims only after a fully successful write, and never today's files.
    if (!job.failure) directory.trim(DiskHistoryDirectory::maximumBytes, job.today);
    job.report.duration = ContinuousClock::now() - start;
}

void DiskHistory::finish(WriteJob& job) {
    // A successful job clears the last error, as its failure is nullopt.
    lastError_ = job.failure;
    // A bucket recorded again while its write was under way holds the newer figures: a series
    // it has keeps them, joined with the returned ones where both are averages of observations.
    for (std::uint32_t key : job.unwritten) {
        auto& bucket = pending_[key];
        const auto returnedCounts = job.counts.find(key);
        for (const auto& [id, span] : job.buckets.at(key)) {
            int count = 0;
            if (returnedCounts != job.counts.end()) {
                if (const auto c = returnedCounts->second.find(id); c != returnedCounts->second.end())
                    count = c->second;
            }
            const auto existing = bucket.find(id);
            if (existing == bucket.end()) {
                bucket.emplace(id, span);
                if (count > 0) pendingCounts_[key][id] = count;
                continue;
            }
            const int newer = pendingCount(key, id);
            // When either count is zero the newer span stands as it is and the returned one is
            // dropped.
            if (count == 0 || newer == 0) continue;
            DiskHistoryFormat::Span& joined = existing->second;
            // Weighted by count: a newer mean of 10 over 2 and a returned mean of 4 over 1 give
            // (20 + 4) / 3 = 8.
            joined.mean = (joined.mean * newer + span.mean * count) / (newer + count);
            joined.maximum = std::max(joined.maximum, span.maximum);
            joined.minimum = std::min(joined.minimum, span.minimum);
            pendingCounts_[key][id] = newer + count;
        }
    }
    // While the folder stays unusable every flush hands the buckets back: those of days that
    // expiry would delete once written are dropped, so what is held stays within the retention.
    if (!job.unwritten.empty()) {
        // First minute of the oldest retained day; earlier buckets are erased, which lower_bound
        // allows because both maps are ordered by key.
        const std::int64_t firstKeptMinute = (flushDayNumber(wallClock_()) - days(retention)) * minutesPerDay;
        // A limit at or below zero means nothing is old enough to drop; larger limits are clamped
        // to the key range.
        if (firstKeptMinute > 0) {
            const auto limit = static_cast<std::uint32_t>(
                std::min<std::int64_t>(firstKeptMinute, std::numeric_limits<std::uint32_t>::max()));
            pending_.erase(pending_.begin(), pending_.lower_bound(limit));
            pendingCounts_.erase(pendingCounts_.begin(), pendingCounts_.lower_bound(limit));
        }
    }
    if (onFlush) onFlush(job.report);
}

int DiskHistory::flush(Reason reason) {
    const ContinuousInstant t = now_();
    // Set before taking keys, so even a flush with nothing to take restarts the interval.
    lastFlush_ = t;
    std::vector<std::uint32_t> keys = takenKeys(reason, t);
    if (keys.empty()) return 0;

    auto job = std::make_shared<WriteJob>();
    const int taken = static_cast<int>(keys.size());
    job->report = Flush{reason, 0, taken, 0, {}, {}};
    for (std::uint32_t key : keys) {
        const auto bucket = pending_.find(key);
        // Each key came from pending_ just now, so find succeeds; the bucket stays out of pending_
        // unless finish hands it back.
        job->buckets.emplace(key, std::move(bucket->second));
        pending_.erase(bucket);
        if (auto c = pendingCounts_.find(key); c != pendingCounts_.end()) {
            job->counts.emplace(key, std::move(c->second));
            pendingCounts_.erase(c);
        }
    }
    job->keys = std::move(keys);
    // Units, expected columns and today are captured here so the write on the other thread reads
    // no store state.
    job->units = units_;
    job->expected = expectedColumns();
    job->today = flushDayNumber(wallClock_());

    // The home thread's part ends here; the outcome comes back as a job, dropped when the store
    // is gone by then (what was written stays written).
    reader_.executor().post([job, writer = writer_, directory = directory_, home = home_,
                             finished = finished_, alive = std::weak_ptr<DiskHistory*>(self_)]() mutable {
        // Runs on the reader's executor with the writer's shared pointer captured by value.
        write(*job, *writer, directory);
        {
            const std::lock_guard lock(finished->mutex);
            finished->jobs.push_back(std::move(job));
        }
        home->post([alive = std::move(alive)] {
            // When the store is gone the weak pointer fails and the job is not finished.
            if (const auto store = alive.lock()) (*store)->takeFinishedWrites();
        });
    });
    // The number of buckets handed to the write, not how many reach disk.
    return taken;
}

void DiskHistory::takeFinishedWrites() {
    std::vector<std::shared_ptr<WriteJob>> jobs;
    {
        const std::lock_guard lock(finished_->mutex);
        // Swapped out under the lock and finished outside it, so the write side can queue more
        // jobs meanwhile; jobs finish in queue order.
        jobs.swap(finished_->jobs);
    }
    for (const std::shared_ptr<WriteJob>& job : jobs)
        finish(*job);
}

Task<void> DiskHistory::writesDone() {
    Executor& home = co_await currentExecutor();
    // Hopping to the reader's executor and back resumes only after that executor has reached this
    // point.
    co_await resumeOn(reader_.executor());
    co_await resumeOn(home);
}

void DiskHistory::expire(const DiskHistoryDirectory& directory, DiskHistoryRetention retention, Date now,
                         DiskHistoryReadWorker worker) {
    // Posts and returns at once; the deletion happens later on the worker, and its count is
    // discarded.
    worker.executor().post(
        [directory, before = flushDayNumber(now) - days(retention)] { directory.deleteDays(before); });
}

Task<std::int64_t> DiskHistory::size(DiskHistoryDirectory directory, DiskHistoryReadWorker worker) {
    Executor& home = co_await currentExecutor();
    co_await resumeOn(worker.executor());
    const std::int64_t bytes = directory.totalBytes();
    co_await resumeOn(home);
    co_return bytes;
}

Task<bool> DiskHistory::deleteAll(DiskHistoryDirectory directory, DiskHistoryReadWorker worker) {
    Executor& home = co_await currentExecutor();
    co_await resumeOn(worker.executor());
    const bool removed = directory.removeAll();
    co_await resumeOn(home);
    co_return removed;
}

Task<bool> DiskHistory::deleteAll() {
    // Cleared on the calling thread before the first suspension.
    pending_.clear();
    pendingCounts_.clear();
    Executor& home = co_await currentExecutor();
    // Copied before switching executors so the rest of the coroutine uses locals, not members.
    const std::shared_ptr<Writer> writer = writer_;
    const DiskHistoryDirectory directory = directory_;
    co_await resumeOn(reader_.executor());
    // After every write handed over before: the next write of the day starts a new part.
    writer->current.reset();
    const bool removed = directory.removeAll();
    co_await resumeOn(home);
    co_return removed;
}

}  // namespace varnel
