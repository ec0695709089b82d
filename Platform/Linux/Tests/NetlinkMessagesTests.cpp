/*
 * Tests the netlink message walker and the route and address parsers on captured dump fixtures and
 * on hand-built messages. `parseAll` walks a buffer, keeps the messages of one type that parse,
 * and expects the walker not to end malformed. The truncation test records where each captured
 * message ends, then cuts the dump at every offset. A cut at a recorded message end must end the
 * walk cleanly, and any other cut must be reported as malformed. `MessageBuilder` lays out a fixed
 * header followed by 4-byte-aligned attributes. It can declare a false attribute length, which
 * lets the parser be fed lengths that run short or past the message.
 */
#include "Platform/Linux/NetlinkMessages.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Linux/Tests/Support/FixtureBytes.h"

namespace varnel {
namespace netlink_messages_tests {

template <typename Parse>
auto parseAll(const std::vector<std::byte>& bytes, std::uint16_t type, Parse parse) {
    // The element type comes from what `parse` returns: `value_type` of the optional it yields for
    // a payload.
    std::vector<typename decltype(parse(std::span<const std::byte>{}))::value_type> entries;
    NetlinkMessageWalker walker(bytes);
    while (const auto message = walker.next()) {
        // Messages of other types are skipped, and payloads that fail to parse are dropped without
        // failing the test.
        if (message->type != type) continue;
        if (auto entry = parse(message->payload)) entries.push_back(*entry);
    }
    EXPECT_FALSE(walker.isMalformed());
    return entries;
}

TEST(NetlinkMessagesTests, ReadsTheCapturedRouteDump) {
    const auto routes = parseAll(test::fixtureBytes("netlink/routes.bin"), RTM_NEWROUTE, parseRouteMessage);
    ASSERT_EQ(routes.size(), 20u);  // 12 IPv4 and 8 IPv6 routes of every table, as `ip route` lists them

    std::vector<RouteEntry> defaults;
    // A default route is one with a zero-length destination in the main table.
    std::copy_if(routes.begin(), routes.end(), std::back_inserter(defaults),
                 [](const RouteEntry& r) { return r.destinationLength == 0 && r.table == RT_TABLE_MAIN; });
    ASSERT_EQ(defaults.size(), 3u);
    EXPECT_EQ(defaults[0], (RouteEntry{AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 3, 100, "10.9.0.2"}));
    EXPECT_EQ(defaults[1], (RouteEntry{AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 2, 200, "10.8.0.2"}));
    EXPECT_EQ(defaults[2], (RouteEntry{AF_INET6, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 3, 1024, "2001:db8::2"}));

    // The IPv4 loopback host route: a /32 local route on interface 1, which must sit in the local
    // table with no gateway.
    const auto local = std::find_if(routes.begin(), routes.end(), [](const RouteEntry& r) {
        return r.family == AF_INET && r.type == RTN_LOCAL && r.destinationLength == 32 &&
               r.outputInterface == 1;
    });
    ASSERT_NE(local, routes.end());
    EXPECT_EQ(local->table, RT_TABLE_LOCAL);
    EXPECT_EQ(local->gateway, "");
}

TEST(NetlinkMessagesTests, ReadsTheCapturedAddressDump) {
    const auto addresses =
        parseAll(test::fixtureBytes("netlink/addresses.bin"), RTM_NEWADDR, parseAddressMessage);
    std::vector<std::string> texts;
    for (const auto& a : addresses)
        texts.push_back(std::to_string(a.interfaceIndex) + " " + a.address + " scope " +
                        std::to_string(a.scope));
    // Sorting makes the order independent of the dump order. Scope 254 is host scope, and the
    // fe80:: link-local entries are checked only by their prefix.
    std::sort(texts.begin(), texts.end());
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[0], "1 127.0.0.1 scope 254");
    EXPECT_EQ(texts[1], "1 ::1 scope 254");
    EXPECT_EQ(texts[2], "2 10.8.0.1 scope 0");
    EXPECT_TRUE(texts[3].starts_with("2 fe80::")) << texts[3];
    EXPECT_EQ(texts[4], "3 10.9.0.1 scope 0");
    EXPECT_EQ(texts[5], "3 10.9.0.7 scope 0");
    EXPECT_EQ(texts[6], "3 2001:db8::1 scope 0");
    EXPECT_TRUE(texts[7].starts_with("3 fe80::")) << texts[7];
}

// Every cut of a captured dump walks without reading past the cut: ASan checks the reads, the
// walker reports the cut when it falls inside a message.
TEST(NetlinkMessagesTests, ATruncatedBufferEndsTheWalkInsideItsBounds) {
    const auto bytes = test::fixtureBytes("netlink/routes.bin");
    std::vector<std::size_t> boundaries;
    {
        NetlinkMessageWalker walker(bytes);
        std::size_t offset = 0;
        // First pass: for each whole message, record its payload end rounded up by `NLMSG_ALIGN`
        // to 4 bytes, e.g. 61 → 64, where the next message may start.
        while (const auto message = walker.next()) {
            offset =
                static_cast<std::size_t>(message->payload.data() - bytes.data()) + message->payload.size();
            boundaries.push_back(NLMSG_ALIGN(offset));
        }
    }
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        // A separate vector of exactly `cut` bytes, so a read past the cut leaves the allocation
        // and is caught by ASan.
        const std::vector<std::byte> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        NetlinkMessageWalker walker(prefix);
        while (const auto message = walker.next()) {
            // The result is ignored; the call is there so the parser's reads are checked on every
            // walked payload.
            parseRouteMessage(message->payload);
        }
        // Cutting at 0 or at a recorded message end leaves only whole messages; any other cut
        // lands inside a message and must mark the walker malformed.
        const bool atBoundary =
            cut == 0 || std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        EXPECT_EQ(walker.isMalformed(), !atBoundary) << "cut at " << cut;
    }
}

