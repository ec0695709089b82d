/*
 * Builds the disk history's record of a report from its current conditions, taking only the
 * precipitation from the hourly forecast whose hour covers the current time.
 */
#include "App/Weather/WeatherObservations.h"

#include <algorithm>
#include <chrono>

namespace varnel {

WeatherObservation weatherObservation(const WeatherReport& report) {
    const CurrentConditions& current = report.current;
    // An hour covers the current time when that time falls in the half-open span [start, start + 1
    // h). For 14:30 the 14:00 hour matches and the 15:00 hour does not, and the first match in
    // list order wins.
    const auto covering = std::ranges::find_if(report.hourly, [&](const HourlyForecast& hour) {
        return hour.time <= current.time && current.time < hour.time + std::chrono::hours(1);
    });
    WeatherObservation observation;
    observation.locationID = report.locationID.text();
    observation.time = current.time;
    observation.values[WeatherObservationVariable::temperature] = current.temperature;
    // Humidity arrives as a fraction, so 0.63 is stored as 63.
    if (current.humidity) observation.values[WeatherObservationVariable::humidity] = *current.humidity * 100;
    if (current.windSpeed) observation.values[WeatherObservationVariable::wind] = *current.windSpeed;
    if (current.windGust) observation.values[WeatherObservationVariable::gust] = *current.windGust;
    // With no covering hour, or one without an amount, precipitation is left out rather than
    // stored as 0.
    if (covering != report.hourly.end() && covering->precipitationAmount)
        observation.values[WeatherObservationVariable::precipitation] = *covering->precipitationAmount;
    if (current.pressure) observation.values[WeatherObservationVariable::pressure] = *current.pressure;
    return observation;
}

}  // namespace varnel
