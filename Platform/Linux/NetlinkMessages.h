#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace varnel {

/// One netlink message: its header fields and the payload after the header.
struct NetlinkMessage {
    std::uint16_t type = 0;
    std::uint16_t flags = 0;
    std::uint32_t sequence = 0;
    std::uint32_t port = 0;
    std::span<const std::byte> payload;
};

/// Walks the netlink messages of one received buffer in order. Every header is checked against
/// the bytes that remain, so a short or lying length ends the walk instead of reading past the
/// buffer; `isMalformed()` then tells the caller.
class NetlinkMessageWalker {
public:
    explicit NetlinkMessageWalker(std::span<const std::byte> bytes) noexcept : bytes_(bytes) {}

    /// The next message, or nullopt at the end of the buffer or at a malformed header.
    std::optional<NetlinkMessage> next() noexcept;

    /// Whether the walk stopped at a malformed header rather than at the end of the buffer.
    bool isMalformed() const noexcept { return malformed_; }

private:
    std::span<const std::byte> bytes_;
    bool malformed_ = false;
};

/// The fields of an rtnetlink route message (RTM_NEWROUTE) that decide the default route.
struct RouteEntry {
    std::uint8_t family = 0;             ///< AF_INET or AF_INET6
    std::uint8_t destinationLength = 0;  ///< prefix length; 0 for a default route
    std::uint32_t table = 0;             ///< RTA_TABLE when present, else the header's table
    std::uint8_t type = 0;               ///< RTN_UNICAST, RTN_LOCAL, …
    std::uint32_t flags = 0;             ///< RTNH_F_DEAD, RTNH_F_LINKDOWN, …
    std::uint32_t outputInterface = 0;   ///< interface index; 0 when none
    std::uint32_t priority = 0;          ///< the metric; 0 when absent
    std::string gateway;                 ///< as text; empty when the route has none

    bool operator==(const RouteEntry&) const = default;
};

/// The fields of an rtnetlink address message (RTM_NEWADDR).
struct AddressEntry {
    std::uint8_t family = 0;
    std::uint32_t interfaceIndex = 0;
    std::uint8_t scope = 0;   ///< RT_SCOPE_UNIVERSE for global addresses
    std::uint32_t flags = 0;  ///< IFA_FLAGS when present, else the header's flags
    std::string address;      ///< IFA_LOCAL when present, else IFA_ADDRESS, as text

    bool operator==(const AddressEntry&) const = default;
};

/// Reads the payload of a route message; nullopt when it is too short or not IPv4 or IPv6.
/// Of a multipath route only the first next hop's interface and gateway are kept.
std::optional<RouteEntry> parseRouteMessage(std::span<const std::byte> payload);

/// Reads the payload of an address message; nullopt when it is too short, not IPv4 or IPv6, or
/// carries no address.
std::optional<AddressEntry> parseAddressMessage(std::span<const std::byte> payload);

}  // namespace varnel
