/*
 * Parses raw kernel data for the Linux network code: RTM_NEWLINK replies from a netlink link dump,
 * a per-interface byte-counter table, the IPv4 and IPv6 route tables as text, and uevent text; it
 * also maps an interface's facts to a kind and a display name. Netlink bytes are read at fixed
 * offsets through load, with each length checked against the span first. Text is consumed line by
 * line with the proctext helpers, and the views these functions return point into the text they
 * were given.
 */
#include "Platform/Linux/NetworkParsers.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/route.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Platform/Linux/ProcText.h"

namespace varnel {

namespace {

// Layout of the messages, in bytes (the kernel's structures, in host byte order).
constexpr std::size_t messageHeaderSize = 16;   // nlmsghdr: length, type, flags, sequence, port
constexpr std::size_t linkHeaderSize = 16;      // ifinfomsg: family, pad, type, index, flags, change
constexpr std::size_t attributeHeaderSize = 4;  // rtattr: length, type
constexpr std::size_t stats64RxBytes = 16;      // rtnl_link_stats64: rx_packets, tx_packets, rx_bytes…
constexpr std::size_t stats64TxBytes = 24;
constexpr std::uint16_t attributeTypeMask = 0x3FFF;  // without the nested and byte-order bits

static_assert(sizeof(nlmsghdr) == messageHeaderSize && sizeof(ifinfomsg) == linkHeaderSize);

// Copies sizeof(T) bytes from offset, which suits unaligned netlink data; callers must first check
// that offset plus sizeof(T) fits in bytes.
template <typename T>
T load(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Rounds up to a multiple of 4, as netlink attributes are padded: 5 becomes 8, 8 stays 8.
constexpr std::size_t attributeAlign4(std::size_t n) noexcept { return (n + 3) & ~std::size_t{3}; }

/// The link of one RTM_NEWLINK message (header included); nullopt when it names no interface.
std::optional<NetlinkLink> parseLink(std::span<const std::uint8_t> message) noexcept {
    if (message.size() < messageHeaderSize + linkHeaderSize) return std::nullopt;
    NetlinkLink link;
    // ifinfomsg holds the index at byte 4 and the interface flags at byte 8 after the message
    // header.
    link.index = load<std::int32_t>(message, messageHeaderSize + 4);
    const auto flags = load<std::uint32_t>(message, messageHeaderSize + 8);
    bool named = false;
    std::size_t offset = messageHeaderSize + linkHeaderSize;
    while (message.size() - offset >= attributeHeaderSize) {
        const auto length = load<std::uint16_t>(message, offset);
        const auto type =
            static_cast<std::uint16_t>(load<std::uint16_t>(message, offset + 2) & attributeTypeMask);
        // A length shorter than its own header, or one running past the message, ends the walk and
        // keeps what was already read.
        if (length < attributeHeaderSize || length > message.size() - offset) break;
        const std::span<const std::uint8_t> payload =
            message.subspan(offset + attributeHeaderSize, length - attributeHeaderSize);
        if (type == IFLA_IFNAME) {
            const auto* begin = reinterpret_cast<const char*>(payload.data());
            const void* end = std::memchr(begin, 0, payload.size());
            // The name needs a terminating zero inside the payload and at least one character
            // before it; otherwise the attribute is ignored.
            if (end != nullptr && end != begin) {
                link.name =
                    std::string_view(begin, static_cast<std::size_t>(static_cast<const char*>(end) - begin));
                named = true;
            }
        } else if (type == IFLA_STATS64 && payload.size() >= stats64TxBytes + 8) {
            link.counters = InterfaceCounters{load<std::uint64_t>(payload, stats64RxBytes),
                                              load<std::uint64_t>(payload, stats64TxBytes), flags};
        }
        offset += attributeAlign4(length);
        // After the last attribute, padding may take offset past the end; breaking here keeps the
        // size subtraction in the loop condition from wrapping.
        if (offset > message.size()) break;
    }
    if (!named) return std::nullopt;
    return link;
}

std::optional<std::uint64_t> takeHex(std::string_view& text) noexcept {
    proctext::skipBlanks(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{}) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

constexpr bool isUsableDefault(std::uint64_t flags) noexcept {
    return (flags & RTF_UP) != 0 && (flags & RTF_REJECT) == 0;
}

}  // namespace

NetlinkReplies parseLinkMessages(std::span<const std::uint8_t> bytes, std::uint32_t sequence,
                                 std::vector<NetlinkLink>& links) {
    std::size_t offset = 0;
    while (bytes.size() - offset >= messageHeaderSize) {
        const auto length = load<std::uint32_t>(bytes, offset);
        // A length under 16 or one past the buffer means the bytes are malformed, and the whole
        // reply fails.
        if (length < messageHeaderSize || length > bytes.size() - offset) return NetlinkReplies::failed;
        const std::span<const std::uint8_t> message = bytes.subspan(offset, length);
        const auto type = load<std::uint16_t>(message, 4);
        // Messages with another sequence number are skipped, so only replies to this request can
        // fill or end the dump.
        if (load<std::uint32_t>(message, 8) == sequence) {
            if (type == NLMSG_DONE) return NetlinkReplies::done;
            if (type == NLMSG_ERROR) {
                if (length < messageHeaderSize + 4) return NetlinkReplies::failed;
                // An error message carries the errno after the header; 0 is an acknowledgement and
                // ends the dump like NLMSG_DONE.
                return load<std::int32_t>(message, messageHeaderSize) == 0 ? NetlinkReplies::done
                                                                           : NetlinkReplies::failed;
            }
            if (type == RTM_NEWLINK) {
                if (std::optional<NetlinkLink> link = parseLink(message)) links.push_back(*link);
            }
        }
        // The step is capped at what remains, so an unpadded last message ends the loop instead of
        // overrunning.
        offset += std::min<std::size_t>(attributeAlign4(length), bytes.size() - offset);
    }
    // more means the bytes ran out before NLMSG_DONE or an error for this sequence.
    return NetlinkReplies::more;
}

std::optional<InterfaceCounters> netDevCounters(std::string_view text, std::string_view name) noexcept {
    proctext::takeLine(text);  // the two title lines
    proctext::takeLine(text);
    while (!text.empty()) {
        std::string_view line = proctext::takeLine(text);
        proctext::skipBlanks(line);
        // Interface names hold no colon and no blank.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || line.substr(0, colon) != name) continue;
        line.remove_prefix(colon + 1);
        // The first and ninth numbers after the colon are taken as received and sent bytes; flags
        // are unknown here and set to 0.
        std::optional<std::uint64_t> fields[9];
        for (std::optional<std::uint64_t>& field : fields)
            field = proctext::takeUnsigned(line);
        // A matching line without both numbers fails instead of falling through to later lines.
        if (!fields[0] || !fields[8]) return std::nullopt;
        return InterfaceCounters{*fields[0], *fields[8], 0};
    }
    return std::nullopt;
}

std::optional<std::string_view> defaultRouteInterface(std::string_view text) noexcept {
    proctext::takeLine(text);  // the column titles
    std::optional<std::string_view> best;
    std::uint64_t bestMetric = 0;
    while (!text.empty()) {
        std::string_view line = proctext::takeLine(text);
        const std::string_view name = proctext::takeWord(line);
        const std::optional<std::uint64_t> destination = takeHex(line);
        const std::optional<std::uint64_t> gateway = takeHex(line);
        const std::optional<std::uint64_t> flags = takeHex(line);
        const std::optional<std::uint64_t> references = proctext::takeUnsigned(line);
        const std::optional<std::uint64_t> use = proctext::takeUnsigned(line);
        const std::optional<std::uint64_t> metric = proctext::takeUnsigned(line);
        const std::optional<std::uint64_t> mask = takeHex(line);
        if (name.empty() || !destination || !gateway || !flags || !references || !use || !metric || !mask)
            continue;
        if (*destination != 0 || *mask != 0 || !isUsableDefault(*flags)) continue;
        // The lowest metric wins, and a tie keeps the earlier line: with eth0 at 100 and wlan0 at
        // 600, eth0 is returned.
        if (!best || *metric < bestMetric) {
            best = name;
            bestMetric = *metric;
        }
    }
    return best;
}

// Unlike the IPv4 table, this text has no title line, and its numbers, prefix length and metric
// included, are all hex.
std::optional<std::string_view> defaultIPv6RouteInterface(std::string_view text) noexcept {
    std::optional<std::string_view> best;
    std::uint64_t bestMetric = 0;
    while (!text.empty()) {
        std::string_view line = proctext::takeLine(text);
        const std::string_view destination = proctext::takeWord(line);
        const std::optional<std::uint64_t> prefixLength = takeHex(line);
        proctext::takeWord(line);  // source
        proctext::takeWord(line);  // source prefix length
        proctext::takeWord(line);  // next hop
        const std::optional<std::uint64_t> metric = takeHex(line);
        proctext::takeWord(line);  // references
        proctext::takeWord(line);  // use
        const std::optional<std::uint64_t> flags = takeHex(line);
        const std::string_view name = proctext::takeWord(line);
        // The destination must be 32 hex digits and the interface name present; other lines are
        // skipped.
        if (destination.size() != 32 || !prefixLength || !metric || !flags || name.empty()) continue;
        // Only ::/0 qualifies: all 32 digits zero and a prefix length of 0.
        if (destination.find_first_not_of('0') != std::string_view::npos || *prefixLength != 0) continue;
        if (!isUsableDefault(*flags)) continue;
        if (!best || *metric < bestMetric) {
            best = name;
            bestMetric = *metric;
        }
    }
    return best;
}

// Checks run in a fixed order and the first match wins: an interface that is both wireless and a
// bridge reads as wifi.
sampling::NetworkInterfaceKind linuxInterfaceKind(const LinuxInterfaceFacts& facts) noexcept {
    constexpr std::uint32_t ethernet = 1;  // ARPHRD_ETHER
    constexpr std::uint32_t rawIP = 519;   // ARPHRD_RAWIP
    constexpr std::uint32_t tunnelTypes[] = {512, 768, 769, 776, 778, 823, 65534};
    // An unknown type compares unequal to every constant, so such an interface is judged by its
    // other facts only.
    const std::optional<std::uint32_t> type = facts.type;
    if (facts.wireless || facts.devType == "wlan") return sampling::NetworkInterfaceKind::wifi;
    if (facts.devType == "wwan" || type == rawIP || facts.name.starts_with("wwan"))
        return sampling::NetworkInterfaceKind::cellular;
    if (facts.bridge || facts.devType == "bridge") return sampling::NetworkInterfaceKind::bridge;
    if (facts.tun || facts.devType == "wireguard") return sampling::NetworkInterfaceKind::tunnel;
    if (type && std::find(std::begin(tunnelTypes), std::end(tunnelTypes), *type) != std::end(tunnelTypes))
        return sampling::NetworkInterfaceKind::tunnel;
    // Type 1 counts as ethernet only when facts.device is set; otherwise it falls through to
    // other.
    if (type == ethernet && facts.device) return sampling::NetworkInterfaceKind::ethernet;
    return sampling::NetworkInterfaceKind::other;
}

std::optional<std::string> interfaceDisplayName(sampling::NetworkInterfaceKind kind) {
    switch (kind) {
        case sampling::NetworkInterfaceKind::wifi:
            return "Wi-Fi";
        case sampling::NetworkInterfaceKind::ethernet:
            return "Ethernet";
        case sampling::NetworkInterfaceKind::cellular:
            return "Cellular";
        case sampling::NetworkInterfaceKind::bridge:
            return "Bridge";
        case sampling::NetworkInterfaceKind::tunnel:
        case sampling::NetworkInterfaceKind::other:
            return std::nullopt;
    }
    return std::nullopt;
}

// Returns the rest of the first DEVTYPE= line as a view into text, or an empty view when there is
// none.
std::string_view ueventDevType(std::string_view text) noexcept {
    while (!text.empty()) {
        std::string_view line = proctext::takeLine(text);
        if (proctext::consumePrefix(line, "DEVTYPE=")) return line;
    }
    return {};
}

}  // namespace varnel
