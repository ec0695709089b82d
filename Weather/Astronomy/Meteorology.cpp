/*
 * Closed-form weather quantities built from temperature, humidity, wind and direction.
 * apparentTemperature chooses between an inline wind chill and heatIndex, or returns the
 * temperature unchanged. Two local helpers are shared: percent clamps humidity for the regression,
 * and finiteOrNone turns an overflowing result into none.
 */
#include "Weather/Astronomy/Meteorology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace varnel::Meteorology {

namespace {

constexpr double radiansPerDegree = std::numbers::pi / 180;

// Relative humidity in per cent: 0 when not above 0, capped at 100.
double percent(double humidity) noexcept { return humidity <= 0 ? 0 : std::min(humidity, 1.0) * 100; }

// A result that overflowed (a temperature at a pole of the formula) is none rather than NaN.
std::optional<double> finiteOrNone(double value) noexcept {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> dewPoint(double temperature, double humidity) noexcept {
    if (!std::isfinite(temperature) || !std::isfinite(humidity) || humidity <= 0) return std::nullopt;
    // With humidity capped at 1, gamma at 100% is just the Magnus term, so the dew point equals
    // the temperature. Example: 20 °C and 0.5 give gamma = −0.693 + 1.340 = 0.647, so the dew
    // point is 243.04·0.647/16.978 ≈ 9.26 °C.
    const double gamma = std::log(std::min(humidity, 1.0)) + 17.625 * temperature / (243.04 + temperature);
    return finiteOrNone(243.04 * gamma / (17.625 - gamma));
}

double apparentTemperature(double temperature, std::optional<double> humidity,
                           std::optional<double> windSpeed) noexcept {
    if (!std::isfinite(temperature)) return temperature;
    if (temperature <= 10 && windSpeed && std::isfinite(*windSpeed)) {
        // The input wind is in m/s, but the chill formula and its 4.8 threshold use km/h.
        const double kilometresPerHour = 3.6 * *windSpeed;
        if (kilometresPerHour > 4.8) {
            const double power = std::pow(kilometresPerHour, 0.16);
            const double chill = 13.12 + 0.6215 * temperature - 11.37 * power + 0.3965 * temperature * power;
            // Just past the thresholds the formula can give more than the air temperature, so the
            // result is capped at it.
            return std::min(chill, temperature);
        }
    }
    // When the wind chill does not apply and the humidity is missing, non-finite or below 0.4,
    // control falls through to the plain temperature.
    if (temperature >= 27 && humidity && std::isfinite(*humidity) && *humidity >= 0.4)
        return heatIndex(temperature, *humidity);
    return temperature;
}

std::optional<double> steadmanApparentTemperature(double temperature, double humidity,
                                                  double windSpeed) noexcept {
    if (!std::isfinite(temperature) || !std::isfinite(humidity) || !std::isfinite(windSpeed))
        return std::nullopt;
    // This is the vapour pressure in hPa: the humidity (0 when not above 0, capped at 1) times
    // 6.105, times the exponential term.
    const double vapourPressure = (humidity <= 0 ? 0 : std::min(humidity, 1.0) * 6.105) *
                                  std::exp(17.27 * temperature / (237.7 + temperature));
    const double wind = windSpeed > 0 ? windSpeed : 0;
    return finiteOrNone(temperature + 0.33 * vapourPressure - 0.7 * wind - 4);
}

double heatIndex(double temperature, double humidity) noexcept {
    const double f = temperature * 9 / 5 + 32;
    const double r = percent(humidity);
    // This is the simple estimate in Fahrenheit. The full regression replaces it only when its
    // mean with f reaches 80. Example: 30 °C (86 °F) at r = 50 gives s ≈ 86.65, so the mean is ≈
    // 86.3 and the regression is used.
    double s = 0.5 * (f + 61 + (f - 68) * 1.2 + 0.094 * r);
    if ((f + s) / 2 >= 80) {
        s = -42.379 + 2.04901523 * f + 10.14333127 * r - 0.22475541 * f * r - 0.00683783 * f * f -
            0.05481717 * r * r + 0.00122874 * f * f * r + 0.00085282 * f * r * r - 0.00000199 * f * f * r * r;
        if (f >= 80 && f <= 112 && r < 13)
            s -= ((13 - r) / 4) * std::sqrt((17 - std::abs(f - 95)) / 17);
        else if (f >= 80 && f <= 87 && r > 85)
            s += ((r - 85) / 10) * ((87 - f) / 5);
    }
    const double celsius = (s - 32) * 5 / 9;
    // If the regression comes out below the input, the input temperature is returned instead.
    return temperature <= celsius ? celsius : temperature;
}

int beaufort(double windSpeed) noexcept {
    constexpr std::array<double, 12> upperBounds{0.5,  1.6,  3.4,  5.5,  8.0,  10.8,
                                                 13.9, 17.2, 20.8, 24.5, 28.5, 32.7};
    // NaN fails every `<` comparison, so without this check it would fall out of the loop as force
    // 12.
    if (std::isnan(windSpeed)) return 0;
    for (std::size_t force = 0; force < upperBounds.size(); ++force) {
        // Each bound is exclusive, so exactly 0.5 m/s is force 1.
        if (windSpeed < upperBounds[force]) return static_cast<int>(force);
    }
    return 12;
}

CompassPoint compassPoint(double direction) noexcept {
    if (!std::isfinite(direction)) return CompassPoint::north;
    // The inner fmod can leave a negative remainder; adding 360 and taking fmod again lands in [0,
    // 360). Example: −10 gives 350.
    const double a = std::fmod(std::fmod(direction, 360) + 360, 360);
    // Rounding sends exact halves up, so 22.5/45 = 0.5 becomes 1 (north-east). Index 8, reached
    // from 337.5 upward, wraps back to north.
    const auto index = static_cast<std::size_t>(std::round(a / 45)) % allCompassPoints.size();
    return allCompassPoints[index];
}

std::optional<double> dominantDirection(std::span<const std::pair<double, double>> directionsAndSpeeds,
                                        double minimumConsistency) noexcept {
    double x = 0;
    double y = 0;
    double total = 0;
    for (const auto& [direction, speed] : directionsAndSpeeds) {
        if (!std::isfinite(direction) || !std::isfinite(speed) || speed <= 0) continue;
        // Each kept pair adds a vector of its speed's length pointing along its direction.
        x += speed * std::cos(direction * radiansPerDegree);
        y += speed * std::sin(direction * radiansPerDegree);
        total += speed;
    }
    if (!(total > 0)) return std::nullopt;
    const double consistency = std::sqrt(x * x + y * y) / total;
    // The comparison is strict, so a consistency equal to the minimum gives none. Opposite winds
    // of equal speed, such as 0° and 180°, give x = y = 0 and a consistency of 0.
    if (!(minimumConsistency < consistency)) return std::nullopt;
    const double mean = std::atan2(y, x) / radiansPerDegree;
    // atan2 returns −180 to 180, so negative means are shifted up by 360.
    return mean < 0 ? mean + 360 : mean;
}

UVCategory uvCategory(double index) noexcept {
    // A NaN index fails every threshold and so ends as low.
    if (index >= 11) return UVCategory::extreme;
    if (index >= 8) return UVCategory::veryHigh;
    if (index >= 6) return UVCategory::high;
    if (index >= 3) return UVCategory::moderate;
    return UVCategory::low;
}

}  // namespace varnel::Meteorology
