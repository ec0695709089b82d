#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include "Core/Samples/HistorySeriesID.h"
#include "UI/Values/ModuleKind.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"

// The interface names the saved series it asks the disk history for by text; those texts must be
// the ids of the disk history's own columns, or a long-range chart asks for a series no day file
// holds. Both sides meet here, in a program that links the sampling side and the interface's
// models.
namespace varnel {
namespace disk_history_series_i_ds_tests {

bool isBuiltInSeries(std::string_view id) {
    return std::any_of(builtInHistorySeries.begin(), builtInHistorySeries.end(),
                       [&](const BuiltInHistorySeries& series) { return series.id.rawValue() == id; });
}

TEST(DiskHistorySeriesIDs, TheInterfaceAsksForTheDiskHistorysOwnSeries) {
    for (const ModuleKind kind : allModuleKinds) {
        for (const std::string_view id : DiskHistoryViewModel::seriesIDs(kind)) {
            EXPECT_TRUE(isBuiltInSeries(id)) << id << " of " << toString(kind);
        }
    }
    EXPECT_TRUE(isBuiltInSeries(DiskHistoryViewModel::gpuSeriesID));
}

}  // namespace disk_history_series_i_ds_tests
}  // namespace varnel
