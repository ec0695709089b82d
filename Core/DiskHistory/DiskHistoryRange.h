#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The span of time that a long-range chart shows. The raw text is the stored form.
enum class DiskHistoryRange : std::uint8_t { sevenDays, thirtyDays };

inline constexpr std::array<DiskHistoryRange, 2> allDiskHistoryRanges{
    DiskHistoryRange::sevenDays,
    DiskHistoryRange::thirtyDays,
};

constexpr std::string_view toString(DiskHistoryRange range) noexcept {
    switch (range) {
        case DiskHistoryRange::sevenDays:
            return "sevenDays";
        case DiskHistoryRange::thirtyDays:
            return "thirtyDays";
    }
    return {};
}

/// The range whose raw text equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<DiskHistoryRange> diskHistoryRangeFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allDiskHistoryRanges);
}

/// The length of one chart slot in hours.
constexpr std::int64_t slotHours(DiskHistoryRange range) noexcept {
    return range == DiskHistoryRange::sevenDays ? 2 : 8;
}

/// The number of chart slots: the range's hours ÷ slotHours (7 × 24 ÷ 2, 30 × 24 ÷ 8).
constexpr std::int64_t slotCount(DiskHistoryRange range) noexcept {
    return range == DiskHistoryRange::sevenDays ? 84 : 90;
}

}  // namespace varnel

template <>
struct std::hash<varnel::DiskHistoryRange> {
    std::size_t operator()(varnel::DiskHistoryRange range) const noexcept {
        return static_cast<std::size_t>(range);
    }
};
