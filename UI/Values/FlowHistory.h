#pragma once

#include "UI/Values/ChartSeries.h"
#include "UI/Values/SampleHistory.h"

namespace varnel {

/// The pair of chart series of one range: network receive and send rates, or disk read and write rates. Each
/// series is shared and never changed once held; a new history replaces it. Both start as the empty series.
/// No equality: the view models announce every write of a history.
struct FlowHistory {
    SharedSeries inbound = emptySeries();
    SharedSeries outbound = emptySeries();
};

}  // namespace varnel
