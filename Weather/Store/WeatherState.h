#pragma once

#include <optional>
#include "Weather/Service/WeatherError.h"
#include "Weather/WeatherReport.h"

namespace varnel {

/// What the interface shows for one place: its latest forecast, whether a request covering it is
/// under way, and the failure of its last request. A value; equality compares all three fields.
struct WeatherState {
    /// The latest forecast of the place; a failure never removes it.
    std::optional<WeatherReport> report;
    /// A request that covers the place is under way.
    bool isLoading = false;
    /// The failure of the last request for the place; cleared by a success.
    std::optional<WeatherError> error;

    friend bool operator==(const WeatherState&, const WeatherState&) = default;
};

}  // namespace varnel
