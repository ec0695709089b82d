#pragma once

#include "Foundation/Clock.h"

namespace varnel {

/// The sun's place in the sky by the low-precision formulas for the Sun of the Astronomical
/// Almanac (mean longitude and anomaly, the equation of centre to two terms, a linear obliquity)
/// with the approximate sidereal time of the U.S. Naval Observatory; no refraction. Good to about
/// a hundredth of a degree for this century. Degrees throughout; latitude positive north,
/// longitude positive east. Pure functions, callable from any thread.
namespace SolarPosition {

/// The sun's elevation above the horizon at the place and moment, −90 to 90.
double elevation(double latitude, double longitude, Date at) noexcept;

/// The sun's ecliptic longitude at `at`. Not reduced into 0 to 360: the mean longitude keeps the
/// sign of fmod, so instants well before 2000 give negative values.
double eclipticLongitude(Date at) noexcept;

/// Whether the elevation at the place and moment is above −0.833 (the upper limb on the horizon
/// with standard refraction).
bool isDaylight(double latitude, double longitude, Date at) noexcept;

}  // namespace SolarPosition

}  // namespace varnel
