/*
 * Converts current conditions to and from their stored JSON; both directions follow the field list
 * that describe hands to the JSON writer or the strict reader.
 */
#include "Weather/CurrentConditions.h"

#include "Foundation/JSONFieldWriters.h"
#include "Foundation/StrictJSONReader.h"

namespace varnel {

nlohmann::ordered_json toJSON(const CurrentConditions& conditions) {
    return JSONValueWriter::valueOf(conditions);
}

std::expected<CurrentConditions, DecodingError> currentConditionsFromJSON(const nlohmann::ordered_json& value,
                                                                          const std::string& path) {
    return StrictJSONReader::read<CurrentConditions>(value, path);
}

}  // namespace varnel
