/*
 * Tests the Linux network source against fixture sysfs and proc trees placed under a chosen root,
 * and against the live machine. Fixtures cover interface kinds and display names from sysfs
 * folders and the primary interface of each family from the route files. Live checks cover the
 * interface list and its counters against /proc/net/dev, counters by index from the file or
 * netlink, and IPv6 address texts against /proc/net/if_inet6. The last test checks the network
 * reader that makeLinuxReaders builds, and its change flag. Helpers re-read the kernel's text
 * tables in a plain way, so the source's results are compared with an independent parse. Tests
 * that need a network namespace skip when one cannot be made.
 */
#include "Platform/Linux/LinuxNetworkSource.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Platform/Linux/LinuxReaders.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"
#include "Platform/Linux/Tests/Support/NetworkNamespace.h"

namespace varnel {
namespace linux_network_source_tests {

using Kind = sampling::NetworkInterfaceKind;

/// A sysfs interface folder: its link type, the entries present and its uevent text.
void interfaceFolder(const test::FixtureTree& tree, std::string_view name, std::string_view type,
                     std::initializer_list<std::string_view> entries, std::string_view uevent = "") {
    // Every uevent ends with INTERFACE and IFINDEX=2 lines, with any extra text such as DEVTYPE
    // placed first. Each listed entry becomes a subfolder holding an empty uevent file, so only
    // its presence matters.
    const std::string base = "sys/class/net/" + std::string(name);
    tree.write(base + "/type", std::string(type) + "\n");
    tree.write(base + "/uevent", std::string(uevent) + "INTERFACE=" + std::string(name) + "\nIFINDEX=2\n");
    for (std::string_view entry : entries)
        tree.write(base + "/" + std::string(entry) + "/uevent", "");
}

TEST(LinuxNetworkSourceTests, KindsAndDisplayNamesFromTheSysfsTree) {
    test::FixtureTree tree;
    interfaceFolder(tree, "enp3s0", "1", {"device"});
    interfaceFolder(tree, "wlp2s0", "1", {"device", "phy80211"}, "DEVTYPE=wlan\n");
    interfaceFolder(tree, "br0", "1", {"bridge"}, "DEVTYPE=bridge\n");
    interfaceFolder(tree, "tun0", "65534", {"tun_flags"});
    interfaceFolder(tree, "wg0", "65534", {}, "DEVTYPE=wireguard\n");
    interfaceFolder(tree, "wwan0", "519", {"device"}, "DEVTYPE=wwan\n");
    interfaceFolder(tree, "veth0", "1", {});
    interfaceFolder(tree, "lo", "772", {});
    tree.write("sys/class/net/bonding_masters", "bond0\n");  // a file, not an interface

    LinuxNetworkSource source(tree.root());
    std::vector<SystemInterface> interfaces;
    source.readSystemInterfaces(interfaces);
    // Collecting the results by name makes the comparison independent of listing order. Any extra
    // entry, such as the bonding_masters file, would make the maps unequal.
    std::map<std::string, std::pair<Kind, std::optional<std::string>>> byName;
    for (const SystemInterface& i : interfaces)
        byName[i.name] = {i.kind, i.displayName};
    const std::map<std::string, std::pair<Kind, std::optional<std::string>>> expected{
        {"enp3s0", {Kind::ethernet, "Ethernet"}}, {"wlp2s0", {Kind::wifi, "Wi-Fi"}},
        {"br0", {Kind::bridge, "Bridge"}},        {"tun0", {Kind::tunnel, std::nullopt}},
        {"wg0", {Kind::tunnel, std::nullopt}},    {"wwan0", {Kind::cellular, "Cellular"}},
        {"veth0", {Kind::other, std::nullopt}},   {"lo", {Kind::other, std::nullopt}},
    };
    EXPECT_EQ(byName, expected);
}

// Both IPv4 lines are default routes; eth0's metric of 100 beats wlan0's 600. The single IPv6 line
// has an all-zero destination with prefix length 00 through wlan0.
TEST(LinuxNetworkSourceTests, PrimaryInterfacesFromTheRouteFilesAndNoneWithoutThem) {
    test::FixtureTree tree;
    tree.write("proc/net/route",
               "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
               "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
               "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");
    tree.write("proc/net/ipv6_route",
               "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
               "fe800000000000000000000000000001 00000400 00000002 00000000 00450003    wlan0\n");
    LinuxNetworkSource source(tree.root());
    EXPECT_EQ(source.primaryInterface(AddressFamily::ipv4), "eth0");
    EXPECT_EQ(source.primaryInterface(AddressFamily::ipv6), "wlan0");

    // Routes change while the files stay open.
    tree.write("proc/net/route", "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n");
    // After the rewrite only the header is left, so no default route remains. This shows that the
    // file is read again on each call.
    EXPECT_EQ(source.primaryInterface(AddressFamily::ipv4), std::nullopt);

    // A root with no files gives no primary interface for either family. Reading system interfaces
    // there also clears a stale entry instead of keeping it.
    test::FixtureTree empty;
    LinuxNetworkSource without(empty.root());
    EXPECT_EQ(without.primaryInterface(AddressFamily::ipv4), std::nullopt);
    EXPECT_EQ(without.primaryInterface(AddressFamily::ipv6), std::nullopt);
    std::vector<SystemInterface> interfaces{SystemInterface{"stale", std::nullopt, Kind::other}};
    without.readSystemInterfaces(interfaces);
    EXPECT_TRUE(interfaces.empty());
}

/// /proc/net/dev read the plain way: name → (received bytes, sent bytes).
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> procNetDev() {
    // After the colon come the receive fields and then the transmit fields, so values[0] is
    // received bytes and values[8] is sent bytes. A missing file gives an empty map.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> result;
    std::ifstream file("/proc/net/dev");
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        std::istringstream fields(line.substr(colon + 1));
        std::uint64_t values[9] = {};
        for (std::uint64_t& v : values)
            fields >> v;
        result[name] = {values[0], values[8]};
    }
    return result;
}

// Counters only grow, so each listed value must lie between the snapshot taken before and the one
// taken after. readCounters runs after the list, so its value is at least the list's value.
TEST(LinuxNetworkSourceTests, InterfaceListAndCountersOfThisMachineMatchTheKernelsTextTable) {
    LinuxNetworkSource source;
    const auto before = procNetDev();
    std::vector<InterfaceEntry> entries;
    ASSERT_TRUE(source.readInterfaceList(entries));
    std::vector<std::optional<InterfaceCounters>> counters;
    for (const InterfaceEntry& e : entries)
        counters.push_back(source.readCounters(e.index));
    const auto after = procNetDev();

    std::set<std::string> listed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const InterfaceEntry& e = entries[i];
        SCOPED_TRACE(e.name);
        listed.insert(e.name);
        EXPECT_EQ(static_cast<unsigned>(e.index), if_nametoindex(e.name.c_str()));
        ASSERT_TRUE(before.contains(e.name) && after.contains(e.name));
        EXPECT_GE(e.counters.bytesIn, before.at(e.name).first);
        EXPECT_LE(e.counters.bytesIn, after.at(e.name).first);
        EXPECT_GE(e.counters.bytesOut, before.at(e.name).second);
        EXPECT_LE(e.counters.bytesOut, after.at(e.name).second);
        ASSERT_TRUE(counters[i]);
        EXPECT_GE(counters[i]->bytesIn, e.counters.bytesIn);
        EXPECT_LE(counters[i]->bytesIn, after.at(e.name).first);
        EXPECT_EQ(counters[i]->flags & InterfaceFlag::loopback, e.counters.flags & InterfaceFlag::loopback);
    }
    // The listed names must equal the names /proc/net/dev showed before the read, so the source
    // neither adds nor drops an interface.
    std::set<std::string> expected;
    for (const auto& [name, bytes] : before)
        expected.insert(name);
    EXPECT_EQ(listed, expected);
    ASSERT_TRUE(listed.contains("lo"));
    const auto lo = std::ranges::find(entries, "lo", &InterfaceEntry::name);
    EXPECT_EQ(lo->counters.flags & (InterfaceFlag::up | InterfaceFlag::loopback | InterfaceFlag::running),
              InterfaceFlag::up | InterfaceFlag::loopback | InterfaceFlag::running);

