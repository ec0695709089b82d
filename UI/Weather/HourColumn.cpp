/*
 * Builds the hourly strip's columns from the report's hours from `now` on, limits how many a still
 * picture shows and decides on the precipitation row. `isShown` is the threshold for both
 * `showsPrecipitation` and `precipitationText`, so the row appears exactly when some column would
 * get a text.
 */
#include "UI/Weather/HourColumn.h"

#include <algorithm>
#include "UI/Values/VNFormat.h"
#include "UI/Weather/WeatherFormat.h"
#include "Weather/WeatherReportQueries.h"

namespace varnel {

namespace {

// The least probability worth showing.
constexpr double shownProbability = 0.2;

// An unknown probability is never shown; the threshold is inclusive, so exactly 0.2 shows.
bool isShown(std::optional<double> probability) { return probability && *probability >= shownProbability; }

}  // namespace

std::vector<HourColumn> HourColumn::of(const WeatherReport& report, std::string_view timeZoneID, Date now,
                                       std::string_view locale) {
    const std::span<const HourlyForecast> hours = hoursFrom(report, now);
    std::vector<HourColumn> columns;
    columns.reserve(hours.size());
    for (const HourlyForecast& hour : hours) {
        // `columns.empty()` is true only for the first column pushed, so only that one is marked
        // current.
        columns.push_back({hour.time, WeatherFormat::stripTime(hour.time, timeZoneID, locale), hour.condition,
                           hour.isDaylight, hour.temperature, hour.precipitationProbability,
                           columns.empty()});
    }
    return columns;
}

std::span<const HourColumn> HourColumn::shown(std::span<const HourColumn> columns, bool staticRendering) {
    // A still picture takes at most `staticLimit`; a shorter list is returned whole.
    return staticRendering ? columns.first(std::min(columns.size(), staticLimit)) : columns;
}

bool HourColumn::showsPrecipitation(std::span<const HourColumn> columns) {
    return std::ranges::any_of(
        columns, [](const HourColumn& column) { return isShown(column.precipitationProbability); });
}

std::optional<std::string> precipitationText(std::optional<double> probability) {
    if (!isShown(probability)) return std::nullopt;
    return VNFormat::text(VNFormat::figurePercent(*probability));
}

}  // namespace varnel
