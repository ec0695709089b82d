#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Core/Samples/HistoryUnit.h"
#include "Foundation/RawText.h"

namespace varnel {

/// The weather figures that the disk history records.
enum class WeatherObservationVariable : std::uint8_t {
    temperature,
    humidity,
    wind,
    gust,
    precipitation,
    pressure
};

/// Every variable, in declaration order.
inline constexpr std::array<WeatherObservationVariable, 6> allWeatherObservationVariables{
    WeatherObservationVariable::temperature,   WeatherObservationVariable::humidity,
    WeatherObservationVariable::wind,          WeatherObservationVariable::gust,
    WeatherObservationVariable::precipitation, WeatherObservationVariable::pressure,
};

/// The raw text of a variable: its case name. Also the last part of its weather series id.
constexpr std::string_view toString(WeatherObservationVariable variable) noexcept {
    switch (variable) {
        case WeatherObservationVariable::temperature:
            return "temperature";
        case WeatherObservationVariable::humidity:
            return "humidity";
        case WeatherObservationVariable::wind:
            return "wind";
        case WeatherObservationVariable::gust:
            return "gust";
        case WeatherObservationVariable::precipitation:
            return "precipitation";
        case WeatherObservationVariable::pressure:
            return "pressure";
    }
    return {};
}

/// The variable whose raw text equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<WeatherObservationVariable> weatherObservationVariableFromString(
    std::string_view text) noexcept {
    return caseFromRawText(text, allWeatherObservationVariables);
}

/// The unit in which a variable is recorded.
constexpr HistoryUnit unit(WeatherObservationVariable variable) noexcept {
    switch (variable) {
        case WeatherObservationVariable::temperature:
            return HistoryUnit::celsius;
        case WeatherObservationVariable::humidity:
            return HistoryUnit::percent;
        case WeatherObservationVariable::wind:
        case WeatherObservationVariable::gust:
            return HistoryUnit::metersPerSecond;
        case WeatherObservationVariable::precipitation:
            return HistoryUnit::millimeters;
        case WeatherObservationVariable::pressure:
            return HistoryUnit::hectopascals;
    }
    return HistoryUnit::none;
}

}  // namespace varnel

template <>
struct std::hash<varnel::WeatherObservationVariable> {
    std::size_t operator()(varnel::WeatherObservationVariable variable) const noexcept {
        return static_cast<std::size_t>(variable);
    }
};
