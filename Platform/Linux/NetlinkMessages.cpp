/*
 * Decodes rtnetlink byte buffers without trusting any length in them. NetlinkMessageWalker::next
 * slices one received buffer into messages, checking each header against the bytes left.
 * parseRouteMessage and parseAddressMessage read a message's fixed header, then walk its
 * attributes with forEachAttribute, keeping only the fields that RouteEntry and AddressEntry hold.
 * Every field is read through load, which copies bytes into a value, so no pointer into the buffer
 * is cast to a struct and the buffer need not be aligned.
 */
#include "Platform/Linux/NetlinkMessages.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>

namespace varnel {

namespace {

// Rounds up to a multiple of 4, the alignment netlink uses for message and attribute starts: 5
// gives 8, and 8 stays 8.
constexpr std::size_t align4(std::size_t n) noexcept { return (n + 3) & ~std::size_t{3}; }

// The caller must already have checked that bytes holds at least sizeof(T) bytes; copying rather
// than casting makes alignment irrelevant.
template <typename T>
T load(std::span<const std::byte> bytes) noexcept {
    T value{};
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// One routing attribute: its type (without the nesting flags) and its data.
struct Attribute {
    std::uint16_t type;
    std::span<const std::byte> data;
};

// Walks the attributes that fill `bytes`, checking every length; stops at a malformed one.
template <typename Visit>
void forEachAttribute(std::span<const std::byte> bytes, Visit visit) {
    // A remainder shorter than an attribute header is trailing padding or junk, and it ends the
    // walk quietly.
    while (bytes.size() >= sizeof(rtattr)) {
        const auto header = load<rtattr>(bytes);
        // A length below the header's size would make the data span negative, and one past the
        // remaining bytes would read outside them.
        if (header.rta_len < sizeof(rtattr) || header.rta_len > bytes.size()) return;
        // Masking drops the nested and byte-order flag bits, so a switch on the type matches
        // either way.
        visit(Attribute{static_cast<std::uint16_t>(header.rta_type & NLA_TYPE_MASK),
                        bytes.subspan(align4(sizeof(rtattr)), header.rta_len - align4(sizeof(rtattr)))});
        // The next attribute starts at the aligned length, so an rta_len of 6 steps 8. A step at
        // or past the end leaves nothing to read, and subspan past the end would be out of range.
        const std::size_t step = align4(header.rta_len);
        if (step >= bytes.size()) return;
        bytes = bytes.subspan(step);
    }
}

// A payload shorter than four bytes gives nullopt, so the caller keeps the value it already had.
std::optional<std::uint32_t> u32(std::span<const std::byte> data) noexcept {
    if (data.size() < sizeof(std::uint32_t)) return std::nullopt;
    return load<std::uint32_t>(data);
}

// An IPv4 or IPv6 address of the family as text; empty when the data do not fit the family.
std::string addressText(std::uint8_t family, std::span<const std::byte> data) {
    // Any family other than AF_INET is taken as IPv6; both parsers refuse other families before
    // calling this.
    const std::size_t size = family == AF_INET ? 4 : 16;
    // A 4-byte address under AF_INET6, or the reverse, gives empty text, which the entries treat
    // as absent.
    if (data.size() != size) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(family, data.data(), text, sizeof text) == nullptr) return {};
    return text;
}

}  // namespace

std::optional<NetlinkMessage> NetlinkMessageWalker::next() noexcept {
    // Once marked malformed, the walker stays ended even though bytes remain.
    if (bytes_.empty() || malformed_) return std::nullopt;
    if (bytes_.size() < sizeof(nlmsghdr)) {
        malformed_ = true;
        return std::nullopt;
    }
    const auto header = load<nlmsghdr>(bytes_);
    if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > bytes_.size()) {
        malformed_ = true;
        return std::nullopt;
    }
    NetlinkMessage message{
        header.nlmsg_type, header.nlmsg_flags, header.nlmsg_seq, header.nlmsg_pid,
        bytes_.subspan(align4(sizeof(nlmsghdr)), header.nlmsg_len - align4(sizeof(nlmsghdr)))};
    // The last message's padding may be missing from the buffer, so a step that reaches or passes
    // its end just empties the walker.
    const std::size_t step = align4(header.nlmsg_len);
    bytes_ = step >= bytes_.size() ? std::span<const std::byte>{} : bytes_.subspan(step);
    return message;
}

