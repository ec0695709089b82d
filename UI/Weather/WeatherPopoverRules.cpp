/*
 * Decides what the weather dropdown shows for one place. A report's age in seconds decides both
 * usability (below usableAge) and the forecast-hour note (from hourAge). The card list follows
 * from usability and from whether hours and days exist. The current-conditions card gets two
 * columns of labelled lines built from whichever measurements are present, formatted through
 * WeatherFormat and VNFormat.
 */
#include "UI/Weather/WeatherPopoverRules.h"

#include <algorithm>
#include <cmath>
#include "Foundation/WeatherTexts.h"
#include "UI/Values/VNFormat.h"
#include "UI/Weather/WeatherFormat.h"
#include "Weather/WeatherNumber.h"

namespace varnel::WeatherPopoverRules {

namespace {

// Below this speed (m/s) the wind has no direction worth an arrow.
constexpr double arrowSpeed = 0.5;

}  // namespace

// A fetch stamp after `now` gives a negative age, which passes isUsable's test and fails
// showsHourNote's.
double age(const WeatherReport& report, Date now) {
    return std::chrono::duration<double>(now - report.fetchedAt).count();
}

bool isUsable(const WeatherState* state, Date now) {
    return state != nullptr && state->report && age(*state->report, now) < usableAge;
}

// For example, (true, false, true) gives current then days. Without usability the list is empty
// whatever the other flags say.
std::vector<std::string> presentCards(bool usable, bool hasHours, bool hasDays) {
    std::vector<std::string> ids;
    if (!usable) return ids;
    ids.emplace_back(CardID::current);
    if (hasHours) ids.emplace_back(CardID::hours);
    if (hasDays) ids.emplace_back(CardID::days);
    return ids;
}

std::vector<HeaderLine> firstColumnLines(const CurrentConditions* current, const WeatherUnits& units) {
    std::vector<HeaderLine> lines;
    if (current == nullptr) return lines;
    if (current->windSpeed) {
        std::optional<double> arrow;
        // The arrow is turned 180° from the reported direction so it points where the wind goes;
        // 225 becomes 405, which is not reduced below 360.
        if (*current->windSpeed >= arrowSpeed && current->windDirection)
            arrow = *current->windDirection + 180;
        lines.push_back({weatherText("Wind"),
                         WeatherFormat::wind(current->windSpeed, current->windDirection, units), arrow});
    }
    if (current->dewPoint)
        lines.push_back(
            {weatherText("Dew point"), WeatherFormat::temperature(current->dewPoint, units, 1), {}});
    if (current->pressure)
        lines.push_back({weatherKeyedText("weather.pressure", "Pressure"),
                         VNFormat::pressure(*current->pressure, units.pressure),
                         {}});
    return lines;
}

std::vector<HeaderLine> secondColumnLines(const CurrentConditions* current, const WeatherUnits& units,
                                          bool uvIsClearSky) {
    std::vector<HeaderLine> lines;
    if (current == nullptr) return lines;
    if (current->apparentTemperature)
        lines.push_back({weatherText("Feels like"),
                         WeatherFormat::temperature(current->apparentTemperature, units, 1),
                         {}});
    // The line appears only when WeatherNumber::integer yields a whole number, which also covers a
    // missing index.
    if (const std::optional<std::int64_t> uv = WeatherNumber::integer(current->uvIndex))
        lines.push_back({uvIsClearSky ? weatherText("UV (clear sky)") : weatherText("UV index"),
                         std::to_string(*uv),
                         {}});
    if (current->humidity)
        lines.push_back(
            {weatherText("Humidity"), VNFormat::text(VNFormat::figurePercent(*current->humidity)), {}});
    if (current->visibility)
        lines.push_back(
            {weatherText("Visibility"), VNFormat::distance(*current->visibility, units.distance), {}});
    return lines;
}

// The +1 is the place picker's row above the first column. For example, 3 and 2 lines give 4 rows,
// and 2 and 5 lines give 5.
std::size_t gridRowCount(std::size_t firstColumnLines, std::size_t secondColumnLines) {
    return std::max(firstColumnLines + 1, secondColumnLines);
}

std::string heroTemperature(const CurrentConditions* current, const WeatherUnits& units) {
    if (current == nullptr) return std::string(VNFormat::missing);
    return WeatherFormat::temperature(current->temperature, units, 1);
}

// Ages of 10800 up to 86400 seconds show the note. A report 2 hours old does not, and one a day
// old is no longer usable.
bool showsHourNote(const WeatherReport& report, bool hasCurrent, Date now) {
    const double seconds = age(report, now);
    return hasCurrent && seconds >= hourAge && seconds < usableAge;
}

}  // namespace varnel::WeatherPopoverRules
