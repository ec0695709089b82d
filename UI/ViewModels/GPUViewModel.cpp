#include "UI/ViewModels/GPUViewModel.h"

#include "UI/Values/SampleHistory.h"

namespace varnel {

SharedSeries GPUViewModel::live() const {
    const History& stored = history();
    const auto entry = stored.find(HistoryRange::live);
    return entry != stored.end() && entry->second != nullptr ? entry->second : emptySeries();
}

}  // namespace varnel
