#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The kind of a network interface. Stored by raw value.
enum class InterfaceKind : std::uint8_t { wifi, ethernet, thunderbolt, vpn, other };

inline constexpr std::array<InterfaceKind, 5> allInterfaceKinds{InterfaceKind::wifi, InterfaceKind::ethernet,
                                                                InterfaceKind::thunderbolt,
                                                                InterfaceKind::vpn, InterfaceKind::other};

/// The raw value: the case name.
constexpr std::string_view toString(InterfaceKind kind) noexcept {
    constexpr std::array<std::string_view, allInterfaceKinds.size()> names{"wifi", "ethernet", "thunderbolt",
                                                                           "vpn", "other"};
    return names[static_cast<std::size_t>(kind)];
}

/// The kind whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<InterfaceKind> interfaceKindFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allInterfaceKinds);
}

/// The name of the symbol that stands for the kind: "wifi", "cable.connector",
/// "bolt.horizontal", "lock.shield" or "network".
constexpr std::string_view symbolName(InterfaceKind kind) noexcept {
    constexpr std::array<std::string_view, allInterfaceKinds.size()> names{
        "wifi", "cable.connector", "bolt.horizontal", "lock.shield", "network"};
    return names[static_cast<std::size_t>(kind)];
}

}  // namespace varnel
