#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/Hash.h"
#include "Foundation/RawText.h"

namespace varnel::sampling {

/// Receive and send throughput in bytes per second.
struct TransferRates {
    double inBytesPerSecond = 0;
    double outBytesPerSecond = 0;

    static const TransferRates zero;

    friend bool operator==(const TransferRates&, const TransferRates&) = default;
};
inline constexpr TransferRates TransferRates::zero{0, 0};

enum class NetworkInterfaceKind : std::uint8_t { wifi, ethernet, cellular, tunnel, bridge, other };

inline constexpr std::array<NetworkInterfaceKind, 6> allNetworkInterfaceKinds{
    NetworkInterfaceKind::wifi,   NetworkInterfaceKind::ethernet, NetworkInterfaceKind::cellular,
    NetworkInterfaceKind::tunnel, NetworkInterfaceKind::bridge,   NetworkInterfaceKind::other,
};

constexpr std::string_view toString(NetworkInterfaceKind kind) noexcept {
    switch (kind) {
        case NetworkInterfaceKind::wifi:
            return "wifi";
        case NetworkInterfaceKind::ethernet:
            return "ethernet";
        case NetworkInterfaceKind::cellular:
            return "cellular";
        case NetworkInterfaceKind::tunnel:
            return "tunnel";
        case NetworkInterfaceKind::bridge:
            return "bridge";
        case NetworkInterfaceKind::other:
            return "other";
    }
    return {};
}

/// The kind whose raw text equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<NetworkInterfaceKind> networkInterfaceKindFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allNetworkInterfaceKinds);
}

/// True for the kinds whose traffic makes up the machine's total: wifi, ethernet and cellular.
constexpr bool countsTowardTotal(NetworkInterfaceKind kind) noexcept {
    return kind == NetworkInterfaceKind::wifi || kind == NetworkInterfaceKind::ethernet ||
           kind == NetworkInterfaceKind::cellular;
}

/// One network interface.
struct NetworkInterfaceSample {
    std::string id;                          ///< the interface's kernel name; unique within a sample
    std::optional<std::string> displayName;  ///< absent for interfaces without one
    NetworkInterfaceKind kind = NetworkInterfaceKind::other;
    bool isPrimary = false;  ///< the system's primary IPv4 interface
    std::vector<std::string> ipv4Addresses;
    std::vector<std::string> ipv6Addresses;
    /// Throughput since the previous reading; absent on the first reading and when a counter
    /// went backwards.
    std::optional<TransferRates> rates;
    std::uint64_t totalIn = 0;  ///< cumulative bytes received, as the kernel counts them
    std::uint64_t totalOut = 0;

    friend bool operator==(const NetworkInterfaceSample&, const NetworkInterfaceSample&) = default;
};

/// One reading of the network module.
struct NetworkSample {
    Date timestamp{};
    /// The watched interfaces that have at least one address, in the reader's order.
    std::vector<NetworkInterfaceSample> interfaces;
    /// The sum of the rates of every watched interface whose kind counts toward the total.
    TransferRates total;
    /// True when every such interface contributed a rate. An incomplete total is not appended to
    /// the network history.
    bool isTotalComplete = true;
    /// True when the system has a primary IPv4 or IPv6 interface; absent when not determined.
    std::optional<bool> isConnected;

    /// The first interface whose isPrimary is set, or nullptr.
    const NetworkInterfaceSample* primary() const noexcept {
        for (const NetworkInterfaceSample& interface : interfaces) {
            if (interface.isPrimary) return &interface;
        }
        return nullptr;
    }

    friend bool operator==(const NetworkSample&, const NetworkSample&) = default;
};

}  // namespace varnel::sampling

template <>
struct std::hash<varnel::sampling::TransferRates> {
    std::size_t operator()(const varnel::sampling::TransferRates& r) const noexcept {
        return varnel::hashValues(r.inBytesPerSecond, r.outBytesPerSecond);
    }
};
