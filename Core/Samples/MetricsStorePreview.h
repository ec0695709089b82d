#pragma once

#include <memory>

#include "Core/Samples/MetricsStore.h"

namespace varnel {

/// A new store filled with simulated measurements (seed 42, with or without a battery):
/// `historyPoints` + 1 batches with the top processes, 2 s apart, the last dated now. Empty when
/// `historyPoints` is negative. Main thread only, like every store.
std::unique_ptr<MetricsStore> previewMetricsStore(bool hasBattery, int historyPoints);

}  // namespace varnel
