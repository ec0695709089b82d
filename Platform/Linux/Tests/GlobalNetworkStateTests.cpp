/*
 * Builds the global network state from parsed netlink routes and addresses. For a family,
 * GlobalNetworkState::from picks one default route from the main table. That route must be
 * unicast, have an output interface, and have a next hop that is neither down nor dead; the lowest
 * metric wins, then the earlier route. It pairs that route's interface and gateway with the
 * distinct universe-scope addresses of the same interface. capturedState feeds it the routes and
 * addresses walked out of recorded netlink dump fixtures.
 */
#include "Platform/Linux/GlobalNetworkState.h"

#include <gtest/gtest.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <vector>

#include "Platform/Linux/Tests/Support/FixtureBytes.h"

namespace varnel {
namespace global_network_state_tests {

// Messages that do not parse as a route or an address are skipped rather than ending the walk.
GlobalNetworkState capturedState() {
    std::vector<RouteEntry> routes;
    const auto routeBytes = test::fixtureBytes("netlink/routes.bin");
    NetlinkMessageWalker walker(routeBytes);
    while (const auto message = walker.next()) {
        if (auto route = parseRouteMessage(message->payload)) routes.push_back(*route);
    }
    std::vector<AddressEntry> addresses;
    const auto addressBytes = test::fixtureBytes("netlink/addresses.bin");
    NetlinkMessageWalker addressWalker(addressBytes);
    while (const auto message = addressWalker.next()) {
        if (auto address = parseAddressMessage(message->payload)) addresses.push_back(*address);
    }
    return GlobalNetworkState::from(routes, addresses);
}

TEST(GlobalNetworkStateTests, TheCapturedNamespace) {
    // Two IPv4 default routes: the one of metric 100 through v0 (index 3) is preferred; only the
    // global addresses of v0 count, not its link-local one nor those of the other interface.
    EXPECT_EQ(capturedState(), (GlobalNetworkState{
                                   GlobalFamilyState{3, "10.9.0.2", {"10.9.0.1", "10.9.0.7"}},
                                   GlobalFamilyState{3, "2001:db8::2", {"2001:db8::1"}},
                               }));
}

TEST(GlobalNetworkStateTests, ChoosesTheUsableDefaultRouteOfTheMainTable) {
    const RouteEntry preferred{AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 2, 100, "192.0.2.1"};
    const auto with = [&](auto change) {
        RouteEntry r = preferred;
        change(r);
        return r;
    };
    const std::vector<AddressEntry> addresses{
        {AF_INET, 2, RT_SCOPE_UNIVERSE, 0, "192.0.2.10"},
        {AF_INET, 2, RT_SCOPE_UNIVERSE, 0, "192.0.2.9"},
        {AF_INET, 2, RT_SCOPE_UNIVERSE, 0, "192.0.2.9"},
        {AF_INET, 2, RT_SCOPE_HOST, 0, "127.0.0.9"},
        {AF_INET, 3, RT_SCOPE_UNIVERSE, 0, "198.51.100.7"},
        {AF_INET6, 2, RT_SCOPE_UNIVERSE, 0, "2001:db8::9"},
    };
    const GlobalFamilyState viaTwo{2, "192.0.2.1", {"192.0.2.10", "192.0.2.9"}};
    const GlobalFamilyState viaThree{3, "198.51.100.1", {"198.51.100.7"}};
    // A worse route, with metric 200 through interface 3, that takes over whenever the preferred
    // route is made unusable.
    const RouteEntry backup{AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 3, 200, "198.51.100.1"};

    struct Case {
        const char* name;
        std::vector<RouteEntry> routes;
        GlobalFamilyState expected;
    };
    // When the changed route is refused and backup is listed, the state falls to viaThree; without
    // backup it is the empty state. A route with no gateway still counts and gives an empty
    // gateway text.
    const Case cases[] = {
        {"no route", {}, {}},
        {"the lower metric", {backup, preferred}, viaTwo},
        {"equal metrics: the first", {preferred, with([](RouteEntry& r) { r.outputInterface = 3; })}, viaTwo},
        {"link down", {with([](RouteEntry& r) { r.flags = RTNH_F_LINKDOWN; }), backup}, viaThree},
        {"dead next hop", {with([](RouteEntry& r) { r.flags = RTNH_F_DEAD; }), backup}, viaThree},
        {"another table", {with([](RouteEntry& r) { r.table = 100; }), backup}, viaThree},
        {"not unicast", {with([](RouteEntry& r) { r.type = RTN_UNREACHABLE; }), backup}, viaThree},
        {"not a default route", {with([](RouteEntry& r) { r.destinationLength = 8; })}, {}},
        {"no interface", {with([](RouteEntry& r) { r.outputInterface = 0; })}, {}},
        {"direct, without router",
         {with([](RouteEntry& r) { r.gateway.clear(); })},
         GlobalFamilyState{2, "", {"192.0.2.10", "192.0.2.9"}}},
    };
    for (const auto& c : cases) {
        const auto state = GlobalNetworkState::from(c.routes, addresses);
        EXPECT_EQ(state.ipv4, c.expected) << c.name;
        // The IPv6 address on interface 2 is not reported, because there is no IPv6 default route.
        EXPECT_EQ(state.ipv6, GlobalFamilyState{}) << c.name << ": an IPv4 route makes no IPv6 state";
    }
}

}  // namespace global_network_state_tests
}  // namespace varnel