// A message builder for the hand-made cases below.
struct MessageBuilder {
    std::vector<std::byte> bytes;

    // Copied into room made first: GCC 12 at -O3 misreads a range inserted at the end of an empty
    // vector as a write past it.
    void appendBytes(const void* data, std::size_t size) {
        const std::size_t at = bytes.size();
        bytes.resize(at + size);
        // The copy is skipped for zero size, so `data` need not point at anything.
        if (size != 0) std::memcpy(bytes.data() + at, data, size);
    }
    template <typename T>
    void append(const T& value) {
        appendBytes(&value, sizeof value);
    }
    // The header length is `RTA_LENGTH(size)`, i.e. 4 + size, unless `declared` overrides it. The
    // payload is then padded to 4 bytes: a 3-byte payload gives `rta_len` 7 and occupies 8 bytes.
    void attribute(std::uint16_t type, const void* data, std::size_t size, std::uint16_t declared = 0) {
        rtattr header{static_cast<unsigned short>(declared != 0 ? declared : RTA_LENGTH(size)), type};
        append(header);
        appendBytes(data, size);
        bytes.resize(RTA_ALIGN(bytes.size()));
    }
};

TEST(NetlinkMessagesTests, RouteAttributesWithBadLengthsAreIgnoredNotOverread) {
    const std::uint32_t index = 7;
    const std::uint32_t metric = 5;
    const unsigned char gateway[4] = {192, 0, 2, 1};
    const unsigned char shortGateway[3] = {192, 0, 2};

    struct Case {
        const char* name;
        std::function<void(MessageBuilder&)> attributes;
        RouteEntry expected;
    };
    // What the header alone yields: no interface, metric or gateway.
    const RouteEntry base{AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 0, 0, ""};
    const Case cases[] = {
        {"all fields",
         [&](MessageBuilder& m) {
             m.attribute(RTA_OIF, &index, 4);
             m.attribute(RTA_PRIORITY, &metric, 4);
             m.attribute(RTA_GATEWAY, gateway, 4);
         },
         RouteEntry{AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 7, 5, "192.0.2.1"}},
        {"gateway of the wrong size", [&](MessageBuilder& m) { m.attribute(RTA_GATEWAY, shortGateway, 3); },
         base},
        {"interface too short", [&](MessageBuilder& m) { m.attribute(RTA_OIF, &index, 2); }, base},
        {"length beyond the message",
         [&](MessageBuilder& m) {
             m.attribute(RTA_OIF, &index, 4);
             // Declares 200 bytes in a message that ends after this attribute; the interface read
             // before it is kept, and the gateway is not.
             m.attribute(RTA_GATEWAY, gateway, 4, 200);
         },
         RouteEntry{AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 7, 0, ""}},
        {"length shorter than a header",
         [&](MessageBuilder& m) {
             // A declared length of 2 is smaller than the 4-byte header; the expected entry also
             // lacks the interface that follows, so nothing after it is read.
             m.attribute(RTA_GATEWAY, gateway, 4, 2);
             m.attribute(RTA_OIF, &index, 4);
         },
         base},
        {"table attribute wins",
         [&](MessageBuilder& m) {
             // 1000 does not fit the 8-bit `rtm_table`, so the entry's table must come from
             // `RTA_TABLE`.
             const std::uint32_t table = 1000;
             m.attribute(RTA_TABLE, &table, 4);
         },
         RouteEntry{AF_INET, 0, 1000, RTN_UNICAST, 0, 0, 0, ""}},
    };
    for (const auto& c : cases) {
        MessageBuilder m;
        rtmsg header{};
        header.rtm_family = AF_INET;
        header.rtm_table = RT_TABLE_MAIN;
        header.rtm_type = RTN_UNICAST;
        m.append(header);
        c.attributes(m);
        // Copied into a vector sized to the message, which is then handed to the parser.
        const std::vector<std::byte> exact(m.bytes);
        EXPECT_EQ(parseRouteMessage(exact), c.expected) << c.name;
    }

    // One byte short of an `rtmsg` header gives no entry.
    const std::vector<std::byte> tooShort(sizeof(rtmsg) - 1);
    EXPECT_EQ(parseRouteMessage(tooShort), std::nullopt);
    MessageBuilder otherFamily;
    rtmsg bridgeHeader{};
    // A bridge-family route gives no entry.
    bridgeHeader.rtm_family = AF_BRIDGE;
    otherFamily.append(bridgeHeader);
    EXPECT_EQ(parseRouteMessage(otherFamily.bytes), std::nullopt);
}

