/*
 * Builds the dropdown inputs the widget tests share. sampleNow fixes the moment, and weatherInputs
 * fills a WeatherPopoverInputs from the measurement sample at that moment and adds a second saved
 * place. withoutForecast swaps in another state. Callers take the struct by value and change its
 * fields before building a popover.
 */
#include "Support/WeatherSamples.h"

#include <chrono>
#include "Weather/WeatherMeasurementSample.h"

namespace varnel::samples {

Date sampleNow() {
    using namespace std::chrono;
    // sys_days is midnight UTC of the date, so this is 08:30 UTC, which is 10:30 in Madrid's
    // two-hour summer offset.
    return Date(sys_days(year(2026) / June / 10) + hours(8) + minutes(30));
}

WeatherPopoverInputs weatherInputs(Date now) {
    // The fields that start empty here are filled below, once the report can be made for `now`;
    // the rest keep their defaults.
    WeatherPopoverInputs inputs{.location = WeatherMeasurementSample::location(),
                                .locations = {},
                                .state = {},
                                .settings = WeatherMeasurementSample::settings(),
                                .now = {},
                                .highlightedDay = {},
                                .actions = {},
                                .environment = {},
                                .maxHeight = {},
                                .refreshNote = {},
                                .updateCards = {}};
    inputs.settings.locations.push_back(WeatherLocation(
        UUID::fromString("5B1C2D3E-0000-4000-8000-0000000000BB").value(), "Bergen", "Bergen, Norway",
        std::nullopt, 60.39, 5.32, std::nullopt, "Europe/Oslo", WeatherLocation::Origin::coordinates));
    // The picker's list is copied after the push, so it holds both places, the sample's place
    // first and Bergen second.
    inputs.locations = inputs.settings.locations;
    inputs.state = WeatherState{WeatherMeasurementSample::report(now), false, std::nullopt};
    inputs.now = now;
    // Only select and openSettings are set; showDay and refresh stay empty, which the tests use to
    // build a dropdown without a day panel or a store.
    inputs.actions.select = [](const std::string&) {};
    inputs.actions.openSettings = [] {};
    return inputs;
}

WeatherPopoverInputs withoutForecast(WeatherPopoverInputs inputs, std::optional<WeatherState> state) {
    inputs.state = std::move(state);
    return inputs;
}

}  // namespace varnel::samples
