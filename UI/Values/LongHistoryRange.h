#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The ranges drawn from the history kept on disk. Stored by raw value, which is also its id.
enum class LongHistoryRange : std::uint8_t { sevenDays, thirtyDays };

/// Every range, in display order.
inline constexpr std::array<LongHistoryRange, 2> allLongHistoryRanges{LongHistoryRange::sevenDays,
                                                                      LongHistoryRange::thirtyDays};

/// The raw value: the case name.
constexpr std::string_view toString(LongHistoryRange range) noexcept {
    return range == LongHistoryRange::sevenDays ? "sevenDays" : "thirtyDays";
}

/// The range whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<LongHistoryRange> longHistoryRangeFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allLongHistoryRanges);
}

/// "7 d" or "30 d", U+202F before the unit; fixed, not localised.
constexpr std::string_view title(LongHistoryRange range) noexcept {
    return range == LongHistoryRange::sevenDays ? "7\u202Fd" : "30\u202Fd";
}

/// 7 or 30.
constexpr std::int64_t days(LongHistoryRange range) noexcept {
    return range == LongHistoryRange::sevenDays ? 7 : 30;
}

/// The span in seconds: days × 86400.
constexpr std::int64_t window(LongHistoryRange range) noexcept { return days(range) * 86400; }

/// How many points the chart draws: 84 or 90.
constexpr std::int64_t slots(LongHistoryRange range) noexcept {
    return range == LongHistoryRange::sevenDays ? 84 : 90;
}

/// Seconds per point, window / slots: 7200 or 28800.
constexpr std::int64_t slotSeconds(LongHistoryRange range) noexcept { return window(range) / slots(range); }

}  // namespace varnel
