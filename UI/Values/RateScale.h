#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"
#include "UI/Values/NetworkUnit.h"

namespace varnel {

/// The unit scale of network rate texts: chosen per value, or fixed at kilo or mega.
/// Stored by raw value.
enum class RateScale : std::uint8_t { automatic, kilo, mega };

/// Every scale, in declaration order.
inline constexpr std::array<RateScale, 3> allRateScales{RateScale::automatic, RateScale::kilo,
                                                        RateScale::mega};

/// The raw value of a scale: its case name. Also its `id`.
constexpr std::string_view toString(RateScale scale) noexcept {
    constexpr std::array<std::string_view, allRateScales.size()> names{"automatic", "kilo", "mega"};
    return names[static_cast<std::size_t>(scale)];
}

/// The scale whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<RateScale> rateScaleFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allRateScales);
}

/// The name of the scale for rates shown in `unit`: the localised "Automatic", or the fixed unit
/// texts "KB/s", "MB/s" (bytes) and "kbit/s", "Mbit/s" (bits).
std::string title(RateScale scale, NetworkUnit unit);

}  // namespace varnel
