/*
 * Gives each temperature unit its localised title and picks the default unit from the current
 * locale's region. The list of Fahrenheit regions lives in the weather units, so the sensors and
 * the weather always agree on it.
 */
#include "UI/Values/TemperatureUnit.h"

#include "Foundation/LocaleSource.h"
#include "Foundation/TextCatalog.h"
#include "Weather/WeatherUnits.h"

namespace varnel {

std::string title(TemperatureUnit unit) {
    return unit == TemperatureUnit::celsius
               ? tr("Celsius (°C)", "Celsius (°C)", "Temperature unit choice in the sensors settings")
               : tr("Fahrenheit (°F)", "Fahrenheit (°F)", "Temperature unit choice in the sensors settings");
}

bool isFahrenheitRegion(std::optional<std::string_view> region) noexcept {
    // One list of Fahrenheit regions serves the sensors and the weather.
    return WeatherUnits::forRegion(region).temperature == WeatherUnits::Temperature::fahrenheit;
}

TemperatureUnit temperatureUnitForCurrentRegion() {
    const std::optional<std::string> region = LocaleSource::current().regionCode();
    // A locale without a region goes straight to Celsius rather than asking the weather units
    // about an absent region.
    const bool fahrenheit = region ? isFahrenheitRegion(std::string_view(*region)) : false;
    return fahrenheit ? TemperatureUnit::fahrenheit : TemperatureUnit::celsius;
}

}  // namespace varnel
