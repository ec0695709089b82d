#include "Weather/ForecastStep.h"

#include "Foundation/JSONFieldWriters.h"
#include "Foundation/StrictJSONReader.h"

namespace varnel {

nlohmann::ordered_json toJSON(const ForecastStep& step) { return JSONValueWriter::valueOf(step); }

std::expected<ForecastStep, DecodingError> forecastStepFromJSON(const nlohmann::ordered_json& value,
                                                                const std::string& path) {
    return StrictJSONReader::read<ForecastStep>(value, path);
}

}  // namespace varnel
