#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Weather/WeatherSettings.h"

namespace varnel {

class DashboardModel;
struct WeatherServerAccess;
class WeatherStateSource;

/// What the weather page hands the weather settings form: a binding to the live weather settings,
/// where the preview report comes from, the forecast-server access and whether the Open-Meteo
/// service is offered; and the page's title (the weather module's title).
///
/// The preview report is found in three steps: the primary location of the live weather settings
/// (the place whose id is the primary id, else the first place; none without places), then the
/// weather states the weather module model shows (none while weather is off), then that place's
/// state there, whose report is the preview (none without a state). The first two steps give
/// `previewSource` and `previewLocationID`, both set or both none; `previewReport` takes the third.
struct WeatherSettingsPaneInputs {
    std::string title;
    std::function<WeatherSettings()> getSettings;
    std::function<void(WeatherSettings)> setSettings;
    std::shared_ptr<WeatherStateSource> previewSource;
    std::optional<std::string> previewLocationID;
    /// The weather module model's own forecast-server access, else that of the weather it shows,
    /// else none.
    std::shared_ptr<WeatherServerAccess> server;
    bool offersOpenMeteo = false;

    /// The third step over the source's states (a map from place id to a state with an optional
    /// `report`): the state's report, or none without a state or without the first two steps.
    template <class States>
    auto previewReport(const States& states) const -> decltype(states.begin()->second.report) {
        if (!previewLocationID) return {};
        const auto found = states.find(*previewLocationID);
        if (found == states.end()) return {};
        return found->second.report;
    }
};

/// The place the weather module's menu bar item shows: the one whose id is the primary id, else the
/// first place; none without places.
const WeatherLocation* primaryWeatherLocation(const WeatherSettings& settings);

/// The inputs of the weather page for the live `model` (which must outlive the bindings).
/// `storeServer` reads the server access behind the weather states (none: they have none); `offersOpenMeteo`
/// is the application's flag, forwarded as it is.
WeatherSettingsPaneInputs weatherSettingsPaneInputs(
    DashboardModel& model, bool offersOpenMeteo,
    const std::function<std::shared_ptr<WeatherServerAccess>(const WeatherStateSource&)>& storeServer = {});

}  // namespace varnel
