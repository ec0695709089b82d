#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Core/Samples/HistorySpan.h"
#include "Foundation/Clock.h"

namespace varnel {

class MetricsStore;

/// Saved quarter hours by series id, oldest first.
using SavedSpans = std::map<std::string, std::vector<HistorySpan<double>>, std::less<>>;

/// Writes `store`'s closed quarter hours into day files in `folder` through the disk history (sensor
/// units from the series keys), flushed as at quitting at wall-clock `now`, then reads back the
/// saved quarter hours of `ids` from `since` on. Kept behind this header because the disk history's
/// coroutine helpers and the interface's headers cannot meet in one file.
SavedSpans saveAndReadSpans(const MetricsStore& store, const std::filesystem::path& folder,
                            const std::vector<std::string>& ids, Date now, Date since);

}  // namespace varnel
