#include "UI/ViewModels/WeatherModuleModel.h"

namespace varnel {

WeatherBarContent WeatherModuleModel::barContent(const WeatherSettings& settings, Date now) const {
    const WeatherLocation* place = settings.primaryLocation();
    if (place == nullptr) return WeatherBarContent::noLocation();
    // Observed reads: a caller that tracks them hears of a new store and of every change of a state.
    const WeatherReport* report = nullptr;
    if (const std::shared_ptr<WeatherStore>& store = this->store()) {
        const WeatherStore::States& states = store->states();
        if (const auto state = states.find(place->id); state != states.end() && state->second.report)
            report = &*state->second.report;
    }
    return WeatherBarContent::make(report, *place, settings.barFormat, settings.units, now);
}

}  // namespace varnel
