#pragma once

namespace varnel {

/// The weather module's store of forecasts per place. The interface holds it by shared reference
/// (`std::shared_ptr`), so a preview shows the same forecasts as the real model. Its contents are
/// the weather data's own.
class WeatherStore {
public:
    WeatherStore() = default;
    WeatherStore(const WeatherStore&) = delete;
    WeatherStore& operator=(const WeatherStore&) = delete;
};

}  // namespace varnel
