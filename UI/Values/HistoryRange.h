#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The in-memory history ranges the dropdown charts offer. Stored by raw value (also the values of
/// the dropdown-range launch option); the raw value is also its id.
enum class HistoryRange : std::uint8_t { live, hour, day };

/// Every range, in display order.
inline constexpr std::array<HistoryRange, 3> allHistoryRanges{HistoryRange::live, HistoryRange::hour,
                                                              HistoryRange::day};

/// The raw value: the case name.
constexpr std::string_view toString(HistoryRange range) noexcept {
    constexpr std::array<std::string_view, allHistoryRanges.size()> names{"live", "hour", "day"};
    return names[static_cast<std::size_t>(range)];
}

/// The range whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<HistoryRange> historyRangeFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allHistoryRanges);
}

/// The span the range covers, in seconds: the given live window for `live` (the view models pass
/// their current one), 3600 for `hour`, 86400 for `day`.
constexpr double window(HistoryRange range, double liveWindowSeconds) noexcept {
    switch (range) {
        case HistoryRange::live:
            return liveWindowSeconds;
        case HistoryRange::hour:
            return 3600;
        case HistoryRange::day:
            return 86400;
    }
    return liveWindowSeconds;
}

/// How many points a history of the range holds: 60, 60 and 96.
constexpr std::size_t capacity(HistoryRange range) noexcept { return range == HistoryRange::day ? 96 : 60; }

/// The range's title: the live window as a short duration ("2 min" for 120 s, in the formatting's
/// locale), and the fixed "1 h" and "24 h" (U+202F before the unit, not localised).
std::string title(HistoryRange range, double liveWindowSeconds);

}  // namespace varnel
