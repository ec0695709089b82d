#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Charts/IndexRange.h"
#include "UI/Values/FlowHistory.h"
#include "UI/Values/HistoryRange.h"

namespace varnel {

class DiskHistoryViewModel;
struct LongChart;

/// The fixed identity of a two-way rate chart (download over upload, read over write): its chart
/// id for the long ranges, its two disk-history series ids (upper, then mirrored) and the least
/// top of its automatic scale, in bytes per second.
struct FlowHistoryChart {
    std::string chartID;
    std::array<std::string, 2> seriesIDs;
    double scaleFloor = 0;

    /// "network": "network.in" over "network.out", floor 100,000 B/s.
    static const FlowHistoryChart& network();
    /// "disks": "disks.read" over "disks.write", floor 1,000,000 B/s.
    static const FlowHistoryChart& disks();
};

/// What a two-way rate chart draws for the selected range, worked out on each evaluation: the
/// upper and the mirrored series over one window, the slot count and the long chart for a seven- or
/// thirty-day range, and the hover steps of saved spans joined into an hour chart.
struct FlowHistoryLayers {
    SharedSeries upper = emptySeries();
    SharedSeries mirrored = emptySeries();
    /// Seconds shown.
    double window = 0;
    /// Slots of a long chart; none for the in-memory ranges.
    std::optional<std::int64_t> slotCount;
    std::vector<IndexRange> steps;
    bool hasGaps = false;
    /// The long chart when the disk history shows a long range for the chart.
    std::shared_ptr<const LongChart> longChart;

    /// `history[range]` (two empty series without an entry) with the saved spans of `disk` joined in
    /// for the hour and day ranges (never for live); when `disk` reports a long range for
    /// `chart.chartID`, the long chart's two series over its window and slots instead, without steps.
    static FlowHistoryLayers make(const std::map<HistoryRange, FlowHistory>& history, HistoryRange range,
                                  double liveWindow, const DiskHistoryViewModel* disk,
                                  const FlowHistoryChart& chart, Date now);
};

}  // namespace varnel
