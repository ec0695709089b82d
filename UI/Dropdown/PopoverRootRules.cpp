/*
 * Pure rules for the dropdown root: whether the module switcher row shows, how much height the
 * module below it gets, when fit-or-scroll content scrolls, and which weather place and
 * empty-state texts the weather dropdown shows. The answer of showsRow is meant to be passed to
 * moduleMaxHeight as rowShown.
 */
#include "UI/Dropdown/PopoverRootRules.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"

namespace varnel::PopoverRootRules {

bool showsRow(const std::optional<std::vector<ModuleKind>>& switcher, bool showsSwitcherRow) noexcept {
    return showsSwitcherRow && switcher.has_value();
}

double moduleMaxHeight(double maxHeight, bool rowShown) noexcept {
    // With maxHeight 600 and the row shown the module gets 600 − 38 = 562; with maxHeight 20 the
    // difference is negative and is held at 0.
    return rowShown ? std::max(maxHeight - switcherHeight, 0.0) : maxHeight;
}

bool scrolls(double measured, double maxHeight) noexcept { return measured > maxHeight + scrollTolerance; }

double idealReportingHeight(double heightInOffer, double idealHeight) noexcept {
    return std::max(heightInOffer, idealHeight);
}

std::optional<WeatherLocation> shownWeatherLocation(const WeatherSettings& settings,
                                                    const std::optional<std::string>& selectedID) {
    const auto& places = settings.locations;
    // The interface names a place by its id's text; the text is read back in either letter case.
    const std::optional<UUID> selected = selectedID ? UUID::fromString(*selectedID) : std::nullopt;
    // An id that does not parse, or parses but names no place, falls through to the primary place
    // rather than giving none.
    if (selected) {
        const auto chosen = std::find_if(places.begin(), places.end(),
                                         [&](const WeatherLocation& place) { return place.id == *selected; });
        if (chosen != places.end()) return *chosen;
    }
    // A primary id that matches no place is skipped, so a stale id still lands on the first place.
    if (settings.primaryLocationID) {
        const auto primary = std::find_if(places.begin(), places.end(), [&](const WeatherLocation& place) {
            return place.id == *settings.primaryLocationID;
        });
        if (primary != places.end()) return *primary;
    }
    // Only an empty list gives none, whatever the ids say.
    if (!places.empty()) return places.front();
    return std::nullopt;
}

std::string weatherEmptyText(bool weatherEnabled) {
    if (weatherEnabled)
        return tr("Add a location to see the forecast.", "Add a location to see the forecast.",
                  "Weather dropdown without a place, weather on");
    return tr("Weather is off. When you turn it on, Varnel gets the forecast from an external service.",
              "Weather is off. When you turn it on, Varnel gets the forecast from an external service.",
              "Weather dropdown without a place, weather off");
}

std::string weatherSettingsButtonTitle() {
    return tr("Open Settings → Weather", "Open Settings → Weather", "Button of the empty weather dropdown");
}

}  // namespace varnel::PopoverRootRules
