#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Core/Samples/NetworkSample.h"

namespace varnel {

/// The cumulative byte counters of one interface.
struct InterfaceBytes {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;

    friend constexpr bool operator==(const InterfaceBytes&, const InterfaceBytes&) noexcept = default;
};

/// Cumulative byte counters by interface id.
using InterfaceByteTotals = std::map<std::string, InterfaceBytes, std::less<>>;

/// The counters (totalIn, totalOut) of every interface of `sample` whose kind counts toward the
/// machine's total (wifi, ethernet, cellular), keyed by id; of two interfaces with the same id the
/// later one in the list wins. Tunnels, bridges and other interfaces are left out.
InterfaceByteTotals interfaceByteTotals(const sampling::NetworkSample& sample);

/// The receive and send rates in bytes per second between two readings of interface totals taken
/// `seconds` apart, summed over the interfaces present in both. Absent when `seconds` is not a
/// finite number above 0, when no interface is in both, or when any common interface's counter went
/// backwards (a reset counter spoils the whole reading). Interfaces on one side only are ignored.
std::optional<sampling::TransferRates> totalTransferRates(const InterfaceByteTotals& previous,
                                                          const InterfaceByteTotals& current, double seconds);

}  // namespace varnel
