/*
 * Implements the preference writes that must keep the weather switch and the module list's weather
 * entry equal. Every write to modules or weather opens a MutationBatch, stores the value, then
 * calls the matching mirror function. The two mirror functions call each other from inside their
 * modify callbacks until both values agree, so one batch carries both changes. Lookups by kind use
 * the first entry of that kind.
 */
#include "UI/ViewModels/PreferencesViewModel.h"

#include <algorithm>

namespace varnel {

namespace {

// One defaults entry per kind, in allModuleKinds order.
std::vector<ModuleSettings> initialModules() {
    std::vector<ModuleSettings> modules;
    modules.reserve(allModuleKinds.size());
    for (ModuleKind kind : allModuleKinds)
        modules.push_back(ModuleSettings::defaults(kind));
    return modules;
}

// Templated on the list so a const list yields a const iterator and a mutable one a mutable
// iterator.
template <class List>
auto firstOfKind(List& modules, ModuleKind kind) {
    return std::find_if(modules.begin(), modules.end(),
                        [kind](const ModuleSettings& settings) { return settings.kind == kind; });
}

}  // namespace

PreferencesViewModel::PreferencesViewModel()
    : modules_(initialModules()), weather_(WeatherSettings::initial()), sensors_(SensorsPreferences{}) {}

void PreferencesViewModel::setModules(std::vector<ModuleSettings> value) {
    MutationBatch batch;
    modules_.set(std::move(value));
    mirrorModulesIntoWeather();
}

void PreferencesViewModel::setWeather(WeatherSettings value) {
    MutationBatch batch;
    weather_.set(std::move(value));
    mirrorWeatherIntoModules();
}

void PreferencesViewModel::setLaunchAtLogin(bool value) {
    MutationBatch batch;
    launchAtLogin_.set(value);
    // Peek reads without registering an observation; the flag is written only when it is set,
    // inside the same batch as launchAtLogin.
    if (value && launchAtLoginNeedsReenabling_.peek()) launchAtLoginNeedsReenabling_.set(false);
}

ModuleSettings PreferencesViewModel::settings(ModuleKind kind) const {
    const std::vector<ModuleSettings>& modules = modules_.get();
    const auto found = firstOfKind(modules, kind);
    return found != modules.end() ? *found : ModuleSettings::defaults(kind);
}

void PreferencesViewModel::update(ModuleKind kind, const std::function<void(ModuleSettings&)>& change) {
    // The index is taken from the peeked list so the edit can address the same entry in the vector
    // that modify hands over.
    const std::vector<ModuleSettings>& current = modules_.peek();
    const auto found = firstOfKind(current, kind);
    if (found == current.end()) return;
    const auto position = found - current.begin();
    MutationBatch batch;
    modules_.modify(
        [&](std::vector<ModuleSettings>& modules) { change(modules[static_cast<std::size_t>(position)]); });
    mirrorModulesIntoWeather();
}

void PreferencesViewModel::replaceSettings(const ModuleSettings& settings) {
    const std::vector<ModuleSettings>& current = modules_.peek();
    const auto found = firstOfKind(current, settings.kind);
    // A missing kind or an equal entry returns before the batch, so nothing is announced.
    if (found == current.end() || *found == settings) return;
    const auto position = static_cast<std::size_t>(found - current.begin());
    MutationBatch batch;
    modules_.modify([&](std::vector<ModuleSettings>& modules) { modules[position] = settings; });
    mirrorModulesIntoWeather();
}

std::vector<ModuleSettings> PreferencesViewModel::enabledModules() const {
    std::vector<ModuleSettings> enabled;
    for (const ModuleSettings& settings : modules_.get())
        if (settings.isEnabled) enabled.push_back(settings);
    return enabled;
}

void PreferencesViewModel::mirrorModulesIntoWeather() {
    const std::vector<ModuleSettings>& modules = modules_.peek();
    const auto entry = firstOfKind(modules, ModuleKind::weather);
    // Without a weather entry, the weather defaults' switch is used.
    const bool isEnabled =
        entry != modules.end() ? entry->isEnabled : ModuleSettings::defaults(ModuleKind::weather).isEnabled;
    // Ends the mutual recursion: for example, with the entry off and weather on, weather is set
    // off, and the nested mirrorWeatherIntoModules then finds them equal and returns.
    if (isEnabled == weather_.peek().isEnabled) return;
    weather_.modify([&](WeatherSettings& weather) {
        weather.isEnabled = isEnabled;
        mirrorWeatherIntoModules();
    });
}

void PreferencesViewModel::mirrorWeatherIntoModules() {
    const std::vector<ModuleSettings>& modules = modules_.peek();
    const auto entry = firstOfKind(modules, ModuleKind::weather);
    const bool isEnabled = weather_.peek().isEnabled;
    // Without a weather entry there is nothing to mirror into.
    if (entry == modules.end() || entry->isEnabled == isEnabled) return;
    const auto position = static_cast<std::size_t>(entry - modules.begin());
    modules_.modify([&](std::vector<ModuleSettings>& list) {
        list[position].isEnabled = isEnabled;
        mirrorModulesIntoWeather();
    });
}

}  // namespace varnel
