#include "Weather/Texts/DailySummaryWindLevel.h"

#include <string_view>
#include "Foundation/WeatherTexts.h"

namespace varnel::DailySummary {

std::string title(WindLevel level) {
    // Calm and light read the same in English but are translated apart.
    if (level == WindLevel::calm) return weatherKeyedText("wind.weak", "Light wind");
    constexpr std::array<std::string_view, 5> titles{"", "Light wind", "Moderate wind", "Strong wind",
                                                     "Very strong wind"};
    return weatherText(titles[static_cast<std::size_t>(level)]);
}

}  // namespace varnel::DailySummary
