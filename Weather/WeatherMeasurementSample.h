#pragma once

#include <memory>

#include "Foundation/Clock.h"
#include "Foundation/DayCalendar.h"
#include "Weather/ForecastStep.h"
#include "Weather/WeatherLocation.h"
#include "Weather/WeatherReport.h"
#include "Weather/WeatherSettings.h"

namespace varnel {

class WeatherStore;

/// A complete, made-up forecast for one fixed place (Madrid), computed from the present moment
/// alone, so that the weather module can be shown and measured without any network access. The
/// same moment gives the same report; only the place's detail (the country's name) and the day
/// summaries follow the user's language.
namespace WeatherMeasurementSample {

/// The hourly steps of a report: seven days.
inline constexpr int stepCount = 168;

/// Madrid (6E1C5B2A-0000-4000-8000-0000000000AA), its detail "Madrid, " and the current locale's
/// name of the region ES; made once.
const WeatherLocation& location();
/// Weather on, Open-Meteo, the one place (the primary one), 60 minutes, metric units, an icon and
/// the temperature in the menu bar; made on every call.
WeatherSettings settings();
/// The step at `instant` of the day table, `dayStart` the start of today, in `calendar`.
ForecastStep step(Date instant, Date dayStart, DayCalendar& calendar);
/// The report for `now`: the current conditions, 24 hours, 7 days with their summaries and 168
/// steps, fetched at `now` and valid for Open-Meteo's shortest interval.
WeatherReport report(Date now);
/// The fixed store of `report(now)` under `settings()`: it never sends a request.
std::shared_ptr<WeatherStore> store(Date now);

}  // namespace WeatherMeasurementSample

}  // namespace varnel
