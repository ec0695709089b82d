#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The unit in which every network rate of the interface is shown: bytes or bits per second.
/// Stored by raw value in the preferences.
enum class NetworkUnit : std::uint8_t { bytes, bits };

/// Both units, in declaration order.
inline constexpr std::array<NetworkUnit, 2> allNetworkUnits{NetworkUnit::bytes, NetworkUnit::bits};

/// The raw value of a unit: its case name. Also its `id`.
constexpr std::string_view toString(NetworkUnit unit) noexcept {
    return unit == NetworkUnit::bytes ? "bytes" : "bits";
}

/// The unit whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<NetworkUnit> networkUnitFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allNetworkUnits);
}

/// The localised name of the unit in the settings: "Bytes (MB/s)" or "Bits (Mbit/s)".
std::string title(NetworkUnit unit);

}  // namespace varnel
