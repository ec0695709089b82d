#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Core/DiskHistoryDirectory.h"
#include "Core/DiskHistoryFormat.h"
#include "Core/DiskHistoryRange.h"
#include "Core/DiskHistoryReadWorker.h"
#include "Core/DiskHistoryRetention.h"
#include "Core/HistorySeriesID.h"
#include "Core/LocalCalendar.h"
#include "Core/LongHistoryProvider.h"
#include "Foundation/Clock.h"

namespace varnel {

/// The store behind the history kept on disk: quarter-hour buckets of every recorded series,
/// held in memory until a flush writes them to day files, and the long-range reads that join
/// the day files with what is still pending. Belongs to the main thread; the file work of the
/// reads runs on `reader`.
class DiskHistory final : public LongHistoryProvider {
public:
    /// Pending spans by bucket key (minutes since the epoch, a multiple of 15), then series.
    using Pending = std::map<std::uint32_t, std::unordered_map<HistorySeriesID, DiskHistoryFormat::Span>>;

    DiskHistory(DiskHistoryDirectory directory, Duration flushInterval, DiskHistoryRetention retention,
                std::function<ContinuousInstant()> now, std::function<Date()> wallClock,
                LocalCalendar calendar, DiskHistoryReadWorker reader = {});
    ~DiskHistory() override;

    const DiskHistoryDirectory& directory() const noexcept { return directory_; }
    Duration flushInterval = {};
    DiskHistoryRetention retention;

    const Pending& pending() const noexcept { return pending_; }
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
    DiskHistoryDirectory directory_;
    std::function<ContinuousInstant()> now_;
    std::function<Date()> wallClock_;
    LocalCalendar calendar_;
    DiskHistoryReadWorker reader_;
    Pending pending_;
    // Lets a read that outlives the store finish without touching it.
    std::shared_ptr<DiskHistory*> self_;
};

}  // namespace varnel
