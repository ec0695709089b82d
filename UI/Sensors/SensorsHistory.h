#pragma once

#include "UI/Values/ChartSeries.h"

namespace varnel {

/// The three sensor histories of one range that the dashboard charts: the CPU and GPU
/// temperatures and the system power.
struct SensorsHistory {
    SharedSeries cpu = emptySeries();
    SharedSeries gpu = emptySeries();
    SharedSeries systemPower = emptySeries();
};

}  // namespace varnel
