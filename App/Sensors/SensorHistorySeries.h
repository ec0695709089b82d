#pragma once

#include <string_view>

#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Foundation/Clock.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/HistoryRange.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"

namespace varnel {

/// One tier of a recorded history as a chart series, sharing the tier's ring (no copy of its
/// samples): `live` gives the points (an absent value stays a gap, no band), `hour` and `day` the
/// spans (value the mean, band the maximum and minimum). The series keeps the ring's count of
/// entries ever appended, and each sample's time is the entry's timestamp.
SharedSeries historyTierSeries(const TieredHistory<double>& history, HistoryRange range);

/// The chart series of the sensor row `rowID` over `range`: the tier of the store's extension
/// history "sensors." + `rowID`; for `hour` and `day` with the spans saved on disk (`saved`,
/// under the lower-cased key) joined in front of it, as of `now`. None when the store holds no
/// history for the row. A key that is not a valid history series id joins nothing.
SharedSeries sensorHistorySeries(std::string_view rowID, HistoryRange range, const MetricsStore& store,
                                 const DiskHistoryViewModel::Saved& saved, Date now);

}  // namespace varnel
