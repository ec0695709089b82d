#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Clock.h"
#include "Weather/WeatherCondition.h"
#include "Weather/WeatherReport.h"

namespace varnel {

/// One hour of the hourly strip, identified by its `time`.
struct HourColumn {
    /// The hour's start.
    Date time{};
    /// The hour as shown ("14", "2 PM").
    std::string label;
    WeatherCondition condition = WeatherCondition::unknown;
    bool isDaylight = false;
    /// °C.
    std::optional<double> temperature;
    /// A fraction from 0 to 1.
    std::optional<double> precipitationProbability;
    /// The column of the current hour, drawn in the primary colour.
    bool isCurrent = false;

    friend bool operator==(const HourColumn&, const HourColumn&) = default;

    /// The columns of the report's hours from the first one not ended at `now` to the last, labelled
    /// in the place's zone and `locale`; the first is the current one.
    static std::vector<HourColumn> of(const WeatherReport& report, std::string_view timeZoneID, Date now,
                                      std::string_view locale);

    /// The columns a still picture shows: at most this many.
    static constexpr std::size_t staticLimit = 6;
    /// The columns shown: all, or the first `staticLimit` when rendering a still picture.
    static std::span<const HourColumn> shown(std::span<const HourColumn> columns, bool staticRendering);

    /// Whether a strip of `columns` has the precipitation row: one of them has a probability of at
    /// least 0.2.
    static bool showsPrecipitation(std::span<const HourColumn> columns);
};

/// A probability as the whole percentage shown beside a forecast, from 0.2 on; none below it or
/// when unknown.
std::optional<std::string> precipitationText(std::optional<double> probability);

}  // namespace varnel
