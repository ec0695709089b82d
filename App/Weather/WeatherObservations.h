#pragma once

#include "Core/Samples/WeatherObservation.h"
#include "Weather/WeatherReport.h"

namespace varnel {

/// What the disk history keeps of a newly accepted report: the place's id (upper-case UUID text),
/// the time of the current conditions, and the values present among the temperature (°C), the
/// humidity (the fraction times exactly 100, in percent), the wind and gust (m/s), the precipitation
/// amount of the first hour in list order that covers the current time (mm) and the pressure (hPa).
/// An absent value leaves its variable out; it is never stored as 0. Reads nothing but the report.
WeatherObservation weatherObservation(const WeatherReport& report);

}  // namespace varnel
