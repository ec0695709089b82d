#include "Platform/Linux/GlobalNetworkState.h"

#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>

namespace varnel {

namespace {

// Whether the kernel would send traffic by this route as a default route: the main table, a
// unicast route to everywhere through an interface whose link is not down.
bool isUsableDefaultRoute(const RouteEntry& route, std::uint8_t family) {
    return route.family == family && route.destinationLength == 0 && route.table == RT_TABLE_MAIN &&
           route.type == RTN_UNICAST && route.outputInterface != 0 &&
           (route.flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) == 0;
}

GlobalFamilyState familyState(std::uint8_t family, std::span<const RouteEntry> routes,
                              std::span<const AddressEntry> addresses) {
    const RouteEntry* best = nullptr;
    for (const auto& route : routes) {
        // The first of equal metrics wins, as the kernel's own choice does.
        if (isUsableDefaultRoute(route, family) && (best == nullptr || route.priority < best->priority))
            best = &route;
    }
    GlobalFamilyState state;
    if (best == nullptr) return state;
    state.primaryInterface = best->outputInterface;
    state.router = best->gateway;
    for (const auto& address : addresses) {
        if (address.family == family && address.interfaceIndex == best->outputInterface &&
            address.scope == RT_SCOPE_UNIVERSE)
            state.addresses.push_back(address.address);
    }
    std::sort(state.addresses.begin(), state.addresses.end());
    state.addresses.erase(std::unique(state.addresses.begin(), state.addresses.end()), state.addresses.end());
    return state;
}

}  // namespace

GlobalNetworkState GlobalNetworkState::from(std::span<const RouteEntry> routes,
                                            std::span<const AddressEntry> addresses) {
    return GlobalNetworkState{familyState(AF_INET, routes, addresses),
                              familyState(AF_INET6, routes, addresses)};
}

}  // namespace varnel