std::optional<RouteEntry> parseRouteMessage(std::span<const std::byte> payload) {
    if (payload.size() < sizeof(rtmsg)) return std::nullopt;
    const auto header = load<rtmsg>(payload);
    if (header.rtm_family != AF_INET && header.rtm_family != AF_INET6) return std::nullopt;
    RouteEntry entry;
    entry.family = header.rtm_family;
    entry.destinationLength = header.rtm_dst_len;
    // This is the one-byte header value; an RTA_TABLE attribute, if present, replaces it with its
    // 32-bit id.
    entry.table = header.rtm_table;
    entry.type = header.rtm_type;
    entry.flags = header.rtm_flags;
    forEachAttribute(payload.subspan(align4(sizeof(rtmsg))), [&](const Attribute& attribute) {
        switch (attribute.type) {
            case RTA_TABLE:
                if (const auto table = u32(attribute.data)) entry.table = *table;
                break;
            case RTA_OIF:
                if (const auto index = u32(attribute.data)) entry.outputInterface = *index;
                break;
            case RTA_PRIORITY:
                if (const auto priority = u32(attribute.data)) entry.priority = *priority;
                break;
            case RTA_GATEWAY:
                entry.gateway = addressText(entry.family, attribute.data);
                break;
            // Only the first rtnexthop is read. Its interface fills in only while none is set,
            // though a later RTA_OIF still overwrites it. Its flags are OR'd into the route's, and
            // its nested attributes supply the gateway only when none has been set yet.
            case RTA_MULTIPATH: {
                if (attribute.data.size() < sizeof(rtnexthop)) break;
                const auto hop = load<rtnexthop>(attribute.data);
                // The hop's own length must cover its header and fit inside the attribute, or the
                // hop is ignored.
                if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > attribute.data.size()) break;
                if (entry.outputInterface == 0)
                    entry.outputInterface = static_cast<std::uint32_t>(hop.rtnh_ifindex);
                entry.flags |= hop.rtnh_flags;
                const auto nested = attribute.data.subspan(align4(sizeof(rtnexthop)),
                                                           hop.rtnh_len - align4(sizeof(rtnexthop)));
                forEachAttribute(nested, [&](const Attribute& inner) {
                    if (inner.type == RTA_GATEWAY && entry.gateway.empty())
                        entry.gateway = addressText(entry.family, inner.data);
                });
                break;
            }
            default:
                break;
        }
    });
    return entry;
}

std::optional<AddressEntry> parseAddressMessage(std::span<const std::byte> payload) {
    if (payload.size() < sizeof(ifaddrmsg)) return std::nullopt;
    const auto header = load<ifaddrmsg>(payload);
    if (header.ifa_family != AF_INET && header.ifa_family != AF_INET6) return std::nullopt;
    AddressEntry entry;
    entry.family = header.ifa_family;
    entry.interfaceIndex = header.ifa_index;
    entry.scope = header.ifa_scope;
    entry.flags = header.ifa_flags;
    std::string local;
    std::string address;
    forEachAttribute(payload.subspan(align4(sizeof(ifaddrmsg))), [&](const Attribute& attribute) {
        switch (attribute.type) {
            case IFA_LOCAL:
                local = addressText(entry.family, attribute.data);
                break;
            case IFA_ADDRESS:
                address = addressText(entry.family, attribute.data);
                break;
            case IFA_FLAGS:
                if (const auto flags = u32(attribute.data)) entry.flags = *flags;
                break;
            default:
                break;
        }
    });
    // On a point-to-point link IFA_ADDRESS is the peer's; IFA_LOCAL is always this end's.
    entry.address = !local.empty() ? std::move(local) : std::move(address);
    // A message with neither attribute, or with addresses whose size does not fit the family, is
    // dropped.
    if (entry.address.empty()) return std::nullopt;
    return entry;
}

}  // namespace varnel
