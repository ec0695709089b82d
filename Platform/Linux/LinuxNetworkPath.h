#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Core/Network/NetworkPathMonitor.h"
#include "Platform/Linux/NetlinkMessages.h"

namespace varnel {

/// One network interface as `getifaddrs` lists it: its flags and its numeric addresses (IPv4 and
/// IPv6 as `getnameinfo` gives them, link-local "fe80…" ones left out).
struct PathInterface {
    std::string name;
    std::uint32_t index = 0;
    bool isUp = false;
    bool isRunning = false;
    bool isLoopback = false;
    std::vector<std::string> addresses;
    bool operator==(const PathInterface&) const = default;
};

/// The network path of a routing table and interface list:
/// - usable default routes: prefix length 0 in the main table, unicast, neither dead nor with
///   its link down, through an interface that is up;
/// - no usable default route: no identity (the path is not satisfied);
/// - otherwise the identity "names|gateways|46|addresses": the names of the interfaces that are
///   up, running, not loopback and have an address, sorted, joined with ","; the gateways of the
///   usable default routes, sorted and distinct; "4"/"0" and "6"/"0" by a usable default route of
///   each family; the sorted addresses of the interface of the usable default route with the
///   lowest metric (IPv4 before IPv6 at equal metrics).
/// `hasIPv4` is whether a usable IPv4 default route exists (true when none is satisfied).
NetworkPath networkPath(std::span<const RouteEntry> routes, std::span<const PathInterface> interfaces);

/// The interfaces of this thread's network namespace from `getifaddrs`; empty when it fails.
std::vector<PathInterface> readPathInterfaces();

/// Whether a numeric address text is an IPv6 link-local one ("fe80" in any case).
bool isLinkLocalText(std::string_view address) noexcept;

}  // namespace varnel
