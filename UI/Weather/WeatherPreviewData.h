#pragma once

#include "Foundation/Clock.h"
#include "Weather/WeatherLocation.h"
#include "Weather/WeatherReport.h"
#include "Weather/WeatherSettings.h"

/// Made-up places, settings and a forecast for showing the weather status item before a real
/// forecast exists (the settings' preview of the menu bar style).
namespace varnel::WeatherPreviewData {

/// Madrid (6E1C5B2A-0000-4000-8000-000000000001; 40.42, −3.7, 670 m, Europe/Madrid), its detail
/// "Madrid, " and the current locale's name of the region ES ("ES" when the locale has none); a
/// city whose short label comes from its name. Made once.
const WeatherLocation& madrid();
/// Barcelona (…-000000000002; 41.39, 2.16, 10 m, Europe/Madrid), "Catalonia, " and the region's
/// name. Made once.
const WeatherLocation& barcelona();
/// Weather on, MET Norway, Madrid then Barcelona with Madrid primary, 60 minutes, metric units, an
/// icon and the temperature in the menu bar. Made on every call.
WeatherSettings settings();

/// A forecast for `location` at `now`, in the Gregorian calendar of the place's zone (GMT when its
/// name is no zone): 72 hourly steps from the start of the hour of `now` following a daily curve
/// (6 sin(2π(h − 9)/24) + 13 °C at hour h, showers in steps 15 to 18), 24 hourly forecasts, seven
/// fixed days from today with their summaries in the current weather language, partly cloudy and
/// 18.4 °C now; fetched 720 s before `now`, valid until 1080 s after it. Only Barcelona's id gets a
/// visibility. Made afresh on every call; never fails.
WeatherReport report(const WeatherLocation& location, Date now);

}  // namespace varnel::WeatherPreviewData
