#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace varnel {

/// The unit of a history series, stored as one byte (its raw value) in the disk history.
enum class HistoryUnit : std::uint8_t {
    none = 0,
    fraction = 1,
    bytesPerSecond = 2,
    celsius = 3,
    rpm = 4,
    watts = 5,
    volts = 6,
    amperes = 7,
    hertz = 8,
    percent = 9,
    millimeters = 10,
    hectopascals = 11,
    metersPerSecond = 12,
};

/// Every unit, in raw-value order.
inline constexpr std::array<HistoryUnit, 13> allHistoryUnits{
    HistoryUnit::none,
    HistoryUnit::fraction,
    HistoryUnit::bytesPerSecond,
    HistoryUnit::celsius,
    HistoryUnit::rpm,
    HistoryUnit::watts,
    HistoryUnit::volts,
    HistoryUnit::amperes,
    HistoryUnit::hertz,
    HistoryUnit::percent,
    HistoryUnit::millimeters,
    HistoryUnit::hectopascals,
    HistoryUnit::metersPerSecond,
};

/// The stored byte of a unit.
constexpr std::uint8_t rawValue(HistoryUnit unit) noexcept { return static_cast<std::uint8_t>(unit); }

/// The unit whose stored byte is `raw`; nullopt for bytes above 12.
constexpr std::optional<HistoryUnit> historyUnitFromRawValue(std::uint8_t raw) noexcept {
    if (raw >= allHistoryUnits.size()) return std::nullopt;
    return allHistoryUnits[raw];
}

/// A closed range of plausible values of a unit.
struct HistoryValidRange {
    double lowerBound = 0;
    double upperBound = 0;

    /// lowerBound ≤ value ≤ upperBound; false for NaN.
    constexpr bool contains(double value) const noexcept {
        return lowerBound <= value && value <= upperBound;
    }

    friend constexpr bool operator==(const HistoryValidRange&, const HistoryValidRange&) = default;
};

/// The values that count as plausible for `unit`; the disk history drops read-back values
/// outside it. For `none`, every finite value.
constexpr HistoryValidRange validRange(HistoryUnit unit) noexcept {
    constexpr double largest = std::numeric_limits<double>::max();
    switch (unit) {
        case HistoryUnit::none:
            return {-largest, largest};
        case HistoryUnit::fraction:
            return {-0.001, 1.001};
        case HistoryUnit::bytesPerSecond:
            return {0, 1e12};
        case HistoryUnit::celsius:
            return {-100, 200};
        case HistoryUnit::rpm:
            return {0, 20000};
        case HistoryUnit::watts:
            return {-1000, 1000};
        case HistoryUnit::volts:
            return {-100, 100};
        case HistoryUnit::amperes:
            return {-100, 100};
        case HistoryUnit::hertz:
            return {0, 2e10};
        case HistoryUnit::percent:
            return {0, 100};
        case HistoryUnit::millimeters:
            return {0, 1000};
        case HistoryUnit::hectopascals:
            return {300, 1200};
        case HistoryUnit::metersPerSecond:
            return {0, 150};
    }
    return {-largest, largest};
}

}  // namespace varnel

template <>
struct std::hash<varnel::HistoryUnit> {
    std::size_t operator()(varnel::HistoryUnit unit) const noexcept { return varnel::rawValue(unit); }
};
