#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace varnel {

/// How long the disk history keeps its files. The raw value is the number of days and is the
/// stored form.
enum class DiskHistoryRetention : std::int64_t { sevenDays = 7, thirtyDays = 30 };

inline constexpr std::array<DiskHistoryRetention, 2> allDiskHistoryRetentions{
    DiskHistoryRetention::sevenDays,
    DiskHistoryRetention::thirtyDays,
};

inline constexpr DiskHistoryRetention defaultDiskHistoryRetention = DiskHistoryRetention::thirtyDays;

/// The number of days kept: the raw value.
constexpr std::int64_t days(DiskHistoryRetention retention) noexcept {
    return static_cast<std::int64_t>(retention);
}

/// The retention whose raw value is `raw` (7 or 30), or nullopt.
constexpr std::optional<DiskHistoryRetention> diskHistoryRetentionFromRawValue(std::int64_t raw) noexcept {
    for (DiskHistoryRetention retention : allDiskHistoryRetentions) {
        if (days(retention) == raw) return retention;
    }
    return std::nullopt;
}

}  // namespace varnel
