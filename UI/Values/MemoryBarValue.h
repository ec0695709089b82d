#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The figure of the memory module's status item: memory pressure or memory usage.
/// Stored by raw value.
enum class MemoryBarValue : std::uint8_t { pressure, usage };

/// Both figures, in declaration order.
inline constexpr std::array<MemoryBarValue, 2> allMemoryBarValues{MemoryBarValue::pressure,
                                                                  MemoryBarValue::usage};

/// The raw value of a figure: its case name. Also its `id`.
constexpr std::string_view toString(MemoryBarValue value) noexcept {
    return value == MemoryBarValue::pressure ? "pressure" : "usage";
}

/// The figure whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<MemoryBarValue> memoryBarValueFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allMemoryBarValues);
}

/// The localised name of the figure. The pressure title is the one memory-pressure label the
/// memory dropdown shares; it is looked up once per process. The usage title is looked up at each
/// call.
std::string title(MemoryBarValue value);

}  // namespace varnel