    // Index 0, a negative index and an index with no interface all give nullopt. The final read
    // shows the same source still answers after those errors.
    EXPECT_FALSE(source.readCounters(0));
    EXPECT_FALSE(source.readCounters(-1));
    EXPECT_FALSE(source.readCounters(0x7FFFFF00));  // no such interface
    EXPECT_TRUE(source.readCounters(lo->index));    // the socket still works after an error reply
}

// The fixture root is empty but netlink is live. counters is indexed in parallel with indexes.
TEST(LinuxNetworkSourceTests, CountersOfAReadComeFromNetDevByTheListedNamesElseFromNetlink) {
    test::FixtureTree tree;
    LinuxNetworkSource source(tree.root());
    std::vector<InterfaceEntry> entries;
    ASSERT_TRUE(source.readInterfaceList(entries));
    const auto lo = std::ranges::find(entries, "lo", &InterfaceEntry::name);
    ASSERT_NE(lo, entries.end());
    const std::int32_t unlisted = 0x7FFFFF00;
    const std::int32_t indexes[] = {lo->index, unlisted};
    std::optional<InterfaceCounters> counters[2];

    // No /proc/net/dev under the root: every interface through netlink.
    source.readCountersOf(indexes, counters);
    ASSERT_TRUE(counters[0]);
    EXPECT_GE(counters[0]->bytesIn, lo->counters.bytesIn);
    EXPECT_EQ(counters[0]->flags, lo->counters.flags);
    EXPECT_FALSE(counters[1]);

    // With it: the listed interface from the file, by name, with the list's flags; an interface
    // missing from the file cannot be read (the list is rebuilt then).
    tree.write("proc/net/dev",
               "Inter-|   Receive                                                |  Transmit\n"
               " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
               "drop fifo colls carrier compressed\n"
               "    lo:     700       7    0    0    0     0          0         0      900       9    0    0"
               "    0     0       0          0\n");
    source.readCountersOf(indexes, counters);
    // The fixture's lo line gives 700 received bytes in field 0 and 900 sent bytes in field 8,
    // while the flags stay those of the list.
    EXPECT_EQ(counters[0], (InterfaceCounters{700, 900, lo->counters.flags}));
    EXPECT_FALSE(counters[1]);
    // With a header-only file, lo is absent and reads as nullopt. It does not fall back to
    // netlink.
    tree.write("proc/net/dev", "Inter-|\n face |\n");
    source.readCountersOf(indexes, counters);
    EXPECT_FALSE(counters[0]);
}

