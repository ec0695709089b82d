#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"

namespace varnel {

/// The unit of the sensors' temperatures. Stored as its raw value, the case name.
enum class TemperatureUnit : std::uint8_t { celsius, fahrenheit };

inline constexpr std::array<TemperatureUnit, 2> allTemperatureUnits{TemperatureUnit::celsius,
                                                                    TemperatureUnit::fahrenheit};

constexpr std::string_view toString(TemperatureUnit unit) noexcept {
    return unit == TemperatureUnit::celsius ? "celsius" : "fahrenheit";
}

/// The case whose raw value is `text` exactly; none for any other text (a decoding error for the
/// caller to handle).
constexpr std::optional<TemperatureUnit> temperatureUnitFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allTemperatureUnits);
}

/// The unit's localised display title: "Celsius (°C)" or "Fahrenheit (°F)" in English, which is
/// also its catalog key.
std::string title(TemperatureUnit unit);

/// True exactly for the region codes "US", "LR", "MM", "PR", "KY", "BS", "BZ" and "PW"
/// (case-sensitive); false for none.
bool isFahrenheitRegion(std::optional<std::string_view> region) noexcept;

/// Fahrenheit when the current locale's region (LocaleSource) is a Fahrenheit region, else
/// Celsius, also when the locale has no region.
TemperatureUnit temperatureUnitForCurrentRegion();

}  // namespace varnel
