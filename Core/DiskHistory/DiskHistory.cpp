/*
 * Serves the long-range reads of the disk history: chart slot starts on the local calendar, saved
 * quarter-hour spans decoded from day files, and the charts built from them. longHistory and
 * savedSlots each read the wall clock once and turn it into a day range. They then hop to the read
 * worker's executor for readSavedSpans and come back to the awaiting executor before touching any
 * store state. longHistory then lays pending_ over the saved minutes, reaching the store only
 * through the weak self_ pointer, and folds each minute into its slot's Accumulator.
 */
#include "Core/DiskHistory/DiskHistory.h"

#include <algorithm>

#include "Foundation/ResumeOn.h"

namespace varnel {
namespace {

// Floors to whole days since the epoch, so a time before the epoch still falls in the day that
// holds it; these numbers are the day range handed to decodedDays.
std::int64_t dayNumber(Date date) {
    return std::chrono::floor<std::chrono::days>(date.time_since_epoch()).count();
}

// Bucket keys count minutes since the epoch; for example, 15 becomes the epoch plus a quarter
// hour.
Date dateOfMinute(std::uint32_t minute) { return Date(std::chrono::minutes(minute)); }

}  // namespace

namespace disk_history_detail {

// One slot's spans while a long history is put together.
struct Accumulator {
    double sum = 0;
    int count = 0;
    // Meaningful only once count is nonzero: the first span sets maximum and minimum instead of
    // comparing them against the initial 0.
    double maximum = 0;
    double minimum = 0;
};

}  // namespace disk_history_detail

// Reads take weak copies of self_, and those copies expire once this store's destructor releases
// it.
DiskHistory::DiskHistory(DiskHistoryDirectory directory, Duration interval, DiskHistoryRetention keep,
                         std::function<ContinuousInstant()> now, std::function<Date()> wallClock,
                         LocalCalendar calendar, Executor& home, DiskHistoryReadWorker reader)
    : flushInterval(interval),
      retention(keep),
      directory_(std::move(directory)),
      now_(std::move(now)),
      wallClock_(std::move(wallClock)),
      calendar_(calendar),
      reader_(reader),
      home_(&home),
      writer_(std::make_shared<Writer>()),
      finished_(std::make_shared<Finished>()),
      self_(std::make_shared<DiskHistory*>(this)) {}

DiskHistory::~DiskHistory() = default;

// Walks back from the slot that holds now, newest first. Each start is asked of the calendar as an
// hour offset from its day's start, not stepped back by a fixed duration. For example, with 2-hour
// slots and now at 13:40, n is 6: the walk goes 12:00, 10:00 … 00:00, then the previous day's
// 22:00.
std::vector<Date> DiskHistory::slotStarts(const LocalCalendar& calendar, Date now, DiskHistoryRange range) {
    const std::int64_t h = slotHours(range);
    const std::int64_t count = slotCount(range);
    // Index of a day's final slot; with 2-hour slots it is 24/2 - 1 = 11.
    const std::int64_t last = 24 / h - 1;
    std::optional<Date> dayStart = calendar.startOfDay(now);
    // Any calendar failure gives an empty answer, never a partial one.
    if (!dayStart) return {};
    std::int64_t n = calendar.hour(now) / h;
    std::vector<Date> starts;
    starts.reserve(static_cast<std::size_t>(count));
    while (static_cast<std::int64_t>(starts.size()) < count) {
        const std::optional<Date> start =
            n == 0 ? dayStart : calendar.date(*dayStart, static_cast<int>(h * n));
        if (!start) return {};
        starts.push_back(*start);
        if (--n < 0) {
            dayStart = calendar.previousDayStart(*dayStart);
            if (!dayStart) return {};
            n = last;
        }
    }
    // Starts were collected newest first; longHistory's upper_bound needs them ascending.
    std::ranges::reverse(starts);
    return starts;
}

std::unordered_map<HistorySeriesID, std::map<std::uint32_t, DiskHistoryFormat::Span>>
DiskHistory::readSavedSpans(const DiskHistoryDirectory& directory, std::int64_t firstDay,
                            std::int64_t lastDay, const std::vector<HistorySeriesID>& series) {
    std::unordered_map<HistorySeriesID, std::map<std::uint32_t, DiskHistoryFormat::Span>> result;
    for (const DiskHistoryFormat::Decoded& file : directory.decodedDays(firstDay, lastDay)) {
        for (const HistorySeriesID& id : series) {
            // A day file may lack the series' column; the column's position is also the index into
            // each record's spans.
            const auto column = std::ranges::find(file.columns, id, &DiskHistoryFormat::Column::id);
            if (column == file.columns.end()) continue;
            const auto index = static_cast<std::size_t>(column - file.columns.begin());
            for (const DiskHistoryFormat::Record& record : file.records) {
                // An absent span leaves the minute open for a later file to supply.
                if (!record.spans[index]) continue;
                result[id].try_emplace(record.minute, *record.spans[index]);  // the earliest part wins
            }
        }
    }
    return result;
}

Task<std::optional<LongHistory>> DiskHistory::longHistory(HistorySeriesID series, DiskHistoryRange range) {
    const Date now = wallClock_();
    const std::vector<Date> starts = slotStarts(calendar_, now, range);
    if (starts.empty()) co_return std::nullopt;
    const std::int64_t firstDay = dayNumber(starts.front());
    const std::int64_t lastDay = dayNumber(now);
    // The worker gets its own copy of the directory, not the member.
    const DiskHistoryDirectory directory = directory_;
    const std::weak_ptr<DiskHistory*> alive = self_;
    // Resumption returns to whichever executor awaited this read, so pending_ is touched there.
    Executor& home = co_await currentExecutor();
    Executor& worker = reader_.executor();

    co_await resumeOn(worker);
    auto saved = readSavedSpans(directory, firstDay, lastDay, {series});
    co_await resumeOn(home);

    // operator[] gives an empty map when nothing was saved for the series.
    std::map<std::uint32_t, DiskHistoryFormat::Span> minutes = std::move(saved[series]);
    if (const auto store = alive.lock()) {
        // A pending span replaces the saved one for the same minute.
        for (const auto& [minute, bucket] : (*store)->pending_) {
            if (const auto found = bucket.find(series); found != bucket.end())
                minutes[minute] = found->second;
        }
    }

    std::vector<disk_history_detail::Accumulator> slots(starts.size());
    std::optional<Date> firstSaved;
    for (const auto& [minute, span] : minutes) {
        const Date t = dateOfMinute(minute);
        // Whole days were read, so minutes before the first slot or after now are dropped.
        if (t < starts.front() || t > now) continue;
        // upper_bound finds the first start after t, and the slot is the one before it. With
        // starts 00:00, 02:00, 04:00 and t at 03:15, it points at index 2, giving slot 1. Since t
        // is never before starts.front(), the index is never below 0.
        const auto index = static_cast<std::size_t>(std::ranges::upper_bound(starts, t) - starts.begin()) - 1;
        // The earliest minute in the window, whether it was saved or pending.
        if (!firstSaved || t < *firstSaved) firstSaved = t;
        disk_history_detail::Accumulator& slot = slots[index];
        if (slot.count == 0) {
            slot.maximum = span.maximum;
            slot.minimum = span.minimum;
        } else {
            slot.maximum = std::max(slot.maximum, span.maximum);
            slot.minimum = std::min(slot.minimum, span.minimum);
        }
        // A slot's mean is the plain average of its quarter-hour means, unweighted.
        slot.sum += span.mean;
        ++slot.count;
    }
    LongHistory result{series, range, {}, firstSaved};
    result.slots.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const disk_history_detail::Accumulator& slot = slots[i];
        if (slot.count == 0) {
            // A slot with no minutes becomes a gap that still carries its start.
            result.slots.push_back(HistorySpan<double>::gap(starts[i]));
        } else {
            result.slots.push_back({starts[i], slot.sum / slot.count, slot.maximum, slot.minimum});
        }
    }
    co_return result;
}

Task<SavedSlots> DiskHistory::savedSlots(std::vector<HistorySeriesID> series, Date since) {
    const Date now = wallClock_();
    // No series, or since not before now, gives an empty answer without any disk read.
    if (series.empty() || !(since < now)) co_return SavedSlots{};
    const std::int64_t firstDay = dayNumber(since);
    const std::int64_t lastDay = dayNumber(now);
    const DiskHistoryDirectory directory = directory_;
    Executor& home = co_await currentExecutor();
    Executor& worker = reader_.executor();

    co_await resumeOn(worker);
    auto saved = readSavedSpans(directory, firstDay, lastDay, series);
    co_await resumeOn(home);

    SavedSlots result;
    for (auto& [id, minutes] : saved) {
        std::vector<HistorySpan<double>> spans;
        for (const auto& [minute, span] : minutes) {  // ascending minutes: already sorted by date
            const Date t = dateOfMinute(minute);
            if (t < since || t > now) continue;
            spans.push_back({t, span.mean, span.maximum, span.minimum});
        }
        // Series with no span in the window are left out of the answer.
        if (!spans.empty()) result.emplace(id, std::move(spans));
    }
    co_return result;
}

}  // namespace varnel
