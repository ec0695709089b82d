#pragma once

#include <unordered_map>
#include <vector>

#include "Core/DiskHistory/LongHistory.h"
#include "Core/Samples/HistorySeriesID.h"
#include "Core/Samples/HistorySpan.h"
#include "Foundation/Task.h"

namespace varnel {

/// Saved quarter hours per series, oldest first; series without any are absent.
using SavedSlots = std::unordered_map<HistorySeriesID, std::vector<HistorySpan<double>>>;

/// What long-range charts read: the history of one series over seven or thirty days, and the
/// saved quarter hours of several series since a date. Both are awaited on the owner's thread
/// and always run to their end.
class LongHistoryProvider {
public:
    virtual ~LongHistoryProvider() = default;

    /// Exactly slotCount(range) slots, gaps included; nullopt when the calendar cannot lay them.
    virtual Task<std::optional<LongHistory>> longHistory(HistorySeriesID series, DiskHistoryRange range) = 0;
    virtual Task<SavedSlots> savedSlots(std::vector<HistorySeriesID> series, Date since) = 0;
};

}  // namespace varnel
