/*
 * Gives each condition its English title and looks up the localised title using that English title
 * as the key.
 */
#include "Weather/WeatherCondition.h"

#include "Foundation/WeatherTexts.h"

namespace varnel {

std::string_view englishTitle(WeatherCondition condition) noexcept {
    // Indexed by the enum's numeric value, so this order must follow WeatherCondition's
    // declaration order entry for entry.
    constexpr std::array<std::string_view, 20> titles{
        "Clear",      "Mostly clear",  "Partly cloudy", "Mostly cloudy", "Overcast",
        "Fog",        "Drizzle",       "Light rain",    "Rain",          "Heavy rain",
        "Showers",    "Freezing rain", "Sleet",         "Light snow",    "Snow",
        "Heavy snow", "Snow showers",  "Thunderstorm",  "Hail",          "No data"};
    return titles[static_cast<std::size_t>(condition)];
}

std::string title(WeatherCondition condition) { return weatherText(englishTitle(condition)); }

}  // namespace varnel
