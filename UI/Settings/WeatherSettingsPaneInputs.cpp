/*
 * Builds the weather page's inputs from the live dashboard model: a title, get and set bindings
 * that capture the model's preferences by reference, the preview source and place id, and the
 * server access. primaryWeatherLocation picks the place with the primary id and falls back to the
 * first place.
 */
#include "UI/Settings/WeatherSettingsPaneInputs.h"

#include <algorithm>

#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

const WeatherLocation* primaryWeatherLocation(const WeatherSettings& settings) {
    if (settings.locations.empty()) return nullptr;
    if (settings.primaryLocationID) {
        const auto found = std::find_if(
            settings.locations.begin(), settings.locations.end(),
            [&](const WeatherLocation& place) { return place.id == *settings.primaryLocationID; });
        if (found != settings.locations.end()) return &*found;
    }
    // Also reached when the primary id names no place.
    return &settings.locations.front();
}

WeatherSettingsPaneInputs weatherSettingsPaneInputs(
    DashboardModel& model, bool offersOpenMeteo,
    const std::function<std::shared_ptr<WeatherServerAccess>(const WeatherStateSource&)>& storeServer) {
    WeatherSettingsPaneInputs inputs;
    inputs.title = title(ModuleKind::weather);
    PreferencesViewModel& preferences = model.preferences;
    inputs.getSettings = [&preferences] { return preferences.weather(); };
    inputs.setSettings = [&preferences](WeatherSettings settings) {
        preferences.setWeather(std::move(settings));
    };
    const std::shared_ptr<WeatherStateSource>& source = model.weather.source();
    if (const WeatherLocation* primary = primaryWeatherLocation(preferences.weather()); primary && source) {
        inputs.previewSource = source;
        inputs.previewLocationID = primary->id.text();
    }
    inputs.server = model.weather.server();
    // The store's access is asked for only when the model has no access of its own, a source
    // exists and a reader was given.
    if (!inputs.server && source && storeServer) inputs.server = storeServer(*source);
    inputs.offersOpenMeteo = offersOpenMeteo;
    return inputs;
}

}  // namespace varnel
