#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Clock.h"
#include "Weather/CurrentConditions.h"
#include "Weather/Store/WeatherState.h"
#include "Weather/WeatherUnits.h"

namespace varnel {

/// What the weather dropdown shows of one place's state: whether its forecast is usable, which cards
/// stand, and the lines of the current-conditions card. Pure functions; texts in the current language.
namespace WeatherPopoverRules {

/// The ids of the dropdown's cards, stored in the weather module's card order.
namespace CardID {
inline constexpr std::string_view current = "weather.current";
inline constexpr std::string_view hours = "weather.hours";
inline constexpr std::string_view days = "weather.days";
/// The default order of the cards.
inline constexpr std::array<std::string_view, 3> all{current, hours, days};
}  // namespace CardID

/// A report is shown below this age (seconds); from it on the placeholder stands in its place.
inline constexpr double usableAge = 86400;
/// From this age (seconds) the header's values come from the forecast hour.
inline constexpr double hourAge = 10800;

/// The report's age at `now` in seconds (negative for a report stamped in the future).
double age(const WeatherReport& report, Date now);

/// Whether the place has a report younger than a day at `now` (a future stamp counts as young).
bool isUsable(const WeatherState* state, Date now);

/// The ids of the cards present, in their default order: none without a usable forecast (the
/// placeholder, which has no id, stands alone); the current conditions always with one, the hours
/// and days only when they have any.
std::vector<std::string> presentCards(bool usable, bool hasHours, bool hasDays);

/// One labelled figure of the current-conditions card; the label is also the line's identity.
struct HeaderLine {
    std::string label;
    std::string value;
    /// Degrees clockwise from north the arrow after the value is turned by; none: no arrow.
    std::optional<double> arrow;

    friend bool operator==(const HeaderLine&, const HeaderLine&) = default;
};

/// Wind (with the arrow from 0.5 m/s when the direction is known, pointing where the wind goes),
/// dew point and pressure, each only when known; none without current conditions.
std::vector<HeaderLine> firstColumnLines(const CurrentConditions* current, const WeatherUnits& units);

/// Feels like, the UV index ("UV (clear sky)" for a clear-sky index) as a rounded whole number,
/// humidity and visibility, each only when known; none without current conditions.
std::vector<HeaderLine> secondColumnLines(const CurrentConditions* current, const WeatherUnits& units,
                                          bool uvIsClearSky);

/// The grid's rows: the place picker over the first column's lines, beside the second column's.
std::size_t gridRowCount(std::size_t firstColumnLines, std::size_t secondColumnLines);

/// The large temperature: 1 decimal, "—" without current conditions.
std::string heroTemperature(const CurrentConditions* current, const WeatherUnits& units);

/// Whether the header says its values are the forecast hour's: current conditions known and the
/// report between 3 and 24 hours old.
bool showsHourNote(const WeatherReport& report, bool hasCurrent, Date now);

}  // namespace WeatherPopoverRules

}  // namespace varnel
