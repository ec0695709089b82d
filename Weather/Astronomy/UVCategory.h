#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

/// The categories of the UV index, lowest first.
enum class UVCategory : std::uint8_t { low, moderate, high, veryHigh, extreme };

inline constexpr std::array<UVCategory, 5> allUVCategories{
    UVCategory::low, UVCategory::moderate, UVCategory::high, UVCategory::veryHigh, UVCategory::extreme};

/// The English title, the key of the localised one: "Low", "Moderate", "High", "Very high", "Extreme".
std::string_view englishTitle(UVCategory category) noexcept;

/// The title in the current language, through the weather texts.
std::string title(UVCategory category);

}  // namespace varnel
