#pragma once

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include "Foundation/Clock.h"
#include "Foundation/DecodingError.h"
#include "Weather/WeatherCondition.h"

namespace varnel {

/// The forecast for one local calendar day, in the model's fixed units. A plain value; equality
/// compares every field. Made with the first twelve fields: `coveredFrom`, `pastHigh` and `pastLow`
/// start absent and are set only by the whole-day merge of a new report with the previous one.
struct DailyForecast {
    /// Start of the day (local midnight, or the day's first instant) in the place's time zone.
    Date date{};
    /// The day's representative condition.
    WeatherCondition condition = WeatherCondition::unknown;
    /// Highest temperature, °C.
    double high = 0;
    /// Lowest temperature, °C.
    double low = 0;
    /// The day's highest precipitation probability, fraction 0 to 1.
    std::optional<double> precipitationProbability{};
    /// The day's total precipitation, mm.
    std::optional<double> precipitationAmount{};
    /// The day's highest mean wind speed, m/s.
    std::optional<double> windSpeedMax{};
    /// The day's highest gust, m/s.
    std::optional<double> windGustMax{};
    /// The day's prevailing wind direction, degrees; absent when there is none.
    std::optional<double> windDirection{};
    /// The day's highest UV index.
    std::optional<double> uvIndexMax{};
    /// The day summarised in words.
    std::string summary{};
    /// Whether `summary` was generated from the forecast (the only source of summaries).
    bool summaryIsGenerated = false;
    /// The earliest moment the forecasts seen for this day cover, when that is more than an hour
    /// after the day's start.
    std::optional<Date> coveredFrom{};
    /// Highest temperature already seen earlier this day, °C.
    std::optional<double> pastHigh{};
    /// Lowest temperature already seen earlier this day, °C.
    std::optional<double> pastLow{};

    friend bool operator==(const DailyForecast&, const DailyForecast&) = default;
};

/// Hands the stored fields of `day` in order to `out`: a writer of Foundation/JSONFieldWriters.h
/// (with a const record) or a StrictJSONReader (with one to fill).
template <class Self, class Visitor>
requires std::same_as<std::remove_const_t<Self>, DailyForecast>
void describe(Self& day, Visitor& out) {
    out.date("date", day.date);
    out.enumeration("condition", day.condition, allWeatherConditions);
    out.number("high", day.high);
    out.number("low", day.low);
    out.number("precipitationProbability", day.precipitationProbability);
    out.number("precipitationAmount", day.precipitationAmount);
    out.number("windSpeedMax", day.windSpeedMax);
    out.number("windGustMax", day.windGustMax);
    out.number("windDirection", day.windDirection);
    out.number("uvIndexMax", day.uvIndexMax);
    out.text("summary", day.summary);
    out.boolean("summaryIsGenerated", day.summaryIsGenerated);
    out.date("coveredFrom", day.coveredFrom);
    out.number("pastHigh", day.pastHigh);
    out.number("pastLow", day.pastLow);
}

/// The stored form: keys in field order, optional values only when present.
nlohmann::ordered_json toJSON(const DailyForecast& day);

/// Reads the stored form strictly: "date", "condition", "high", "low", "summary" and
/// "summaryIsGenerated" must be present. `path` prefixes a failure's key.
std::expected<DailyForecast, DecodingError> dailyForecastFromJSON(const nlohmann::ordered_json& value,
                                                                  const std::string& path = {});

}  // namespace varnel
