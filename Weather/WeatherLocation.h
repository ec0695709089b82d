#pragma once

#include <string>

namespace varnel {

/// One saved place of the weather module. So far only its identity: the place's UUID in its
/// text form, under which the weather store keeps the place's forecasts.
struct WeatherLocation {
    std::string id;

    friend bool operator==(const WeatherLocation&, const WeatherLocation&) = default;
};

}  // namespace varnel
