#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include "Foundation/DecodingError.h"
#include "UI/Sensors/SensorsBarConfiguration.h"
#include "UI/Sensors/SensorsGridItem.h"
#include "UI/Sensors/SensorsSourceSetting.h"

namespace varnel {

/// The user's stored choices for the sensors module: the status item's layout, the older 2×2 grid
/// (always exactly four positions, in column order: top left, bottom left, top right, bottom
/// right), the single-row bar configuration, and the sensor sources switched off. A main-thread
/// value; equality is field by field.
struct SensorsPreferences {
    using Grid = std::array<SensorsGridItem, 4>;

    SensorsBarLayout layout = SensorsBarLayout::single;
    /// Four positions by type, so no edit can leave another count.
    Grid grid = defaultGrid;
    SensorsBarConfiguration bar = SensorsBarConfiguration::defaultConfiguration();
    std::set<SensorsSourceSetting> disabledSources{};

    /// `cpuTemperature`, `gpuTemperature`, `fanPercent`, `systemPower`.
    static constexpr Grid defaultGrid{SensorsGridItem::cpuTemperature, SensorsGridItem::gpuTemperature,
                                      SensorsGridItem::fanPercent, SensorsGridItem::systemPower};

    /// The default preferences: layout `single`, the default grid, the default bar (whose unit
    /// follows the current region), no source disabled.
    SensorsPreferences() = default;
    /// The given fields, the grid normalised (normalizedGrid); `bar` is not validated.
    SensorsPreferences(SensorsBarLayout layout_, std::span<const SensorsGridItem> grid_,
                       SensorsBarConfiguration bar_, std::set<SensorsSourceSetting> disabledSources_);

    /// Four positions: position i takes `items[i]` where there is one, else `defaultGrid[i]`; items
    /// past the fourth are dropped.
    static Grid normalizedGrid(std::span<const SensorsGridItem> items) noexcept;
    /// Replaces the grid with the normalised form of `items`.
    void setGrid(std::span<const SensorsGridItem> items) noexcept { grid = normalizedGrid(items); }

    /// Moves `item` (taken out of the bar wherever it is) to just before the first `before`, or to
    /// the end when `before` is none or not in the bar once `item` is out; the layout becomes
    /// `single`. The item list is rewritten only when it changes.
    void placeSensor(SensorsBarItem item, std::optional<SensorsBarItem> before);
    /// Removes every occurrence of `item` and sets the layout to `single`, and answers true; answers
    /// false and changes nothing when the bar lacks `item` or it is the bar's only entry.
    bool removeSensor(SensorsBarItem item);
    /// Moves `item` by `offset` places (−1 left, +1 right); nothing when the item is absent or the
    /// target lies outside the bar.
    void moveSensor(SensorsBarItem item, std::int64_t offset);

    friend bool operator==(const SensorsPreferences&, const SensorsPreferences&) = default;
};

/// The stored form, the value of "sensors" in the settings document: {"layout", "grid", "bar",
/// "disabledSources"}, all four always written; "disabledSources" in raw-value order, so equal
/// preferences write equal files.
nlohmann::ordered_json toJSON(const SensorsPreferences& preferences);

/// Decodes the stored form key by key, each bad or missing key taking its fallback on its own
/// (layout `single`; the default grid when the grid names anything unknown; the default bar;
/// no disabled source when one is unknown). The bar is validated, and a stored `grid` layout is
/// migrated into the bar, so the result's layout is always `single`. Fails only for a value that
/// is not an object.
std::expected<SensorsPreferences, DecodingError> sensorsPreferencesFromJSON(
    const nlohmann::ordered_json& value);

}  // namespace varnel