// Counters are read from the file by name: an interface made under a listed name between two lists
// must not lend its counters to the listed index.
TEST(LinuxNetworkSourceTests, AListedIndexIsNotReadUnderANameAnotherInterfaceNowHas) {
    // The symlink points the fixture's dev file at this thread's namespace, so it lists v0.
    const bool entered = test::inFreshNetworkNamespace([] {
        test::FixtureTree tree;
        // This thread's namespace, as the process's /proc/net would show it.
        std::filesystem::create_directories(tree.root() + "/proc/net");
        std::filesystem::create_symlink("/proc/thread-self/net/dev", tree.root() + "/proc/net/dev");
        LinuxNetworkSource source(tree.root());
        ASSERT_TRUE(test::shell("ip link add v0 type veth peer name p0"));
        std::vector<InterfaceEntry> entries;
        ASSERT_TRUE(source.readInterfaceList(entries));
        const auto v0 = std::ranges::find(entries, "v0", &InterfaceEntry::name);
        ASSERT_NE(v0, entries.end());
        const std::int32_t indexes[] = {v0->index};
        std::optional<InterfaceCounters> counters[1];
        source.readCountersOf(indexes, counters);
        EXPECT_TRUE(counters[0]);

        // Deleted and made again: the listed index is gone, whatever now has its name.
        ASSERT_TRUE(test::shell("ip link del v0 && ip link add v0 type veth peer name p0"));
        // The recreated v0 gets a new index, so the old index no longer matches v0 even though the
        // name does.
        source.readCountersOf(indexes, counters);
        EXPECT_FALSE(counters[0]) << "the new v0's counters read as the old one's";
    });
    if (!entered) GTEST_SKIP() << "cannot make a network namespace here";
}

/// /proc/net/if_inet6 read the plain way: (interface, 16 address bytes as hex).
std::set<std::pair<std::string, std::string>> kernelIPv6Addresses() {
    // Each line has six whitespace-separated fields; the 32-digit hex address comes first and the
    // interface name last.
    std::set<std::pair<std::string, std::string>> result;
    std::ifstream file("/proc/net/if_inet6");
    std::string hex, index, prefix, scope, flags, name;
    while (file >> hex >> index >> prefix >> scope >> flags >> name)
        result.emplace(name, hex);
    return result;
}

