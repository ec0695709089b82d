#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// How steadily the status items redraw: `stable` (shown as "Steady") smooths figures and paces
/// value-only redraws; `exact` shows figures as sampled. Stored by raw value in the preferences.
enum class BarPrecision : std::uint8_t { stable, exact };

/// Both precisions, in declaration order.
inline constexpr std::array<BarPrecision, 2> allBarPrecisions{BarPrecision::stable, BarPrecision::exact};

/// The raw value of a precision: its case name ("stable", never the title "Steady"). Also its `id`.
constexpr std::string_view toString(BarPrecision precision) noexcept {
    return precision == BarPrecision::stable ? "stable" : "exact";
}

/// The precision whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<BarPrecision> barPrecisionFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allBarPrecisions);
}

/// The localised name: "Steady" or "Exact".
std::string title(BarPrecision precision);

}  // namespace varnel
