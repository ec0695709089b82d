/*
 * Builds, edits, stores and loads the sensors preferences. The constructor and `setGrid` both pass
 * the grid through `normalizedGrid`, so it always holds four positions. `placeSensor` rewrites the
 * bar order: `moveSensor` picks the neighbour to insert before and hands the move to it, and
 * `removeSensor` refuses to empty the bar. Loading falls back key by key, then turns a stored grid
 * layout into a bar configuration, so a loaded value always has the single layout.
 */
#include "UI/Sensors/SensorsPreferences.h"

#include <nlohmann/json.hpp>
#include "Foundation/JSONReading.h"

#include <algorithm>
#include <vector>

namespace varnel {

SensorsPreferences::SensorsPreferences(SensorsBarLayout layout_, std::span<const SensorsGridItem> grid_,
                                       SensorsBarConfiguration bar_,
                                       std::set<SensorsSourceSetting> disabledSources_)
    : layout(layout_),
      grid(normalizedGrid(grid_)),
      bar(std::move(bar_)),
      disabledSources(std::move(disabledSources_)) {}

// Starts from the default grid and overwrites positions in order: {fanRPM} gives {fanRPM,
// gpuTemperature, fanPercent, systemPower}.
SensorsPreferences::Grid SensorsPreferences::normalizedGrid(std::span<const SensorsGridItem> items) noexcept {
    Grid result = defaultGrid;
    for (std::size_t i = 0; i < result.size() && i < items.size(); ++i)
        result[i] = items[i];
    return result;
}

void SensorsPreferences::placeSensor(SensorsBarItem item, std::optional<SensorsBarItem> before) {
    std::vector<SensorsBarItem> items;
    items.reserve(bar.items.size() + 1);
    // Copying every other item drops all existing copies of `item`, so it ends up in the list
    // exactly once.
    std::copy_if(bar.items.begin(), bar.items.end(), std::back_inserter(items),
                 [item](SensorsBarItem other) { return other != item; });
    // `before` is looked up after `item` is taken out, so passing `item` itself, or an item not in
    // the bar, puts it at the end.
    const auto at = before ? std::find(items.begin(), items.end(), *before) : items.end();
    items.insert(at, item);
    layout = SensorsBarLayout::single;
    // The layout becomes single even when the order is unchanged.
    if (items != bar.items) bar.items = std::move(items);
}

bool SensorsPreferences::removeSensor(SensorsBarItem item) {
    if (std::find(bar.items.begin(), bar.items.end(), item) == bar.items.end()) return false;
    if (bar.items.size() == 1) return false;
    // Every copy is erased, not just the first.
    std::erase(bar.items, item);
    layout = SensorsBarLayout::single;
    return true;
}

void SensorsPreferences::moveSensor(SensorsBarItem item, std::int64_t offset) {
    const auto found = std::find(bar.items.begin(), bar.items.end(), item);
    if (found == bar.items.end()) return;
    // With [a, b, c], moving a by +1 gives target 1; the rest is [b, c], so a goes before c,
    // giving [b, a, c]. Moving it by +2 gives target 2, past the rest, so it goes to the end: [b,
    // c, a].
    const std::int64_t target = (found - bar.items.begin()) + offset;
    if (target < 0 || target >= static_cast<std::int64_t>(bar.items.size())) return;
    std::vector<SensorsBarItem> rest;
    std::copy_if(bar.items.begin(), bar.items.end(), std::back_inserter(rest),
                 [item](SensorsBarItem other) { return other != item; });
    const auto index = static_cast<std::size_t>(target);
    placeSensor(item, index < rest.size() ? std::optional(rest[index]) : std::nullopt);
}

nlohmann::ordered_json toJSON(const SensorsPreferences& preferences) {
    nlohmann::ordered_json grid = nlohmann::ordered_json::array();
    for (SensorsGridItem item : preferences.grid)
        grid.push_back(std::string(toString(item)));
    std::vector<std::string> sources;
    for (SensorsSourceSetting source : preferences.disabledSources)
        sources.emplace_back(toString(source));
    // Sorting the raw-value strings keeps the written order independent of the set's ordering.
    std::sort(sources.begin(), sources.end());
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["layout"] = std::string(toString(preferences.layout));
    object["grid"] = std::move(grid);
    object["bar"] = toJSON(preferences.bar);
    object["disabledSources"] = sources;
    return object;
}

std::expected<SensorsPreferences, DecodingError> sensorsPreferencesFromJSON(
    const nlohmann::ordered_json& value) {
    if (!value.is_object()) return std::unexpected(DecodingError{DecodingProblem::notAnObject, ""});

    const nlohmann::ordered_json* layoutValue = jsonMember(value, "layout");
    // A missing or unknown layout value falls back to single.
    const SensorsBarLayout layout =
        (layoutValue ? jsonCase(*layoutValue, allSensorsBarLayouts) : std::nullopt)
            .value_or(SensorsBarLayout::single);

    std::vector<SensorsGridItem> grid(SensorsPreferences::defaultGrid.begin(),
                                      SensorsPreferences::defaultGrid.end());
    if (const nlohmann::ordered_json* gridValue = jsonMember(value, "grid")) {
        if (const std::optional<std::vector<std::string>> names = jsonStringArray(*gridValue)) {
            std::vector<SensorsGridItem> decoded;
            for (const std::string& name : *names) {
                const std::optional<SensorsGridItem> item = sensorsGridItemFromString(name);
                // One unknown name rejects the whole stored grid; a list of known names of any
                // length is kept, and the constructor then pads it from the default or cuts it to
                // four.
                if (!item) break;
                decoded.push_back(*item);
            }
            if (decoded.size() == names->size()) grid = std::move(decoded);
        }
    }

    std::optional<SensorsBarConfiguration> bar;
    if (const nlohmann::ordered_json* barValue = jsonMember(value, "bar")) {
        if (auto decoded = sensorsBarConfigurationFromJSON(*barValue)) bar = std::move(*decoded);
    }
    const SensorsBarConfiguration validBar =
        bar.value_or(SensorsBarConfiguration::defaultConfiguration()).validated();

    std::set<SensorsSourceSetting> disabled;
    if (const nlohmann::ordered_json* sourcesValue = jsonMember(value, "disabledSources")) {
        if (const std::optional<std::vector<std::string>> names = jsonStringArray(*sourcesValue)) {
            for (const std::string& name : *names) {
                const std::optional<SensorsSourceSetting> source = sensorsSourceSettingFromString(name);
                // One unknown source name discards every source read so far, leaving no source
                // disabled.
                if (!source) {
                    disabled.clear();
                    break;
                }
                disabled.insert(*source);
            }
        }
    }

    SensorsPreferences result(layout, grid, validBar, std::move(disabled));
    // A stored grid layout is rebuilt as a bar from the normalised grid and the validated bar, and
    // the layout is switched to single.
    if (layout == SensorsBarLayout::grid) {
        result.bar = SensorsBarConfiguration::migrated(result.grid, validBar);
        result.layout = SensorsBarLayout::single;
    }
    return result;
}

}  // namespace varnel