TEST(LinuxNetworkSourceTests, AddressesOfThisMachineAreNumericTextsOfTheKernelsAddresses) {
    LinuxNetworkSource source;
    std::vector<InterfaceAddress> addresses;
    source.readAddresses(addresses);
    const auto kernel6 = kernelIPv6Addresses();
    bool loopback4 = false;
    std::size_t ipv6Count = 0;
    for (const InterfaceAddress& a : addresses) {
        SCOPED_TRACE(a.name + " " + a.text);
        // Every IPv4 text must parse as dotted numbers, and lo must carry 127.0.0.1.
        if (a.family == AddressFamily::ipv4) {
            in_addr bytes{};
            EXPECT_EQ(inet_pton(AF_INET, a.text.c_str(), &bytes), 1);
            loopback4 |= a.name == "lo" && a.text == "127.0.0.1";
            continue;
        }
        ++ipv6Count;
        const std::string plain = a.text.substr(0, a.text.find('%'));
        in6_addr bytes{};
        ASSERT_EQ(inet_pton(AF_INET6, plain.c_str(), &bytes), 1);
        // 33 bytes hold 32 hex digits plus the terminating NUL. Each snprintf of size 3 writes two
        // lowercase digits and a NUL, and the next step overwrites that NUL.
        char hex[33] = {};
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", bytes.s6_addr[i]);
        EXPECT_TRUE(kernel6.contains({a.name, hex}));
        // A link-local address carries its scope, which the reader cuts off.
        if (plain.starts_with("fe80")) {
            EXPECT_EQ(a.text, plain + "%" + a.name);
        }
    }
    EXPECT_TRUE(loopback4);
    // Matching counts means no kernel IPv6 address is missing from the source's list.
    EXPECT_EQ(ipv6Count, kernel6.size());
}

TEST(LinuxNetworkSourceTests, ReaderOnThisMachine) {
    LinuxReaders readers = makeLinuxReaders();
    NetworkProvider& network = *readers.network;
    SampleContext context;
    context.date = std::chrono::system_clock::now();
    context.instant = ContinuousClock::now();
    context.maxBaselineAge = std::chrono::seconds(5);
    // The sample comes 100 ms after the baseline by advancing the instant, with no real sleep.
    network.takeBaseline(context);
    context.instant += std::chrono::milliseconds(100);
    const std::optional<sampling::NetworkSample> s = network.sample(context);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->isConnected.has_value());

    std::ifstream routes("/proc/net/route");
    std::string line;
    bool hasIPv4Default = false;
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags;
        fields >> name >> destination >> gateway >> flags;
        // The header line and blank lines fail the destination test first, so stoul never sees
        // their non-numeric flags field. A route counts as a default when its destination is all
        // zeros and the lowest flag bit is set.
        hasIPv4Default |= destination == "00000000" && (std::stoul(flags, nullptr, 16) & 1) != 0;
    }
    if (hasIPv4Default) {
        EXPECT_TRUE(*s->isConnected);
        EXPECT_TRUE(network.primaryInterface());
    }
    // Each reported interface must not be lo, must have at least one address, must carry no
    // link-local or scoped IPv6 text, must have rates, and must be primary exactly when its id is
    // the reader's primary interface.
    for (const sampling::NetworkInterfaceSample& i : s->interfaces) {
        SCOPED_TRACE(i.id);
        EXPECT_NE(i.id, "lo");
        EXPECT_FALSE(i.ipv4Addresses.empty() && i.ipv6Addresses.empty());
        for (const std::string& a : i.ipv6Addresses) {
            EXPECT_FALSE(a.starts_with("fe80"));
            EXPECT_EQ(a.find('%'), std::string::npos);
        }
        EXPECT_TRUE(i.rates);  // read by the baseline and again now
        EXPECT_EQ(i.isPrimary, i.id == network.primaryInterface());
    }
    EXPECT_TRUE(s->isTotalComplete);

    // The factory hands out the flag the reader takes.
    ASSERT_EQ(readers.networkChanges, network.changeFlag());
    // Sampling after the flag is raised clears it.
    readers.networkChanges->raise();
    context.instant += std::chrono::milliseconds(100);
    network.sample(context);
    EXPECT_FALSE(readers.networkChanges->isRaised());
}

}  // namespace linux_network_source_tests
}  // namespace varnel
