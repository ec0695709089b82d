#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Linux/NetlinkMessages.h"

namespace varnel {

/// The machine's global state of one address family: the interface of the default route that the
/// kernel prefers (the usable one of the main table with the lowest metric), its router and the
/// global addresses of that interface. Everything is empty when the family has no default route.
struct GlobalFamilyState {
    std::optional<std::uint32_t> primaryInterface;  ///< interface index
    std::string router;                             ///< the gateway; empty for a direct route
    std::vector<std::string> addresses;             ///< sorted

    bool operator==(const GlobalFamilyState&) const = default;
};

/// The global IPv4 and IPv6 state, which the network change monitor compares before and after
/// the kernel reports a change of links, addresses or routes.
struct GlobalNetworkState {
    GlobalFamilyState ipv4;
    GlobalFamilyState ipv6;

    bool operator==(const GlobalNetworkState&) const = default;

    /// The state that the routes and addresses of one dump of each give.
    static GlobalNetworkState from(std::span<const RouteEntry> routes,
                                   std::span<const AddressEntry> addresses);
};

}  // namespace varnel
