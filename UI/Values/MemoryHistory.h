#pragma once

#include "UI/Values/ChartSeries.h"
#include "UI/Values/SampleHistory.h"

namespace varnel {

/// The pair of chart series of one range: the memory used and the memory pressure. Each series is shared and
/// never changed once held; a new history replaces it. Both start as the empty series. No equality: the view
/// models announce every write of a history.
struct MemoryHistory {
    SharedSeries used = emptySeries();
    SharedSeries pressure = emptySeries();
};

}  // namespace varnel
