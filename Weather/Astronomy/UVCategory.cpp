/*
 * Gives a UV category's English title and, keyed by it, the title in the current language.
 */
#include "Weather/Astronomy/UVCategory.h"

#include "Foundation/WeatherTexts.h"

namespace varnel {

std::string_view englishTitle(UVCategory category) noexcept {
    constexpr std::array<std::string_view, 5> titles{"Low", "Moderate", "High", "Very high", "Extreme"};
    // Low is 0 and extreme 4, in title order.
    return titles[static_cast<std::size_t>(category)];
}

std::string title(UVCategory category) { return weatherText(englishTitle(category)); }

}  // namespace varnel
