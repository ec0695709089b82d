#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Foundation/Clock.h"
#include "Foundation/Hash.h"
#include "Foundation/RawText.h"

namespace varnel::sampling {

/// The kernel's memory pressure level.
enum class MemoryPressure : std::uint8_t { normal, warning, critical };

inline constexpr std::array<MemoryPressure, 3> allMemoryPressures{
    MemoryPressure::normal, MemoryPressure::warning, MemoryPressure::critical};

constexpr std::string_view toString(MemoryPressure pressure) noexcept {
    switch (pressure) {
        case MemoryPressure::normal:
            return "normal";
        case MemoryPressure::warning:
            return "warning";
        case MemoryPressure::critical:
            return "critical";
    }
    return {};
}

/// The level whose raw text equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<MemoryPressure> memoryPressureFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allMemoryPressures);
}

/// One reading of the memory module. Byte counts unless said otherwise.
struct MemorySample {
    Date timestamp{};
    std::uint64_t physical = 0;    ///< installed physical memory
    std::uint64_t app = 0;         ///< anonymous memory that is not purgeable
    std::uint64_t wired = 0;       ///< wired (unevictable) memory
    std::uint64_t compressed = 0;  ///< memory occupied by the compressor
    /// The system compresses memory at all; where it has no compressor, `compressed` is 0 and is
    /// no figure to show.
    bool hasCompressor = true;
    std::uint64_t cachedFiles = 0;  ///< file-backed and purgeable memory the system can take back
    std::uint64_t free = 0;
    std::optional<std::uint64_t> swapUsed;   ///< absent when unreadable
    std::optional<std::uint64_t> swapTotal;  ///< absent together with swapUsed
    std::optional<MemoryPressure> pressure;
    /// 1 − the fraction of memory the kernel counts as available; absent when unreadable.
    std::optional<double> pressureFraction;
    std::uint64_t pageIns = 0;  ///< pages read in since boot (cumulative count, not bytes)
    std::uint64_t pageOuts = 0;
    std::uint64_t swapIns = 0;
    std::uint64_t swapOuts = 0;

    /// app + wired + compressed (wrapping like any unsigned sum; the parts never come near 2⁶⁴).
    std::uint64_t used() const noexcept { return app + wired + compressed; }
    /// used ÷ physical, at most 1; 0 when physical is 0.
    double usedFraction() const noexcept {
        if (physical == 0) return 0;
        const double fraction = static_cast<double>(used()) / static_cast<double>(physical);
        return fraction > 1 ? 1 : fraction;
    }

    friend bool operator==(const MemorySample&, const MemorySample&) = default;
};

/// The value of the memory history; made only from a sample whose pressureFraction is present.
struct MemoryHistoryValue {
    double usedFraction = 0;
    double pressureFraction = 0;

    friend bool operator==(const MemoryHistoryValue&, const MemoryHistoryValue&) = default;
};

}  // namespace varnel::sampling

template <>
struct std::hash<varnel::sampling::MemoryHistoryValue> {
    std::size_t operator()(const varnel::sampling::MemoryHistoryValue& v) const noexcept {
        return varnel::hashValues(v.usedFraction, v.pressureFraction);
    }
};
