#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::DailySummary {

/// The four parts of a local day, ordered by raw value (0 to 3): night is hours 0 to 5, morning 6
/// to 11, afternoon 12 to 17, evening 18 to 23.
enum class Part : std::uint8_t { night, morning, afternoon, evening };

inline constexpr std::array<Part, 4> allParts{Part::night, Part::morning, Part::afternoon, Part::evening};

constexpr int rawValue(Part part) noexcept { return static_cast<int>(part); }

/// The part whose raw value is `value`; none outside 0 to 3.
constexpr std::optional<Part> partFromRawValue(int value) noexcept {
    if (value < 0 || value > 3) return std::nullopt;
    return static_cast<Part>(value);
}

/// The part of a local hour; an hour below 0 counts as night, one above 23 as evening.
constexpr Part partOfHour(int hour) noexcept {
    if (hour <= 5) return Part::night;
    if (hour <= 11) return Part::morning;
    if (hour <= 17) return Part::afternoon;
    return Part::evening;
}

/// "overnight", "in the morning", "in the afternoon", "in the evening": the English text, the key
/// of the localised one.
std::string_view englishWhen(Part part) noexcept;

/// The localised phrase of when in the day, through the weather texts.
std::string when(Part part);

}  // namespace varnel::DailySummary
