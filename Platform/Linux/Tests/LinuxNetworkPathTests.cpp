// The network path's identity from routes and interfaces: which routes count, which interfaces
// are named, the gateways, the address families and the preferred interface's addresses.
#include "Platform/Linux/LinuxNetworkPath.h"

#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace varnel {
namespace linux_network_path_tests {

// Builds a route that counts toward the identity: main table, unicast, a zero-length destination
// and no flags. The cases below change one field at a time to make routes that do not count.
RouteEntry defaultRoute(std::uint8_t family, std::uint32_t interface, std::string gateway,
                        std::uint32_t metric = 0) {
    return RouteEntry{.family = family,
                      .destinationLength = 0,
                      .table = RT_TABLE_MAIN,
                      .type = RTN_UNICAST,
                      .flags = 0,
                      .outputInterface = interface,
                      .priority = metric,
                      .gateway = std::move(gateway)};
}

// The two flags after the index are the isUp and isRunning fields the table clears. An interface
// made here is named in the identity as long as it has an address.
PathInterface up(std::string name, std::uint32_t index, std::vector<std::string> addresses) {
    return PathInterface{std::move(name), index, true, true, false, std::move(addresses)};
}

TEST(LinuxNetworkPathTests, identity_table) {
    const PathInterface lo{"lo", 1, true, true, true, {"127.0.0.1", "::1"}};
    const PathInterface eth0 = up("eth0", 2, {"fd00::2", "192.0.2.2"});
    const PathInterface wlan0 = up("wlan0", 3, {"198.51.100.7"});
    PathInterface downed = up("eth1", 4, {"203.0.113.9"});
    downed.isUp = false;
    PathInterface noCarrier = up("eth2", 5, {"203.0.113.10"});
    noCarrier.isRunning = false;
    const PathInterface bare = up("veth0", 6, {});

    // Each of these four routes differs from a counted default route in one field only: table,
    // type, link-down flag or destination length.
    RouteEntry otherTable = defaultRoute(AF_INET, 3, "198.51.100.1");
    otherTable.table = 100;
    RouteEntry unreachable = defaultRoute(AF_INET, 3, "198.51.100.1");
    unreachable.type = RTN_UNREACHABLE;
    RouteEntry dead = defaultRoute(AF_INET, 3, "198.51.100.1");
    dead.flags = RTNH_F_LINKDOWN;
    RouteEntry prefixed = defaultRoute(AF_INET, 3, "198.51.100.1");
    prefixed.destinationLength = 24;

    struct Case {
        const char* what;
        std::vector<RouteEntry> routes;
        std::vector<PathInterface> interfaces;
        NetworkPath expected;
    };
    // Dual stack: lo, the downed interface, the one with no carrier and the address-less veth0 are
    // all left out, so only eth0 is named, and gateways and addresses come out in sorted order.
    // Lowest metric: eth0 at 100 beats wlan0 at 600, so eth0's addresses are used. IPv6 only: a
    // link-local gateway still counts and the families field reads "06". Equal metrics: the IPv4
    // route through wlan0 wins, and empty gateways give an empty field.
    const std::vector<Case> cases{
        {"no routes", {}, {lo, eth0}, {std::nullopt, true}},
        {"a default route through a downed interface",
         {defaultRoute(AF_INET, 4, "203.0.113.1")},
         {downed},
         {std::nullopt, true}},
        {"routes that do not count",
         {otherTable, unreachable, dead, prefixed},
         {wlan0},
         {std::nullopt, true}},
        {"dual stack on one interface",
         {defaultRoute(AF_INET, 2, "192.0.2.1"), defaultRoute(AF_INET6, 2, "fd00::1", 1024)},
         {lo, eth0, downed, noCarrier, bare},
         {"eth0|192.0.2.1,fd00::1|46|192.0.2.2,fd00::2", true}},
        {"the lowest metric picks the addresses",
         {defaultRoute(AF_INET, 3, "198.51.100.1", 600), defaultRoute(AF_INET, 2, "192.0.2.1", 100)},
         {eth0, wlan0},
         {"eth0,wlan0|192.0.2.1,198.51.100.1|40|192.0.2.2,fd00::2", true}},
        {"IPv6 only",
         {defaultRoute(AF_INET6, 3, "fe80::1")},
         {wlan0},
         {"wlan0|fe80::1|06|198.51.100.7", false}},
        {"equal metrics: IPv4 first, no gateway on a tunnel",
         {defaultRoute(AF_INET6, 2, ""), defaultRoute(AF_INET, 3, "")},
         {eth0, wlan0},
         {"eth0,wlan0||46|198.51.100.7", true}},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's description.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(networkPath(c.routes, c.interfaces), c.expected);
    }
}

// The check is a case-insensitive prefix match that accepts a scope suffix. "fe8" is too short,
// and "fe80" anywhere other than the start does not count.
TEST(LinuxNetworkPathTests, link_local_text) {
    EXPECT_TRUE(isLinkLocalText("fe80::1"));
    EXPECT_TRUE(isLinkLocalText("FE80::1%eth0"));
    EXPECT_FALSE(isLinkLocalText("fe8"));
    EXPECT_FALSE(isLinkLocalText("fd00::fe80"));
}

}  // namespace linux_network_path_tests
}  // namespace varnel
