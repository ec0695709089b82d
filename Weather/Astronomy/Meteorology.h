#pragma once

#include <optional>
#include <span>
#include <utility>
#include "Weather/Astronomy/CompassPoint.h"
#include "Weather/Astronomy/UVCategory.h"

namespace varnel {

/// Closed-form calculations on forecast values. Temperatures in °C, relative humidity as a
/// fraction 0 to 1, wind speeds in m/s, directions in degrees (where the wind comes from, clockwise
/// from north). A result that cannot be worked out is absent, never NaN. Pure functions, callable
/// from any thread.
namespace Meteorology {

/// The dew point by the Magnus formula (constants 17.625 and 243.04 °C), the humidity capped at 1;
/// none unless the temperature is finite and the humidity finite and above 0.
std::optional<double> dewPoint(double temperature, double humidity) noexcept;

/// The felt temperature: the wind chill (Environment Canada's formula, wind in km/h) when the
/// temperature is at most 10 °C and the wind above 4.8 km/h, never above the temperature; else the
/// heat index when it is at least 27 °C with a humidity of at least 0.4; else the temperature.
double apparentTemperature(double temperature, std::optional<double> humidity,
                           std::optional<double> windSpeed) noexcept;

/// Steadman's apparent temperature, T + 0.33·e − 0.7·v − 4 with e the vapour pressure in hPa and
/// v the wind speed (0 when not above 0); none unless all three are finite.
std::optional<double> steadmanApparentTemperature(double temperature, double humidity,
                                                  double windSpeed) noexcept;

/// The heat index of the U.S. National Weather Service's regression (in Fahrenheit, with its two
/// adjustments), never below the temperature.
double heatIndex(double temperature, double humidity) noexcept;

/// The Beaufort force, 0 to 12, by the upper bounds 0.5, 1.6, 3.4, 5.5, 8.0, 10.8, 13.9, 17.2,
/// 20.8, 24.5, 28.5 and 32.7 m/s. A speed that is not a number is taken as calm (force 0), not as
/// a hurricane.
int beaufort(double windSpeed) noexcept;

/// The point whose 45° sector, centred on it, holds `direction`; a direction halfway between two
/// points goes to the clockwise one (22.5 is north-east). A direction that is not finite gives north.
CompassPoint compassPoint(double direction) noexcept;

/// The mean of (direction, speed) pairs weighted by speed, 0 to 360; pairs whose direction is not
/// finite or whose speed is not a finite number above 0 are skipped. None when no pair is kept, or
/// when the consistency (length of the mean vector over the sum of speeds, 1 when all agree) is not
/// above `minimumConsistency`.
std::optional<double> dominantDirection(std::span<const std::pair<double, double>> directionsAndSpeeds,
                                        double minimumConsistency) noexcept;

/// The category of a UV index: below 3 low, below 6 moderate, below 8 high, below 11 very high,
/// else extreme. An index that is not a number is low.
UVCategory uvCategory(double index) noexcept;

}  // namespace Meteorology

}  // namespace varnel
