#pragma once

#include <optional>
#include <vector>

#include "Core/DiskHistory/DiskHistoryRange.h"
#include "Core/Samples/HistorySeriesID.h"
#include "Core/Samples/HistorySpan.h"
#include "Foundation/Clock.h"

namespace varnel {

/// What the disk history returns for one series and one range.
struct LongHistory {
    HistorySeriesID series;
    DiskHistoryRange range;
    /// One span per chart slot of slotHours(range) hours, as the disk history fills them.
    std::vector<HistorySpan<double>> slots;
    /// The date of the series' first saved sample; absent when the disk history holds none.
    std::optional<Date> firstSaved;

    friend bool operator==(const LongHistory&, const LongHistory&) = default;
};

}  // namespace varnel
