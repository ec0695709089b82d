/*
 * Looks up volumes and the live series from the disks model's observed properties, with fallbacks
 * when nothing matches.
 */
#include "UI/ViewModels/DisksViewModel.h"

namespace varnel {

std::optional<VolumeInfo> DisksViewModel::bootVolume() const {
    const std::vector<VolumeInfo>& list = volumes();
    for (const VolumeInfo& volume : list) {
        // The first boot-marked volume wins, even if a later one is also marked.
        if (volume.isBoot) return volume;
    }
    if (list.empty()) return std::nullopt;
    // Without any boot mark, the first volume in sample order stands in.
    return list.front();
}

std::optional<VolumeInfo> DisksViewModel::volume(const std::optional<std::string>& id) const {
    if (!id) return bootVolume();
    for (const VolumeInfo& candidate : volumes()) {
        if (candidate.id == *id) return candidate;
    }
    return std::nullopt;
}

FlowHistory DisksViewModel::live() const {
    const History& stored = history();
    const auto entry = stored.find(HistoryRange::live);
    // A missing live entry gives a default FlowHistory rather than none.
    return entry != stored.end() ? entry->second : FlowHistory{};
}

}  // namespace varnel
