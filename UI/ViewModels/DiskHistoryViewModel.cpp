#include "UI/ViewModels/DiskHistoryViewModel.h"

namespace varnel {

bool DiskHistoryViewModel::setIsEnabled(bool value) {
    MutationBatch batch;
    const bool changed = isEnabled_.set(value);
    if (!value) closeCharts();
    return changed;
}

bool DiskHistoryViewModel::showsLongRanges() const {
    return isAvailable() && isStorageUsable() && isEnabled();
}

std::optional<LongHistoryRange> DiskHistoryViewModel::range(std::string_view chart) const {
    if (!showsLongRanges()) return std::nullopt;
    const Requests& all = requests();
    if (all.empty()) return std::nullopt;
    const auto found = all.find(chart);
    if (found == all.end()) return std::nullopt;
    return found->second.range;
}

std::optional<DiskHistoryViewModel::LongSeries> DiskHistoryViewModel::series(std::string_view id,
                                                                             LongHistoryRange range) const {
    const Loaded& all = loaded();
    const auto found = all.find(SeriesKey{std::string(id), range});
    if (found == all.end()) return std::nullopt;
    return found->second;
}

void DiskHistoryViewModel::select(std::optional<LongHistoryRange> range, std::string_view chart,
                                  std::vector<std::string> seriesIDs) {
    const Requests& all = requests_.peek();
    const auto found = all.find(chart);
    if (found == all.end() && !range) return;
    if (found != all.end() && range && found->second == Request{*range, seriesIDs}) return;
    requests_.modify([&](Requests& requests) {
        if (range) {
            requests.insert_or_assign(std::string(chart), Request{*range, std::move(seriesIDs)});
        } else {
            requests.erase(requests.find(chart));
        }
    });
}

void DiskHistoryViewModel::closeCharts() {
    if (requests_.peek().empty()) return;
    requests_.set(Requests{});
}

}  // namespace varnel
