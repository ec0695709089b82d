/*
 * Stores and reads forecast steps as JSON through the field list of describe, and turns a step
 * into the one-hour forecast that starts at its start.
 */
#include "Weather/ForecastStep.h"

#include "Foundation/JSONFieldWriters.h"
#include "Foundation/StrictJSONReader.h"

namespace varnel {

nlohmann::ordered_json toJSON(const ForecastStep& step) { return JSONValueWriter::valueOf(step); }

std::expected<ForecastStep, DecodingError> forecastStepFromJSON(const nlohmann::ordered_json& value,
                                                                const std::string& path) {
    return StrictJSONReader::read<ForecastStep>(value, path);
}

// The caller's temperature replaces the step's own; hours, temperatureMax and temperatureMin are
// not carried over, while the condition and the eight other optional values are copied as they
// are.
HourlyForecast ForecastStep::hour(double hourTemperature, bool isDaylight) const {
    HourlyForecast result;
    result.time = start;
    result.condition = condition;
    result.isDaylight = isDaylight;
    result.temperature = hourTemperature;
    result.precipitationProbability = precipitationProbability;
    result.precipitationAmount = precipitationAmount;
    result.windSpeed = windSpeed;
    result.windGust = windGust;
    result.windDirection = windDirection;
    result.cloudCover = cloudCover;
    result.uvIndex = uvIndex;
    result.humidity = humidity;
    return result;
}

}  // namespace varnel
