/*
 * Reads the interface list from getifaddrs and turns it, with a routing table, into a network path
 * identity. readPathInterfaces merges getifaddrs entries by name into one PathInterface per
 * interface, each holding numeric addresses with IPv6 link-local ones left out. networkPath keeps
 * only the usable default routes and joins interface names, gateways, family flags and the
 * preferred route's interface addresses into one string. A change in any of these parts changes
 * the identity.
 */
#include "Platform/Linux/LinuxNetworkPath.h"

#include <ifaddrs.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace varnel {

namespace {

// Sorting and removing duplicates first makes the text independent of input order: {"b","a","b"}
// gives "a,b", and an empty list gives "".
std::string joined(std::vector<std::string> parts) {
    std::ranges::sort(parts);
    const auto [first, last] = std::ranges::unique(parts);
    parts.erase(first, last);
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += ',';
        text += part;
    }
    return text;
}

}  // namespace

bool isLinkLocalText(std::string_view address) noexcept {
    // Needs the four characters "fe80". The letters match in either case ("FE80::1" matches) and
    // the digits match as written.
    if (address.size() < 4) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(address[0]) == 'f' && lower(address[1]) == 'e' && address[2] == '8' && address[3] == '0';
}

NetworkPath networkPath(std::span<const RouteEntry> routes, std::span<const PathInterface> interfaces) {
    // A linear search by interface index; it gives null when a route names an index absent from
    // the list.
    const auto interfaceAt = [&](std::uint32_t index) -> const PathInterface* {
        const auto found = std::ranges::find(interfaces, index, &PathInterface::index);
        return found == interfaces.end() ? nullptr : &*found;
    };
    std::vector<const RouteEntry*> usable;
    for (const RouteEntry& route : routes) {
        if (route.destinationLength != 0 || route.table != RT_TABLE_MAIN || route.type != RTN_UNICAST)
            continue;
        if ((route.flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)) != 0) continue;
        const PathInterface* through = interfaceAt(route.outputInterface);
        if (through == nullptr || !through->isUp) continue;
        usable.push_back(&route);
    }
    NetworkPath path;
    // With no usable route the identity stays empty, yet hasIPv4 is reported true.
    path.hasIPv4 = true;
    if (usable.empty()) return path;

    std::vector<std::string> names;
    for (const PathInterface& interface : interfaces) {
        if (interface.isUp && interface.isRunning && !interface.isLoopback && !interface.addresses.empty())
            names.push_back(interface.name);
    }
    std::vector<std::string> gateways;
    bool hasIPv4 = false;
    bool hasIPv6 = false;
    for (const RouteEntry* route : usable) {
        if (!route->gateway.empty()) gateways.push_back(route->gateway);
        hasIPv4 = hasIPv4 || route->family == AF_INET;
        hasIPv6 = hasIPv6 || route->family == AF_INET6;
    }
    // usable is non-empty here, so dereferencing min_element is sound. The lowest priority wins,
    // and at equal priority an IPv4 route comes first: IPv6 at 100 and IPv4 at 100 picks the IPv4
    // route.
    const RouteEntry* preferred =
        *std::ranges::min_element(usable, [](const RouteEntry* a, const RouteEntry* b) {
            if (a->priority != b->priority) return a->priority < b->priority;
            return a->family == AF_INET && b->family != AF_INET;
        });
    // Never null, since every usable route passed interfaceAt.
    const PathInterface* preferredInterface = interfaceAt(preferred->outputInterface);

    std::string identity = joined(std::move(names));
    identity += '|';
    identity += joined(std::move(gateways));
    identity += '|';
    identity += hasIPv4 ? '4' : '0';
    identity += hasIPv6 ? '6' : '0';
    identity += '|';
    identity += joined(preferredInterface->addresses);
    path.identity = std::move(identity);
    path.hasIPv4 = hasIPv4;
    return path;
}

std::vector<PathInterface> readPathInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::map<std::string, PathInterface> byName;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        // strnlen keeps the name within IF_NAMESIZE even without a terminator in that range.
        const std::string name(entry->ifa_name, ::strnlen(entry->ifa_name, IF_NAMESIZE));
        PathInterface& interface = byName[name];
        // Only the first entry of a name sets the name and index; the flags are overwritten by
        // each later entry of the same interface.
        if (interface.name.empty()) {
            interface.name = name;
            interface.index = ::if_nametoindex(entry->ifa_name);
        }
        interface.isUp = (entry->ifa_flags & IFF_UP) != 0;
        interface.isRunning = (entry->ifa_flags & IFF_RUNNING) != 0;
        interface.isLoopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // Entries without an address, or of other families, still update the flags but add no
        // address.
        if (entry->ifa_addr == nullptr) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        char host[NI_MAXHOST] = {};
        // NI_NUMERICHOST yields text without lookups; entries that fail to convert are skipped.
        if (::getnameinfo(entry->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        if (family == AF_INET6 && isLinkLocalText(host)) continue;
        interface.addresses.emplace_back(host);
    }
    ::freeifaddrs(list);
    // std::map iterates by name, so interfaces come back sorted by name.
    std::vector<PathInterface> interfaces;
    for (auto& [name, interface] : byName)
        interfaces.push_back(std::move(interface));
    return interfaces;
}

}  // namespace varnel
