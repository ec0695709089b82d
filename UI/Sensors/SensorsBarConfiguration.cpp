/*
 * Builds, cleans, writes and reads the sensors status item's configuration. defaultConfiguration
 * starts from defaultItems. migrated turns an older grid into a bar configuration and passes it
 * through validated. toJSON and sensorsBarConfigurationFromJSON write and read the stored object;
 * the reader fills each missing or bad key with a default but leaves repeats and an empty item
 * list for the caller to pass through validated.
 */
#include "UI/Sensors/SensorsBarConfiguration.h"

#include <nlohmann/json.hpp>
#include "Foundation/JSONReading.h"

#include <algorithm>

namespace varnel {

std::vector<SensorsBarItem> SensorsBarConfiguration::defaultItems() {
    return {SensorsBarItem::cpu, SensorsBarItem::gpu, SensorsBarItem::fanPercent,
            SensorsBarItem::systemPower};
}

SensorsBarConfiguration SensorsBarConfiguration::defaultConfiguration() {
    return {SensorsBarStyle::value, defaultItems(), false, temperatureUnitForCurrentRegion()};
}

SensorsBarConfiguration SensorsBarConfiguration::validated() const {
    SensorsBarConfiguration result{style, {}, colored, unit};
    result.items.reserve(items.size());
    // Keeps the first occurrence of each item by a linear search of what has been kept so far, so
    // [gpu, cpu, gpu] becomes [gpu, cpu].
    for (SensorsBarItem item : items) {
        if (std::find(result.items.begin(), result.items.end(), item) == result.items.end())
            result.items.push_back(item);
    }
    // An empty list, such as a decoded [], becomes [cpu], so a validated configuration has at
    // least one figure.
    if (result.items.empty()) result.items.push_back(SensorsBarItem::cpu);
    return result;
}

SensorsBarConfiguration SensorsBarConfiguration::migrated(std::span<const SensorsGridItem> grid,
                                                          const SensorsBarConfiguration& keeping) {
    // The style is reset to value whatever keeping has; only its colour flag and unit carry over.
    SensorsBarConfiguration result{SensorsBarStyle::value, {}, keeping.colored, keeping.unit};
    for (SensorsGridItem item : grid)
        result.items.push_back(barItem(item));
    // Validating drops repeats when several grid items give the same bar item, and turns an empty
    // grid into [cpu].
    return result.validated();
}

nlohmann::ordered_json toJSON(const SensorsBarConfiguration& configuration) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (SensorsBarItem item : configuration.items)
        items.push_back(std::string(toString(item)));
    // ordered_json keeps insertion order, so the object is written as style, items, colored, unit.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["style"] = std::string(toString(configuration.style));
    object["items"] = std::move(items);
    object["colored"] = configuration.colored;
    object["unit"] = std::string(toString(configuration.unit));
    return object;
}

std::expected<SensorsBarConfiguration, DecodingError> sensorsBarConfigurationFromJSON(
    const nlohmann::ordered_json& value) {
    if (!value.is_object()) return std::unexpected(DecodingError{DecodingProblem::notAnObject, ""});
    SensorsBarConfiguration result;
    const nlohmann::ordered_json* style = jsonMember(value, "style");
    result.style =
        (style ? jsonCase(*style, allSensorsBarStyles) : std::nullopt).value_or(SensorsBarStyle::value);

    const nlohmann::ordered_json* items = jsonMember(value, "items");
    // Unrecognised names are skipped one by one, so ["cpu", "other"] gives [cpu] and [] gives no
    // items; only a missing key or a value jsonStringArray rejects falls back to the default
    // items.
    const std::optional<std::vector<std::string>> names = items ? jsonStringArray(*items) : std::nullopt;
    if (names) {
        for (const std::string& name : *names) {
            if (const std::optional<SensorsBarItem> item = sensorsBarItemFromString(name))
                result.items.push_back(*item);
        }
    } else {
        result.items = SensorsBarConfiguration::defaultItems();
    }

    const nlohmann::ordered_json* colored = jsonMember(value, "colored");
    result.colored = (colored ? jsonBoolean(*colored) : std::nullopt).value_or(false);

    const nlohmann::ordered_json* unit = jsonMember(value, "unit");
    const std::optional<TemperatureUnit> decodedUnit =
        unit ? jsonCase(*unit, allTemperatureUnits) : std::nullopt;
    // Without a stored unit, the region's unit is read at decode time.
    result.unit = decodedUnit ? *decodedUnit : temperatureUnitForCurrentRegion();
    return result;
}

}  // namespace varnel
