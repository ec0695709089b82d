/*
 * Converts a daily forecast to and from its stored JSON; both directions follow the field list
 * that describe hands to the writer or the strict reader.
 */
#include "Weather/DailyForecast.h"

#include "Foundation/JSONFieldWriters.h"
#include "Foundation/StrictJSONReader.h"

namespace varnel {

nlohmann::ordered_json toJSON(const DailyForecast& day) { return JSONValueWriter::valueOf(day); }

std::expected<DailyForecast, DecodingError> dailyForecastFromJSON(const nlohmann::ordered_json& value,
                                                                  const std::string& path) {
    return StrictJSONReader::read<DailyForecast>(value, path);
}

}  // namespace varnel
