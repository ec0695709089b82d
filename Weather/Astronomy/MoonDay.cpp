#include "Weather/Astronomy/MoonDay.h"

#include <algorithm>
#include <cmath>
#include "Weather/Astronomy/Astronomy.h"
#include "Weather/Astronomy/SolarPosition.h"

namespace varnel::Astronomy {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double radiansPerDegree = pi / 180;
constexpr double degreesPerRadian = 180 / pi;
constexpr double horizon = -0.833;

double sinDegrees(double x) noexcept { return std::sin(x * radiansPerDegree); }
double cosDegrees(double x) noexcept { return std::cos(x * radiansPerDegree); }
double atan2Degrees(double y, double x) noexcept { return std::atan2(y, x) * degreesPerRadian; }

// Into [0, 360): fmod keeps the sign of x, so a negative remainder is brought up once.
double norm(double x) noexcept { return std::fmod(std::fmod(x, 360) + 360, 360); }

// The Julian date of an instant.
double julianDate(Date at) noexcept { return secondsSinceEpoch(at) / 86400 + 2440587.5; }

// Days since 1999-12-31 00:00 UTC, the epoch of the lunar elements.
double lunarDay(Date at) noexcept { return julianDate(at) - 2451543.5; }

// Days since 2000-01-01 12:00 UTC, the epoch of the sidereal time.
double solarDay(Date at) noexcept { return julianDate(at) - 2451545; }

}  // namespace

MoonPosition moonPosition(double d) noexcept {
    // Orbital elements: ascending node, argument of perigee, mean anomaly; mean distance in Earth
    // radii, eccentricity, and the inclination of 5.1454° as its cosine and sine.
    const double N = norm(125.1228 - 0.0529538083 * d);
    const double w = norm(318.0634 + 0.1643573223 * d);
    const double M = norm(115.3654 + 13.0649929509 * d);
    constexpr double a = 60.2666;
    constexpr double e = 0.0549;
    constexpr double cosI = 0.995970314711613;
    constexpr double sinI = 0.08968351137890643;

    // Kepler's equation: a first guess, then five Newton steps.
    double E = M + degreesPerRadian * e * sinDegrees(M) * (1 + e * cosDegrees(M));
    for (int step = 0; step < 5; ++step)
        E = E - (E - degreesPerRadian * e * sinDegrees(E) - M) / (1 - e * cosDegrees(E));

    // In the orbit's plane (60.175709394486006 is a·√(1 − e²)), then on the ecliptic.
    const double xv = a * (cosDegrees(E) - e);
    const double yv = 60.175709394486006 * sinDegrees(E);
    const double v = atan2Degrees(yv, xv);
    const double r = std::sqrt(xv * xv + yv * yv);
    const double sinVW = sinDegrees(v + w);
    const double cosVW = cosDegrees(v + w);
    const double sinN = sinDegrees(N);
    const double cosN = cosDegrees(N);
    const double xh = r * (cosN * cosVW - sinN * sinVW * cosI);
    const double yh = r * (sinN * cosVW + cosN * sinVW * cosI);
    const double zh = r * sinVW * sinI;
    const double longitude0 = atan2Degrees(yh, xh);
    const double latitude0 = atan2Degrees(zh, std::sqrt(xh * xh + yh * yh));

    // The periodic terms' arguments: the sun's mean anomaly and longitude, the moon's mean
    // longitude, the mean elongation and the argument of latitude.
    const double Ms = norm(356.047 + 0.9856002585 * d);
    const double Ls = norm(282.9404 + 0.0000470935 * d + Ms);
    const double Lm = norm(N + w + M);
    const double D = norm(Lm - Ls);
    const double F = norm(Lm - N);

    const double longitude =
        norm(longitude0 - 1.274 * sinDegrees(M - 2 * D) + 0.658 * sinDegrees(2 * D) - 0.186 * sinDegrees(Ms) -
             0.059 * sinDegrees(2 * M - 2 * D) - 0.057 * sinDegrees(M - 2 * D + Ms) +
             0.053 * sinDegrees(M + 2 * D) + 0.046 * sinDegrees(2 * D - Ms) + 0.041 * sinDegrees(M - Ms) -
             0.035 * sinDegrees(D) - 0.031 * sinDegrees(M + Ms) - 0.015 * sinDegrees(2 * F - 2 * D) +
             0.011 * sinDegrees(M - 4 * D));
    const double latitude = latitude0 - 0.173 * sinDegrees(F - 2 * D) - 0.055 * sinDegrees(M - F - 2 * D) -
                            0.046 * sinDegrees(M + F - 2 * D) + 0.033 * sinDegrees(F + 2 * D) +
                            0.017 * sinDegrees(2 * M + F);
    const double distance = r - 0.58 * cosDegrees(M - 2 * D) - 0.46 * cosDegrees(2 * D);
    return {longitude, latitude, distance};
}

double moonElevation(double latitude, double longitude, Date at) noexcept {
    const double d = lunarDay(at);
    const MoonPosition moon = moonPosition(d);
    const double obliquity = 23.4393 - 0.0000003563 * d;

    // Ecliptic to equatorial.
    const double cosBeta = cosDegrees(moon.latitude);
    const double sinBeta = sinDegrees(moon.latitude);
    const double xe = cosDegrees(moon.longitude) * cosBeta;
    const double ye =
        sinDegrees(moon.longitude) * cosBeta * cosDegrees(obliquity) - sinBeta * sinDegrees(obliquity);
    const double ze =
        sinDegrees(moon.longitude) * cosBeta * sinDegrees(obliquity) + sinBeta * cosDegrees(obliquity);
    const double rightAscension = std::atan2(ye, xe);
    const double declination = std::atan2(ze, std::sqrt(xe * xe + ye * ye));

    const double siderealHours = std::fmod(18.697374558 + 24.06570982441908 * solarDay(at), 24);
    const double hourAngle = (longitude + 15 * siderealHours) * radiansPerDegree - rightAscension;
    const double phi = latitude * radiansPerDegree;
    const double x =
        std::sin(phi) * std::sin(declination) + std::cos(phi) * std::cos(declination) * std::cos(hourAngle);
    // Rounding can take the sine a hair beyond ±1 at the poles.
    const double altitude = std::asin(std::clamp(x, -1.0, 1.0));
    // The observer stands one Earth radius off the centre: the moon sits lower by the parallax.
    return (altitude - std::asin(1 / moon.distance) * std::cos(altitude)) * degreesPerRadian;
}

MoonIllumination moonIllumination(Date at) noexcept {
    const double moonLongitude = moonPosition(lunarDay(at)).longitude;
    const double elongation = norm(moonLongitude - SolarPosition::eclipticLongitude(at));
    return {(1 - cosDegrees(elongation)) / 2, elongation};
}

MoonDay moon(Date on, double latitude, double longitude, DayCalendar& calendar) {
    const DayWindow window = dayWindow(on, calendar);
    const Elevation elevation{moonElevation, latitude, longitude};
    const std::vector<Sample> scan = samples(window.start, window.end, elevation);
    const MoonIllumination lit = moonIllumination(window.start + (window.end - window.start) / 2);
    return {.moonrise = firstCrossing(scan, horizon, true, elevation),
            .moonset = firstCrossing(scan, horizon, false, elevation),
            .illumination = lit.fraction,
            .phase = moonPhase(lit.elongation)};
}

}  // namespace varnel::Astronomy
