#pragma once

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <span>
#include <vector>
#include "Foundation/DecodingError.h"
#include "UI/Sensors/SensorsBarItem.h"
#include "UI/Sensors/SensorsGridItem.h"
#include "UI/Values/TemperatureUnit.h"

namespace varnel {

/// How the single-row sensors status item draws: its style, its items in order, whether figures
/// are coloured, and the temperature unit. Equality compares all four (items element by element).
struct SensorsBarConfiguration {
    SensorsBarStyle style = SensorsBarStyle::value;
    std::vector<SensorsBarItem> items{};
    bool colored = false;
    TemperatureUnit unit = TemperatureUnit::celsius;

    /// `cpu`, `gpu`, `fanPercent`, `systemPower`.
    static std::vector<SensorsBarItem> defaultItems();

    /// Style `value`, the default items, not coloured, the unit of the current region.
    static SensorsBarConfiguration defaultConfiguration();

    /// The same style, colour flag and unit, with every repeated item dropped after its first
    /// occurrence (order kept); no item at all becomes the single item `cpu`.
    SensorsBarConfiguration validated() const;

    /// The configuration replacing an older grid: style `value`, each grid item's bar item in grid
    /// order, the colour flag and unit of `keeping`; validated.
    static SensorsBarConfiguration migrated(std::span<const SensorsGridItem> grid,
                                            const SensorsBarConfiguration& keeping);

    friend bool operator==(const SensorsBarConfiguration&, const SensorsBarConfiguration&) = default;
};

/// The stored form: {"style", "items", "colored", "unit"}, all four always written.
nlohmann::ordered_json toJSON(const SensorsBarConfiguration& configuration);

/// Decodes the stored form key by key: a missing or bad "style" gives `value`; "items" takes the
/// recognised raw strings of an array of strings in order (possibly none), and a missing key or
/// any other value gives the default items; a missing or non-boolean "colored" gives false; a
/// missing or bad "unit" gives the current region's unit. Fails only for a value that is not an
/// object. Does not validate.
std::expected<SensorsBarConfiguration, DecodingError> sensorsBarConfigurationFromJSON(
    const nlohmann::ordered_json& value);

}  // namespace varnel
