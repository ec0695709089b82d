#include <algorithm>
#include <array>
#include <cerrno>
#include <set>

#include "Core/DiskHistory/DiskHistory.h"
#include "Foundation/ResumeOn.h"

namespace varnel {
namespace {

using Failure = DiskHistoryDirectory::Failure;
using Column = DiskHistoryFormat::Column;

constexpr Duration constrainedLeastInterval = std::chrono::seconds(3600);
constexpr Duration holdBack = std::chrono::seconds(1800);
constexpr std::int64_t minutesPerDay = 1440;
constexpr std::array<std::string_view, 5> reasonTexts{"interval", "away", "sleep", "quit", "disabled"};

std::int64_t dayNumber(Date date) {
    return std::chrono::floor<std::chrono::days>(date.time_since_epoch()).count();
}

bool byRawValue(const HistorySeriesID& a, const HistorySeriesID& b) { return a.rawValue() < b.rawValue(); }

}  // namespace

std::string_view toString(DiskHistory::Reason reason) noexcept {
    return reasonTexts[static_cast<std::size_t>(reason)];
}

std::optional<DiskHistory::Reason> diskHistoryReasonFromString(std::string_view text) noexcept {
    for (std::size_t i = 0; i < reasonTexts.size(); ++i) {
        if (reasonTexts[i] == text) return static_cast<DiskHistory::Reason>(i);
    }
    return std::nullopt;
}

void DiskHistory::flushIfDue(const SamplingConditions& conditions) {
    const ContinuousInstant t = now_();
    if (!lastFlush_) {
        lastFlush_ = t;
        return;
    }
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
    if (reason != Reason::interval) {
        for (const auto& entry : pending_)
            keys.push_back(entry.first);
        return keys;
    }
    const std::int64_t minute =
        std::chrono::floor<std::chrono::minutes>(wallClock_().time_since_epoch()).count();
    std::int64_t c = minute - minute % 15;
    if (c < 0) return keys;
    c = std::min<std::int64_t>(c, std::numeric_limits<std::uint32_t>::max());
    for (const auto& entry : pending_) {
        const std::int64_t k = entry.first;
        if (k >= c) break;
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

void DiskHistory::encodeRecords(std::span<const std::uint32_t> keys, std::span<const Column> columns,
                                std::vector<std::uint8_t>& into) const {
    std::vector<std::optional<DiskHistoryFormat::Span>> spans(columns.size());
    for (std::uint32_t key : keys) {
        const auto& bucket = pending_.at(key);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto found = bucket.find(columns[i].id);
            spans[i] = found == bucket.end() ? std::nullopt : std::optional(found->second);
        }
        DiskHistoryFormat::encodeRecord(key, spans, into);
    }
}

std::expected<std::int64_t, Failure> DiskHistory::writeDay(std::int64_t day,
                                                           std::span<const std::uint32_t> keys) {
    std::set<HistorySeriesID, decltype(&byRawValue)> series(&byRawValue);
    for (std::uint32_t key : keys) {
        for (const auto& entry : pending_.at(key))
            series.insert(entry.first);
    }
    const bool sameDay = current_ && current_->day == day;
    if (sameDay) {
        const auto& columns = current_->columns;
        const auto hasColumn = [&](const HistorySeriesID& id) {
            return std::ranges::find(columns, id, &Column::id) != columns.end();
        };
        // A part already holding the most columns a file can have would be followed by a new
        // part with exactly the same columns: extending it keeps the same data without adding a
        // part per flush.
        if (std::ranges::all_of(series, hasColumn) || columns.size() >= DiskHistoryFormat::maximumColumns) {
            std::vector<std::uint8_t> records;
            encodeRecords(keys, columns, records);
            const auto appended = directory_.append(records, current_->name, current_->header,
                                                    DiskHistoryFormat::recordSize(columns.size()));
            if (!appended) return std::unexpected(appended.error());
            if (*appended) return **appended;
        }
    }

    std::vector<Column> columns = sameDay ? current_->columns : std::vector<Column>{};
    const std::vector<Column> expected = expectedColumns();
    std::set<HistorySeriesID, decltype(&byRawValue)> added(&byRawValue);
    added.insert(series.begin(), series.end());
    for (const auto& entry : units_)
        added.insert(entry.first);
    for (const Column& column : builtInColumns())
        added.insert(column.id);
    for (const Column& column : expected)
        added.insert(column.id);
    for (const HistorySeriesID& id : added) {
        if (columns.size() >= DiskHistoryFormat::maximumColumns) break;
        if (sameDay && std::ranges::find(current_->columns, id, &Column::id) != current_->columns.end())
            continue;
        HistoryUnit unit = HistoryUnit::none;
        if (const auto known = units_.find(id); known != units_.end()) {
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
    encodeRecords(keys, columns, file);
    std::string name = DiskHistoryFormat::fileName(day, directory_.nextPart(day));
    if (const auto created = directory_.create(name, file); !created) return std::unexpected(created.error());
    current_ = CurrentPart{day, std::move(name), std::move(columns), std::move(header)};
    return static_cast<std::int64_t>(file.size());
}

std::optional<DiskHistory::Flush> DiskHistory::flush(Reason reason) {
    const ContinuousInstant t = now_();
    lastFlush_ = t;
    const std::vector<std::uint32_t> keys = takenKeys(reason, t);
    if (keys.empty()) return std::nullopt;
    const ContinuousInstant start = ContinuousClock::now();

    Flush report{reason, 0, static_cast<int>(keys.size()), 0, {}};
    std::optional<Failure> failure;
    if (const auto prepared = directory_.prepare(); !prepared) {
        failure = prepared.error();
    } else {
        for (std::size_t first = 0; first < keys.size();) {
            const std::int64_t day = keys[first] / minutesPerDay;
            std::size_t end = first;
            while (end < keys.size() && keys[end] / minutesPerDay == day)
                ++end;
            const auto written = writeDay(day, std::span(keys).subspan(first, end - first));
            if (!written) {
                failure = written.error();
                break;
            }
            report.bytes += *written;
            report.files += 1;
            first = end;
        }
    }
    lastError_ = failure;
    for (std::uint32_t key : keys) {
        pending_.erase(key);
        pendingCounts_.erase(key);
    }
    if (!failure) directory_.trim(DiskHistoryDirectory::maximumBytes, dayNumber(wallClock_()));
    report.duration = ContinuousClock::now() - start;
    if (onFlush) onFlush(report);
    return report;
}

void DiskHistory::expire(const DiskHistoryDirectory& directory, DiskHistoryRetention retention, Date now) {
    directory.deleteDays(dayNumber(now) - days(retention));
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
    pending_.clear();
    pendingCounts_.clear();
    current_.reset();
    co_return co_await deleteAll(directory_, reader_);
}

}  // namespace varnel
