// The interface asks the disk history for saved series by id without including the sampling side,
// so the ids its disk-history model names are checked here, where both sides are linked, against
// the columns the disk history writes into its day files.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Core/DiskHistory/DiskHistory.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"

namespace varnel {
namespace {

TEST(DiskHistorySeriesIDsTests, EverySeriesTheInterfaceAsksForIsADayFileColumn) {
    std::set<std::string> columns;
    for (const DiskHistoryFormat::Column& column : DiskHistory::builtInColumns())
        columns.emplace(column.id.rawValue());

    std::set<std::string> asked{std::string(DiskHistoryViewModel::gpuSeriesID)};
    for (ModuleKind kind : allModuleKinds)
        for (std::string_view id : DiskHistoryViewModel::seriesIDs(kind)) {
            EXPECT_TRUE(columns.contains(std::string(id))) << id << " of " << toString(kind);
            asked.emplace(id);
        }
    EXPECT_TRUE(columns.contains(std::string(DiskHistoryViewModel::gpuSeriesID)));
    EXPECT_EQ(asked.size(), 10u);  // nine module series and the GPU's, none named twice
}

}  // namespace
}  // namespace varnel
