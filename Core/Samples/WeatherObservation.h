#pragma once

#include <map>
#include <string>

#include "Core/Samples/WeatherObservationVariable.h"
#include "Foundation/Clock.h"

namespace varnel {

/// One place's observed weather at one time, as the weather service hands it to the disk history.
struct WeatherObservation {
    std::string locationID;  ///< the identifier of the saved place
    Date time{};             ///< wall-clock date of the observation
    /// One entry per variable with a reading; a variable without a reading has none.
    std::map<WeatherObservationVariable, double> values;

    friend bool operator==(const WeatherObservation&, const WeatherObservation&) = default;
};

}  // namespace varnel
