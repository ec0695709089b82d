/*
 * Converts an hourly forecast to and from its stored JSON; both directions follow the field list
 * that describe hands to the writer or the strict reader.
 */
#include "Weather/HourlyForecast.h"

#include "Foundation/JSONFieldWriters.h"
#include "Foundation/StrictJSONReader.h"

namespace varnel {

nlohmann::ordered_json toJSON(const HourlyForecast& hour) { return JSONValueWriter::valueOf(hour); }

std::expected<HourlyForecast, DecodingError> hourlyForecastFromJSON(const nlohmann::ordered_json& value,
                                                                    const std::string& path) {
    return StrictJSONReader::read<HourlyForecast>(value, path);
}

}  // namespace varnel
