#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include "Foundation/RawText.h"
#include "UI/Values/ChartScale.h"
#include "UI/Values/PaletteColor.h"
#include "Weather/ForecastStep.h"
#include "Weather/WeatherUnits.h"

namespace varnel {

/// The eight measures a day graph can show. Stored and identified by its case name.
enum class DayMetric : std::uint8_t {
    temperature,
    precipitationProbability,
    precipitationAmount,
    windSpeed,
    windGust,
    humidity,
    cloudCover,
    uvIndex,
};

/// Every measure, in the order above (the order of the measure menu).
inline constexpr std::array<DayMetric, 8> allDayMetrics{DayMetric::temperature,
                                                        DayMetric::precipitationProbability,
                                                        DayMetric::precipitationAmount,
                                                        DayMetric::windSpeed,
                                                        DayMetric::windGust,
                                                        DayMetric::humidity,
                                                        DayMetric::cloudCover,
                                                        DayMetric::uvIndex};

/// The raw value: the case name.
constexpr std::string_view toString(DayMetric metric) noexcept {
    constexpr std::array<std::string_view, allDayMetrics.size()> names{"temperature",
                                                                       "precipitationProbability",
                                                                       "precipitationAmount",
                                                                       "windSpeed",
                                                                       "windGust",
                                                                       "humidity",
                                                                       "cloudCover",
                                                                       "uvIndex"};
    return names[static_cast<std::size_t>(metric)];
}

/// The measure whose raw value equals `text` exactly, or none.
constexpr std::optional<DayMetric> dayMetricFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allDayMetrics);
}

/// What the day graph shows of each measure: its title, the value a forecast step gives, the value
/// range of a graph, the text of one value and the chart colour. Pure functions; the titles and texts
/// follow the current language and locale.
namespace DayMetrics {

/// "Temperature", "Chance of precipitation", "Precipitation", "Wind speed", "Gusts", "Humidity",
/// "Cloud cover", "UV index", localised.
std::string title(DayMetric metric);

/// The step's value in the measure's base unit (°C, fraction, mm/h, m/s, index): the temperature
/// (else the step's highest), the precipitation over the step divided by its hours, or the field of
/// the same name. None when absent.
std::optional<double> value(DayMetric metric, const ForecastStep& step) noexcept;

/// The graph's value range in base units, from the finite `values` (lowest and highest 0 without any):
/// temperatures in steps of 5 display degrees spanning a multiple of 10 (at least 10); fractions
/// 0…1; precipitation 0…niceTop(max(highest, 1)) mm/h; wind 0…niceTop(max(minimum, highest × 1.15))
/// in the display unit, back in m/s; UV 0…niceTop(max(highest, 6)).
ChartScale::Fixed scale(DayMetric metric, std::span<const double> values, const WeatherUnits& units);

/// One value's text: "14°" (whole display degrees), "0.9 mm/h" (one decimal unless it rounds to a
/// whole number), the speed in the display unit, the UV index as a whole number, "40 %"; "—" when it
/// cannot be written.
std::string text(DayMetric metric, std::optional<double> value, const WeatherUnits& units);

/// The chart colour: coral, cobalt, cobalt, lagoon, lagoon, cobalt, slate, amber.
PaletteColor tint(DayMetric metric) noexcept;

/// The title of a graph card: "UV (clear sky)" for the UV index of a service that gives it for a
/// clear sky, else the measure's title.
std::string cardTitle(DayMetric metric, bool uvIsClearSky);

}  // namespace DayMetrics

}  // namespace varnel
