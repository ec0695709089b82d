/*
 * Derives the network dropdown's composite values from the stored properties: the primary
 * interface, the live chart history and the process rows, each read through the observed getters.
 */
#include "UI/ViewModels/NetworkViewModel.h"

#include <algorithm>

namespace varnel {

std::optional<NetworkInterfaceInfo> NetworkViewModel::primary() const {
    const std::vector<NetworkInterfaceInfo>& list = interfaces();
    for (const NetworkInterfaceInfo& interface : list) {
        if (interface.isPrimary) return interface;
    }
    if (list.empty()) return std::nullopt;
    return list.front();
}

FlowHistory NetworkViewModel::live() const {
    const History& stored = history();
    const auto entry = stored.find(HistoryRange::live);
    return entry != stored.end() ? entry->second : FlowHistory{};
}

NetworkProcessRows NetworkViewModel::processRows(std::int64_t limit) const {
    if (!processesAvailable()) return NetworkProcessRows::Unavailable{};
    const ProcessList& list = processes();
    if (list == nullptr) return NetworkProcessRows::NotReadYet{};

    std::optional<double> totalIn = processesTotalInRate();
    std::optional<double> totalOut = processesTotalOutRate();
    // Both totals fall back together when either per-process total is missing, so in and out
    // always come from the same measurement.
    if (!totalIn || !totalOut) {
        totalIn = inRate();
        totalOut = outRate();
    }
    NetworkProcessRows::Rows rows;
    rows.other = NetworkProcessRows::otherTraffic(totalIn, totalOut, attributedInRate(), attributedOutRate());
    rows.list = list;
    // The sign is checked before the cast, since a negative limit cast to size_t would become
    // huge; limit 5 over 3 rows gives 3.
    rows.count = limit <= 0 ? 0 : std::min(static_cast<std::size_t>(limit), list->size());
    return rows;
}

}  // namespace varnel