TEST(NetlinkMessagesTests, MultipathRouteKeepsTheFirstNextHop) {
    MessageBuilder hops;
    const unsigned char first[4] = {10, 0, 0, 1};
    const unsigned char second[4] = {10, 0, 0, 2};
    // Each hop is an `rtnexthop` header (interface 4 or 5) followed by its gateway attribute.
    // `rtnh_len` = `RTNH_LENGTH(RTA_LENGTH(4))` = 8 + 8 = 16 bytes.
    for (const auto* gateway : {first, second}) {
        MessageBuilder hop;
        rtnexthop header{};
        header.rtnh_ifindex = gateway == first ? 4 : 5;
        header.rtnh_len = static_cast<unsigned short>(RTNH_LENGTH(RTA_LENGTH(4)));
        hop.append(header);
        hop.attribute(RTA_GATEWAY, gateway, 4);
        hops.bytes.insert(hops.bytes.end(), hop.bytes.begin(), hop.bytes.end());
    }
    MessageBuilder m;
    rtmsg header{};
    header.rtm_family = AF_INET;
    header.rtm_table = RT_TABLE_MAIN;
    header.rtm_type = RTN_UNICAST;
    m.append(header);
    m.attribute(RTA_MULTIPATH, hops.bytes.data(), hops.bytes.size());
    EXPECT_EQ(parseRouteMessage(m.bytes),
              (RouteEntry{AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST, 0, 4, 0, "10.0.0.1"}));
}

TEST(NetlinkMessagesTests, AddressPrefersTheLocalEndAndTheFlagsAttribute) {
    const unsigned char local[4] = {10, 0, 0, 1};
    const unsigned char peer[4] = {10, 0, 0, 2};
    // `IFA_F_MANAGETEMPADDR` does not fit the 8-bit `ifa_flags`; the expected flags are the
    // attribute's, not the header's `IFA_F_PERMANENT`.
    const std::uint32_t flags = IFA_F_TENTATIVE | IFA_F_MANAGETEMPADDR;
    MessageBuilder m;
    ifaddrmsg header{};
    header.ifa_family = AF_INET;
    header.ifa_index = 9;
    header.ifa_flags = IFA_F_PERMANENT;
    m.append(header);
    // `IFA_ADDRESS` holds the peer here; the expected address is the `IFA_LOCAL` value.
    m.attribute(IFA_ADDRESS, peer, 4);
    m.attribute(IFA_LOCAL, local, 4);
    m.attribute(IFA_FLAGS, &flags, 4);
    EXPECT_EQ(parseAddressMessage(m.bytes), (AddressEntry{AF_INET, 9, RT_SCOPE_UNIVERSE, flags, "10.0.0.1"}));

    MessageBuilder none;
    none.append(header);
    EXPECT_EQ(parseAddressMessage(none.bytes), std::nullopt) << "an address message without an address";
}

}  // namespace netlink_messages_tests
}  // namespace varnel
