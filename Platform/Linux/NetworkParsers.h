#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Network/NetworkSource.h"
#include "Core/Samples/NetworkSample.h"

/// Parsers of what the kernel tells about network interfaces: rtnetlink link messages, the routing
/// tables of /proc/net and the facts of /sys/class/net. Free functions: no I/O, no allocation
/// beyond the lists they fill, no exceptions.
namespace varnel {

/// One interface of an rtnetlink link message (RTM_NEWLINK).
struct NetlinkLink {
    std::int32_t index = 0;
    /// The bytes of IFLA_IFNAME up to its terminating zero; a view into the parsed bytes.
    std::string_view name;
    /// The interface flags and the byte counters of IFLA_STATS64; absent when the message has no
    /// 64-bit statistics.
    std::optional<InterfaceCounters> counters;
};

/// Where a batch of rtnetlink replies leaves the exchange.
enum class NetlinkReplies : std::uint8_t {
    more,    ///< no end seen: a dump goes on in the next batch
    done,    ///< the end of a dump (NLMSG_DONE) or an acknowledgement
    failed,  ///< an error reply, or bytes that do not hold whole messages
};

/// Walks one batch of rtnetlink replies (one datagram) and appends to `links` every link message
/// of the exchange `sequence` that names its interface. Messages of other exchanges are skipped.
/// The walk keeps inside the bytes: a message length shorter than a header or reaching past the end
/// fails the batch; an attribute whose length is too short or reaches past its message ends that
/// message's attributes; a name must end inside its attribute.
NetlinkReplies parseLinkMessages(std::span<const std::uint8_t> bytes, std::uint32_t sequence,
                                 std::vector<NetlinkLink>& links);

/// The received and sent byte counters of interface `name` in the text of /proc/net/dev (two title
/// lines, then "name: received-bytes … (8 received fields) sent-bytes …" per interface); nullopt
/// when the interface is not listed or its line is malformed. Flags are left 0.
std::optional<InterfaceCounters> netDevCounters(std::string_view text, std::string_view name) noexcept;

/// The interface of the preferred IPv4 default route in the text of /proc/net/route: destination
/// and mask 0, up, not a reject route, the lowest metric (the first of equals); nullopt when there
/// is none.
std::optional<std::string_view> defaultRouteInterface(std::string_view text) noexcept;

/// The interface of the preferred IPv6 default route (::/0, up, not a reject route, lowest metric)
/// in the text of /proc/net/ipv6_route; nullopt when there is none.
std::optional<std::string_view> defaultIPv6RouteInterface(std::string_view text) noexcept;

/// What /sys/class/net/<name> tells about an interface.
struct LinuxInterfaceFacts {
    std::string_view name;
    std::optional<std::uint32_t> type;  ///< the ARPHRD_ link type ("type")
    bool wireless = false;              ///< "wireless" or "phy80211" present
    bool bridge = false;                ///< "bridge" present
    bool tun = false;                   ///< "tun_flags" present (tun and tap devices)
    bool device = false;                ///< "device" present: a physical device underneath
    std::string_view devType;           ///< DEVTYPE of "uevent"; empty when none
};

/// The kind of an interface from its sysfs facts, the first rule that holds:
/// - wifi: wireless, or DEVTYPE wlan;
/// - cellular: DEVTYPE wwan, link type raw IP (519), or a name beginning with "wwan";
/// - bridge: a bridge, or DEVTYPE bridge;
/// - tunnel: tun or tap, DEVTYPE wireguard, or link type PPP (512), IPIP (768), IP6IP6 (769),
///   SIT (776), GRE (778), IP6GRE (823) or none (65534);
/// - ethernet: link type Ethernet (1) over a physical device;
/// - other: everything else (veth, ifb, dummy, VLAN, bond and other virtual Ethernet links, whose
///   traffic the physical interfaces already count).
sampling::NetworkInterfaceKind linuxInterfaceKind(const LinuxInterfaceFacts& facts) noexcept;

/// The display name of an interface of `kind`: "Wi-Fi", "Ethernet", "Cellular", "Bridge"; absent
/// for the other kinds.
std::optional<std::string> interfaceDisplayName(sampling::NetworkInterfaceKind kind);

/// The DEVTYPE value of the text of a sysfs "uevent" file; empty when there is none.
std::string_view ueventDevType(std::string_view text) noexcept;

}  // namespace varnel
