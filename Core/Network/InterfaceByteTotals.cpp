#include "Core/Network/InterfaceByteTotals.h"

#include <cmath>

namespace varnel {

InterfaceByteTotals interfaceByteTotals(const sampling::NetworkSample& sample) {
    InterfaceByteTotals totals;
    for (const sampling::NetworkInterfaceSample& interface : sample.interfaces) {
        if (!countsTowardTotal(interface.kind)) continue;
        totals.insert_or_assign(interface.id, InterfaceBytes{interface.totalIn, interface.totalOut});
    }
    return totals;
}

std::optional<sampling::TransferRates> totalTransferRates(const InterfaceByteTotals& previous,
                                                          const InterfaceByteTotals& current,
                                                          double seconds) {
    if (!std::isfinite(seconds) || !(seconds > 0)) return std::nullopt;
    // Each difference is taken exactly on the integers and only then added as a double, so large
    // counters keep their exact differences and the sum cannot wrap around.
    double received = 0;
    double sent = 0;
    bool anyInCommon = false;
    for (const auto& [id, now] : current) {
        const auto before = previous.find(id);
        if (before == previous.end()) continue;
        if (now.received < before->second.received || now.sent < before->second.sent) return std::nullopt;
        received += static_cast<double>(now.received - before->second.received);
        sent += static_cast<double>(now.sent - before->second.sent);
        anyInCommon = true;
    }
    if (!anyInCommon) return std::nullopt;
    return sampling::TransferRates{received / seconds, sent / seconds};
}

}  // namespace varnel
