/*
 * Names a day's sky. Levels map through a five-entry table to conditions, and the title of that
 * condition is said. A changing sky puts the first half's title into a morning/afternoon format.
 */
#include "Weather/Texts/DaySky.h"

#include <algorithm>
#include <array>
#include "Foundation/WeatherTexts.h"

namespace varnel {

WeatherCondition skyCondition(int level) noexcept {
    constexpr std::array<WeatherCondition, 5> conditions{
        WeatherCondition::clear, WeatherCondition::mostlyClear, WeatherCondition::partlyCloudy,
        WeatherCondition::mostlyCloudy, WeatherCondition::cloudy};
    // The clamp keeps the index inside the table: level 7 reads as cloudy at index 4, and −1 as
    // clear at index 0.
    return conditions[static_cast<std::size_t>(std::clamp(level, 0, 4))];
}

std::string text(const DaySky& sky) {
    struct Wording {
        std::string operator()(const DaySky::Level& s) const { return title(skyCondition(s.level)); }
        // Only the first half's level is said. The afternoon is carried by the verb alone:
        // clearing here, clouding over below.
        std::string operator()(const DaySky::Clearing& s) const {
            return weatherFormat("%@ in the morning, clearing in the afternoon",
                                 {title(skyCondition(s.firstHalfLevel))});
        }
        std::string operator()(const DaySky::CloudingOver& s) const {
            return weatherFormat("%@ in the morning, clouding over in the afternoon",
                                 {title(skyCondition(s.firstHalfLevel))});
        }
        std::string operator()(const DaySky::Condition& s) const { return title(s.condition); }
    };
    return std::visit(Wording{}, sky.value);
}

}  // namespace varnel
