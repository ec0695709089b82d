#include "Weather/Texts/DailySummary.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace varnel::DailySummary {

int rank(WeatherCondition condition) noexcept {
    // In the declaration order of WeatherCondition.
    constexpr std::array<int, 20> ranks{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 9, 11, 10, 8, 10, 11, 9, 13, 12, 0};
    return ranks[static_cast<std::size_t>(condition)];
}

bool isPrecipitating(WeatherCondition condition) noexcept {
    return condition >= WeatherCondition::drizzle && condition <= WeatherCondition::hail;
}

int middleHour(const ForecastStep& step, DayCalendar& calendar) {
    // A step's length is 1 to 24 hours once validated; any int is kept from overflowing the
    // nanosecond instant.
    const std::int64_t hours = std::clamp(step.hours, -1'000'000, 1'000'000);
    return calendar.hour(step.start + std::chrono::seconds(hours * 1800));
}

}  // namespace varnel::DailySummary
