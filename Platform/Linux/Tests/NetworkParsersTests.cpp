/*
 * Tests the Linux network parsers on hand-built input: netlink link dumps, /proc/net/dev text, the
 * IPv4 and IPv6 route tables, and the sysfs facts that choose an interface kind. The netlink cases
 * are assembled byte by byte. append, attribute, linkMessage and controlMessage lay out the
 * kernel's own header structures with its alignment macros, and concat joins the messages into one
 * batch for parseLinkMessages. The text parsers get table-driven cases, each pairing an input with
 * the value or std::nullopt it should give. The malformed-input test cuts and rewrites a valid
 * batch so that any read outside the buffer shows up.
 */
#include "Platform/Linux/NetworkParsers.h"

#include <gtest/gtest.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstring>

namespace varnel {
namespace network_parsers_tests {

using Bytes = std::vector<std::uint8_t>;

// Copies size raw bytes to the end, then zero-pads the whole buffer up to the next netlink
// alignment boundary, so the next header always starts aligned. A 16-byte nlmsghdr needs no
// padding; a 3-byte value grows to 4.
void append(Bytes& bytes, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    bytes.resize(NLMSG_ALIGN(bytes.size()));
}

// Appends one route attribute: an rtattr header whose rta_len counts header plus value but not
// padding, then the value, then zero padding to RTA_ALIGN. The 4-byte MTU gives rta_len 8 and 8
// bytes written. The name "lo" with its zero gives rta_len 7 and 8 bytes written.
void attribute(Bytes& bytes, std::uint16_t type, const void* data, std::size_t size) {
    rtattr header{};
    header.rta_len = static_cast<std::uint16_t>(RTA_LENGTH(size));
    header.rta_type = type;
    const std::size_t start = bytes.size();
    // Grows the buffer to header plus value before copying, so both memcpy calls land inside the
    // vector.
    bytes.resize(start + RTA_LENGTH(size));
    std::memcpy(bytes.data() + start, &header, sizeof header);
    // The value starts at RTA_LENGTH(0), the aligned header size, which is where a reader using
    // RTA_DATA expects it.
    std::memcpy(bytes.data() + start + RTA_LENGTH(0), data, size);
    bytes.resize(RTA_ALIGN(bytes.size()));
}

/// An RTM_NEWLINK message as the kernel writes it, built with the kernel's own structures.
Bytes linkMessage(std::uint32_t sequence, std::int32_t index, std::uint32_t flags, const char* name,
                  std::optional<std::pair<std::uint64_t, std::uint64_t>> bytesInOut) {
    // The body is built first because the netlink header written afterwards must count its length.
    Bytes body;
    ifinfomsg link{};
    link.ifi_index = index;
    link.ifi_flags = flags;
    link.ifi_type = 1;
    append(body, &link, sizeof link);
    // The MTU attribute always comes before the name, so the parser has to step over an attribute
    // it does not report.
    const std::uint32_t mtu = 1500;
    attribute(body, IFLA_MTU, &mtu, sizeof mtu);
    // The name is copied with its terminating zero (strlen + 1). A null name leaves IFLA_IFNAME
    // out altogether, and the first test expects such a link to be dropped.
    if (name != nullptr) attribute(body, IFLA_IFNAME, name, std::strlen(name) + 1);
    if (bytesInOut) {
        // The packet counts differ from the byte counts, so reading the wrong field of
        // rtnl_link_stats64 would change the result.
        rtnl_link_stats64 stats{};
        stats.rx_packets = 7;
        stats.tx_packets = 9;
        stats.rx_bytes = bytesInOut->first;
        stats.tx_bytes = bytesInOut->second;
        attribute(body, IFLA_STATS64, &stats, sizeof stats);
    }
    // nlmsg_len is NLMSG_LENGTH of the body, the 16-byte header plus the body. The body is already
    // aligned by append and attribute, so the length and the bytes that follow agree.
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(body.size()));
    header.nlmsg_type = RTM_NEWLINK;
    // Marked as part of a multipart dump. A batch without NLMSG_DONE is expected to give
    // NetlinkReplies::more.
    header.nlmsg_flags = NLM_F_MULTI;
    // parseLinkMessages compares this with the sequence number it is given and skips messages of
    // other exchanges.
    header.nlmsg_seq = sequence;
    Bytes message;
    append(message, &header, sizeof header);
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

// Builds an NLMSG_DONE or NLMSG_ERROR message with a zeroed nlmsgerr body. In an NLMSG_ERROR,
// error 0 is an acknowledgement and a negative value is a failure.
Bytes controlMessage(std::uint16_t type, std::uint32_t sequence, std::int32_t error = 0) {
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_LENGTH(sizeof(nlmsgerr));
    header.nlmsg_type = type;
    header.nlmsg_seq = sequence;
    nlmsgerr body{};
    body.error = error;
    Bytes message;
    append(message, &header, sizeof header);
    append(message, &body, sizeof body);
    return message;
}

// Joins whole messages back to back. Each part already ends on an aligned boundary, so no padding
// is needed between them.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Six messages in one batch. The one with sequence 4 and the nameless one are dropped, leaving
// four links in the order lo, eth0, ifb0, big.
TEST(NetworkParsersTests, LinkMessagesGiveIndexNameFlagsAndCounters) {
    const Bytes batch = concat({
        linkMessage(5, 1, 0x49, "lo", std::pair{100, 100}),
        linkMessage(4, 9, 0x41, "stale", std::pair{1, 1}),  // an earlier exchange: skipped
        linkMessage(5, 2, 0x1043, "eth0", std::pair{18'526'180, 41'816}),
        linkMessage(5, 3, 0x1003, nullptr, std::pair{1, 1}),  // no name: skipped
        linkMessage(5, 4, 0x1003, "ifb0", std::nullopt),      // no 64-bit statistics
        linkMessage(5, 6, 0x1043, "big", std::pair{UINT64_MAX, 1ULL << 40}),
    });
    std::vector<NetlinkLink> links;
    // Nothing in the batch ends the exchange, so more replies are expected.
    EXPECT_EQ(parseLinkMessages(batch, 5, links), NetlinkReplies::more);
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].name, "lo");
    EXPECT_EQ(links[1].index, 2);
    EXPECT_EQ(links[1].name, "eth0");
    // The third field of InterfaceCounters is the link's ifi_flags, 0x1043 here, copied unchanged.
    EXPECT_EQ(links[1].counters, (InterfaceCounters{18'526'180, 41'816, 0x1043}));
    EXPECT_EQ(links[2].name, "ifb0");
    // Without IFLA_STATS64 the link is still listed, but with no counters.
    EXPECT_FALSE(links[2].counters);
    // UINT64_MAX and 2^40 come back unchanged, so the parser keeps the full 64-bit statistics.
    EXPECT_EQ(links[3].counters, (InterfaceCounters{UINT64_MAX, 1ULL << 40, 0x1043}));
}

TEST(NetworkParsersTests, DoneAcknowledgementAndErrorEndTheReplies) {
    std::vector<NetlinkLink> links;
    // The link before NLMSG_DONE is still collected, and DONE ends the replies.
    EXPECT_EQ(
        parseLinkMessages(concat({linkMessage(2, 1, 0, "a", std::pair{0, 0}), controlMessage(NLMSG_DONE, 2)}),
                          2, links),
        NetlinkReplies::done);
    EXPECT_EQ(links.size(), 1u);
    // An NLMSG_ERROR with error 0 is an acknowledgement and ends the replies just as NLMSG_DONE
    // does. The links vector is not cleared between these calls.
    EXPECT_EQ(parseLinkMessages(controlMessage(NLMSG_ERROR, 2, 0), 2, links), NetlinkReplies::done);
    // A nonzero error for this exchange fails it.
    EXPECT_EQ(parseLinkMessages(controlMessage(NLMSG_ERROR, 2, -19), 2, links), NetlinkReplies::failed);
    // An error of another exchange is not ours.
    EXPECT_EQ(parseLinkMessages(controlMessage(NLMSG_ERROR, 1, -19), 2, links), NetlinkReplies::more);
    // An empty batch ends nothing, so more replies are still awaited.
    EXPECT_EQ(parseLinkMessages({}, 2, links), NetlinkReplies::more);
}

TEST(NetworkParsersTests, MalformedBytesNeverReadOutsideTheBatch) {
    const Bytes good = linkMessage(1, 2, 0x41, "eth0", std::pair{10, 20});
    // Overwrites nlmsg_len of the first message, its first four bytes in host order, in a copy of
    // the batch.
    const auto setLength = [](Bytes bytes, std::uint32_t length) {
        std::memcpy(bytes.data(), &length, sizeof length);
        return bytes;
    };
    std::vector<NetlinkLink> links;
    // A message length of 0, one below a header, or one past the end fails the batch.
    for (std::uint32_t length : {0u, 15u, static_cast<std::uint32_t>(good.size() + 1), UINT32_MAX}) {
        links.clear();
        // UINT32_MAX also checks that adding the length to an offset cannot wrap around into a
        // seemingly valid position.
        EXPECT_EQ(parseLinkMessages(setLength(good, length), 1, links), NetlinkReplies::failed) << length;
        // A failed batch yields no links.
        EXPECT_TRUE(links.empty());
    }
    // A message too short for its link header is no link.
    links.clear();
    // Twenty bytes hold the 16-byte netlink header and only 4 of ifinfomsg's 16. The length is set
    // to match, so the message is well-formed but skipped rather than failed.
    EXPECT_EQ(parseLinkMessages(setLength(Bytes(good.begin(), good.begin() + 20), 20), 1, links),
              NetlinkReplies::more);
    EXPECT_TRUE(links.empty());
    // Every cut of a valid batch stays inside its bytes (the sanitizers watch the reads).
    for (std::size_t size = 0; size <= good.size(); ++size) {
        // No result is asserted for the cuts; the point is only that no read leaves the cut bytes.
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        // Cuts of at least four bytes get a length equal to the cut, so the parser walks into the
        // shortened attributes instead of rejecting the header outright.
        if (size >= 4) cut = setLength(cut, static_cast<std::uint32_t>(size));
        links.clear();
        parseLinkMessages(cut, 1, links);
    }
    // A name without its terminating zero inside the attribute is no name.
    Bytes unterminated = good;
    // The 5-byte search includes the zero after "eth0", and that zero is replaced with 'X'. The
    // attribute length still covers exactly those 5 bytes.
    for (std::size_t i = 0; i + 5 <= unterminated.size(); ++i) {
        if (std::memcmp(unterminated.data() + i, "eth0", 5) == 0) unterminated[i + 4] = 'X';
    }
    links.clear();
    parseLinkMessages(unterminated, 1, links);
    // A link whose name has no terminator is dropped, just like a nameless one.
    EXPECT_TRUE(links.empty());
    // An attribute length past its message ends the attributes; the name before it is kept.
    Bytes longAttribute = linkMessage(1, 2, 0x41, "eth0", std::nullopt);
    // A link with an MTU and a name but no statistics gets an IFLA_STATS64 attribute appended,
    // whose rta_len (the first field of rtattr) is then overwritten with 0xFFFF, far beyond the
    // message.
    const std::uint16_t tooLong = 0xFFFF;
    Bytes extra;
    attribute(extra, IFLA_STATS64, "12345678", 8);
    std::memcpy(extra.data(), &tooLong, sizeof tooLong);
    longAttribute.insert(longAttribute.end(), extra.begin(), extra.end());
    // The message length is updated to include the appended attribute, so only the attribute's own
    // length is wrong.
    longAttribute = setLength(longAttribute, static_cast<std::uint32_t>(longAttribute.size()));
    links.clear();
    parseLinkMessages(longAttribute, 1, links);
    ASSERT_EQ(links.size(), 1u);
    // The oversized statistics attribute is not read, so the link keeps its name but has no
    // counters.
    EXPECT_FALSE(links[0].counters);
}

// Counters come only from a row whose name before the colon matches exactly and which reaches the
// ninth figure, the sent bytes. The title rows and a row with only eight figures give nothing.
TEST(NetworkParsersTests, NetDevCountersByExactInterfaceName) {
    const std::string_view text =
        "Inter-|   Receive                                                |  Transmit\n"
        " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo "
        "colls carrier compressed\n"
        "    lo:  123456     100    0    0    0     0          0         0   123456     100    0    0    0 "
        "    0       0          0\n"
        "eth0.1:     10       1    0    0    0     0          0         0       20       2    0    0    0 "
        "    0       0          0\n"
        "  eth0:18446744073709551615 5 0 0 0 0 0 0 987654321 7 0 0 0 0 0 0\n"
        " short: 1 2 3 4 5 6 7 8\n";
    struct Case {
        std::string_view name;
        std::optional<InterfaceCounters> counters;
    };
    // The third field is 0 for every /proc/net/dev result, unlike the netlink path, which fills it
    // with the link's flags.
    const Case cases[] = {
        {"lo", InterfaceCounters{123456, 123456, 0}},
        {"eth0", InterfaceCounters{18446744073709551615u, 987654321, 0}},  // no blank after the colon
        {"eth0.1", InterfaceCounters{10, 20, 0}},
        {"eth", std::nullopt},    // a name's prefix is another name
        {"short", std::nullopt},  // no sent bytes
        {"face", std::nullopt},   // the titles are no interfaces
        {"wlan0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(netDevCounters(text, c.name), c.counters) << c.name;
    // An empty text has no rows at all.
    EXPECT_EQ(netDevCounters("", "lo"), std::nullopt);
}

// The title row of /proc/net/route, which the parser must skip. Each case's rows are appended
// below it.
constexpr std::string_view routeHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT"
    "                                                       \n";

TEST(NetworkParsersTests, DefaultRouteIsTheUsableOneWithTheLowestMetric) {
    struct Case {
        std::string routes;
        std::optional<std::string_view> interface;
    };
    // Among the cases, a non-zero destination, a route that is not up, a reject route, or a row
    // cut off before its metric and mask each give no interface. In the second case wlan0 has
    // metric 600 and eth0 100, so eth0 wins. tun0 ties eth0 at 100 and is still not the one
    // chosen.
    const Case cases[] = {
        // This machine's table.
        {"eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         "eth0"},
        {"wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
         "tun0\t00000000\t00000000\t0001\t0\t0\t100\t00000000\t0\t0\t0\n",
         "eth0"},
        {"eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", std::nullopt},
        {"eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", std::nullopt},  // not up
        {"eth0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n", std::nullopt},  // reject
        {"eth0\t00000000\t010200C0\t0003\t0\t0\n", std::nullopt},                        // cut short
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // Every case, including the empty one, is prefixed by the title row.
        const std::string text = std::string(routeHeader) + c.routes;
        EXPECT_EQ(defaultRouteInterface(text), c.interface) << c.routes;
    }
    // Here even the title row is missing.
    EXPECT_EQ(defaultRouteInterface(""), std::nullopt);
}

TEST(NetworkParsersTests, DefaultIPv6RouteSkipsRejectRoutes) {
    // This machine's table: a real default via fd00::1 on eth0 and the usual reject route on lo.
    const std::string_view table =
        "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
    // Rows of /proc/net/ipv6_route are destination, prefix length, source, source prefix, next
    // hop, metric, reference count, use, flags and interface. The first row has prefix length 40
    // hex and is no default route; the lo row is rejected, so eth0 remains.
    EXPECT_EQ(defaultIPv6RouteInterface(table), "eth0");
    const std::string_view onlyReject =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
    // With only the reject route, no interface is found.
    EXPECT_EQ(defaultIPv6RouteInterface(onlyReject), std::nullopt);
    const std::string_view twoDefaults =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fe800000000000000000000000000001 00000400 00000002 00000000 00450003    wlan0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fe800000000000000000000000000001 00000064 00000002 00000000 00450003     eth0\n";
    // Metrics are hexadecimal: 400 is 1024 and 64 is 100, so eth0, with the lower metric, wins
    // over wlan0.
    EXPECT_EQ(defaultIPv6RouteInterface(twoDefaults), "eth0");
    // A row with too few fields gives nothing.
    EXPECT_EQ(defaultIPv6RouteInterface("0000 00 garbage\n"), std::nullopt);
}

// Each case gives the sysfs facts of one interface and the kind expected. eth0 and enp3s0 with a
// device are ethernet while veth1 and ifb0, also type 1 but with no other facts, are other, so
// type 1 alone does not make ethernet. A missing type with a device gives other.
TEST(NetworkParsersTests, KindsFromSysfsFacts) {
    using K = sampling::NetworkInterfaceKind;
    struct Case {
        std::string_view name;
        std::optional<std::uint32_t> type;
        std::string_view present;  // w: wireless, b: bridge, t: tun_flags, d: device
        std::string_view devType;
        K kind;
    };
    const Case cases[] = {
        {"eth0", 1, "d", "", K::ethernet},
        {"enp3s0", 1, "d", "", K::ethernet},
        {"wlan0", 1, "wd", "wlan", K::wifi},
        {"wlp2s0", 1, "d", "wlan", K::wifi},
        {"wwan0", 519, "d", "wwan", K::cellular},
        {"wwan0", 65534, "", "", K::cellular},
        {"rmnet0", 519, "", "", K::cellular},
        {"br0", 1, "b", "bridge", K::bridge},
        {"docker0", 1, "", "bridge", K::bridge},
        {"tun0", 65534, "t", "", K::tunnel},
        {"tap0", 1, "t", "", K::tunnel},
        {"wg0", 65534, "", "wireguard", K::tunnel},
        {"ppp0", 512, "", "", K::tunnel},
        {"gre1", 778, "", "", K::tunnel},
        {"sit1", 776, "", "", K::tunnel},
        {"veth1", 1, "", "", K::other},
        {"ifb0", 1, "", "", K::other},
        {"bond0", 1, "", "bond", K::other},
        {"eth0.100", 1, "", "vlan", K::other},
        {"lo", 772, "", "", K::other},
        {"x", std::nullopt, "d", "", K::other},
    };
    for (const Case& c : cases) {
        LinuxInterfaceFacts facts;
        facts.name = c.name;
        facts.type = c.type;
        // Each letter present in the case's string switches on one fact.
        facts.wireless = c.present.contains('w');
        facts.bridge = c.present.contains('b');
        facts.tun = c.present.contains('t');
        facts.device = c.present.contains('d');
        facts.devType = c.devType;
        EXPECT_EQ(linuxInterfaceKind(facts), c.kind) << c.name;
    }
    EXPECT_EQ(interfaceDisplayName(K::wifi), "Wi-Fi");
    EXPECT_EQ(interfaceDisplayName(K::ethernet), "Ethernet");
    EXPECT_EQ(interfaceDisplayName(K::cellular), "Cellular");
    EXPECT_EQ(interfaceDisplayName(K::bridge), "Bridge");
    // Tunnel and other kinds have no display name.
    EXPECT_EQ(interfaceDisplayName(K::tunnel), std::nullopt);
    EXPECT_EQ(interfaceDisplayName(K::other), std::nullopt);
    // ueventDevType returns the DEVTYPE= value. A uevent without that key gives an empty string,
    // not std::nullopt.
    EXPECT_EQ(ueventDevType("DEVTYPE=wlan\nINTERFACE=wlan0\nIFINDEX=3\n"), "wlan");
    EXPECT_EQ(ueventDevType("INTERFACE=eth0\nIFINDEX=4\n"), "");
}

}  // namespace network_parsers_tests
}  // namespace varnel
