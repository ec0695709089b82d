#include "Weather/Astronomy/SolarPosition.h"

#include <cmath>
#include <numbers>

namespace varnel::SolarPosition {

namespace {

constexpr double radiansPerDegree = std::numbers::pi / 180;

// Days since the J2000.0 epoch (2000-01-01 12:00 UTC), from the Julian date of the instant.
double daysSinceJ2000(Date at) noexcept { return secondsSinceEpoch(at) / 86400 + 2440587.5 - 2451545; }

// The ecliptic longitude (degrees) for `d` days since J2000.0. fmod keeps the sign of its first
// argument, and neither the mean longitude nor the anomaly is brought back into 0 to 360.
double eclipticLongitudeAt(double d) noexcept {
    const double meanLongitude = std::fmod(280.46 + 0.9856474 * d, 360);
    const double meanAnomaly = std::fmod(357.528 + 0.9856003 * d, 360) * radiansPerDegree;
    return meanLongitude + 1.915 * std::sin(meanAnomaly) + 0.02 * std::sin(2 * meanAnomaly);
}

}  // namespace

double eclipticLongitude(Date at) noexcept { return eclipticLongitudeAt(daysSinceJ2000(at)); }

double elevation(double latitude, double longitude, Date at) noexcept {
    const double d = daysSinceJ2000(at);
    const double lambda = eclipticLongitudeAt(d) * radiansPerDegree;
    const double obliquity = (23.439 - 0.0000004 * d) * radiansPerDegree;
    const double siderealHours = std::fmod(18.697374558 + 24.06570982441908 * d, 24);
    const double localSidereal = (longitude + 15 * siderealHours) * radiansPerDegree;
    const double phi = latitude * radiansPerDegree;
    // sin h = sin φ sin δ + cos φ cos δ cos H, with the declination δ = asin(sin ε sin λ), the right
    // ascension α = atan2(cos ε sin λ, cos λ) and the hour angle H = θ − α. Since cos δ cos α = cos λ
    // and cos δ sin α = cos ε sin λ, cos δ cos H = cos θ cos λ + sin θ cos ε sin λ: the same value
    // (to about 1e-11°) without the inverse functions, which the day scans call hundreds of times.
    const double sinLambda = std::sin(lambda);
    const double cosDeltaCosH = std::cos(localSidereal) * std::cos(lambda) +
                                std::sin(localSidereal) * std::cos(obliquity) * sinLambda;
    double x = std::sin(phi) * std::sin(obliquity) * sinLambda + std::cos(phi) * cosDeltaCosH;
    if (x <= -1)
        x = -1;
    else if (x > 1)
        x = 1;
    return std::asin(x) / radiansPerDegree;
}

bool isDaylight(double latitude, double longitude, Date at) noexcept {
    return elevation(latitude, longitude, at) > -0.833;
}

}  // namespace varnel::SolarPosition
