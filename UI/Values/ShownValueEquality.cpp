/*
 * Decides whether sensor rows would look the same on screen. Each reading is reduced to the whole
 * numbers its text shows: rounded Celsius and Fahrenheit, megahertz or gigahertz hundredths and
 * tenths, and fan rpm and percent. Rows compare by these keys plus their identifying fields, and
 * the span functions compare whole lists in order.
 */
#include "UI/Values/ShownValueEquality.h"

#include <algorithm>
#include <cmath>
#include "UI/Values/VNFormat.h"

namespace varnel {

namespace {

// Halves away from zero, checked: none where the whole-number text would be missing.
std::optional<std::int64_t> nearest(double x) noexcept { return VNFormat::toWhole(std::round(x)); }

// Halves to even (the default rounding mode), checked the same way.
std::optional<std::int64_t> nearestEven(double x) noexcept { return VNFormat::toWhole(std::nearbyint(x)); }

bool isStopped(const SensorFanRow& fan) noexcept {
    // A fan with no rpm reading never counts as stopped.
    return fan.rpm.has_value() && *fan.rpm < SensorFanRow::stoppedBelowRPM;
}

template <typename Row>
bool sameRows(std::span<const Row> a, std::span<const Row> b) noexcept {
    if (a.size() != b.size()) return false;
    // The same storage with the same length is equal without comparing rows.
    if (a.data() == b.data()) return true;
    return std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

std::optional<TemperatureKey> temperatureKey(std::optional<double> celsius) noexcept {
    if (!celsius || !std::isfinite(*celsius)) return std::nullopt;
    const std::optional<std::int64_t> c = nearest(*celsius);
    // Fahrenheit gets its own key because Celsius values that round alike can round apart in
    // Fahrenheit. For example, 20.2 °C and 20.4 °C give 68 and 69.
    const std::optional<std::int64_t> f = nearest(*celsius * 9 / 5 + 32);
    if (!c || !f) return std::nullopt;
    return TemperatureKey{*c, *f};
}

std::optional<FrequencyKey> frequencyKey(std::optional<double> hertz) noexcept {
    // Zero and negative frequencies give no key.
    if (!hertz || !std::isfinite(*hertz) || !(*hertz > 0)) return std::nullopt;
    const std::optional<std::int64_t> megahertz = nearest(*hertz / 1'000'000);
    if (!megahertz) return std::nullopt;
    // Below 1000 MHz the key is whole megahertz. For example, 999.4 MHz gives 999, while 999.6 MHz
    // rounds to 1000 and takes the gigahertz branch.
    if (*megahertz < 1000) return FrequencyKey{FrequencyKey::Scale::megahertz, *megahertz, 0};
    const double gigahertz = *hertz / 1'000'000'000;
    // Keeps both the hundredths and the tenths, with halves rounded to even: 2.25 GHz gives 225
    // and 22.
    const std::optional<std::int64_t> hundredths = nearestEven(gigahertz * 100);
    const std::optional<std::int64_t> tenths = nearestEven(gigahertz * 10);
    if (!hundredths || !tenths) return std::nullopt;
    return FrequencyKey{FrequencyKey::Scale::gigahertz, *hundredths, *tenths};
}

std::optional<std::int64_t> fanRPMKey(const SensorFanRow& fan) noexcept {
    if (!fan.rpm || !std::isfinite(*fan.rpm)) return std::nullopt;
    return nearest(*fan.rpm);
}

std::optional<std::int64_t> fanPercentKey(const SensorFanRow& fan) noexcept {
    // A stopped fan shows 0, checked before the limits so that it needs none.
    if (isStopped(fan)) return 0;
    if (!fan.rpm || std::isnan(*fan.rpm) || !fan.minimumRPM || !fan.maximumRPM) return std::nullopt;
    // The limits must span a positive range, or the fraction would divide by zero or be inverted.
    if (!(*fan.minimumRPM < *fan.maximumRPM)) return std::nullopt;
    const double fraction = (*fan.rpm - *fan.minimumRPM) / (*fan.maximumRPM - *fan.minimumRPM);
    if (std::isnan(fraction)) return std::nullopt;  // an infinite rpm between infinite limits
    // Readings below the minimum give 0 and above the maximum give 100. For example, limits
    // 1000–5000 at 3000 rpm give 50.
    if (fraction < 0) return 0;
    return nearest(std::min(1.0, fraction) * 100);
}

bool operator==(const SensorOtherRow& a, const SensorOtherRow& b) noexcept {
    return a.key == b.key && a.name == b.name && temperatureKey(a.celsius) == temperatureKey(b.celsius);
}

bool operator==(const SensorTemperatureRow& a, const SensorTemperatureRow& b) noexcept {
    return a.kind == b.kind && a.sensorCount == b.sensorCount &&
           temperatureKey(a.maximum) == temperatureKey(b.maximum);
}

bool operator==(const SensorFrequencyRow& a, const SensorFrequencyRow& b) noexcept {
    return a.id == b.id && a.title == b.title && a.titleCountsCores == b.titleCountsCores &&
           frequencyKey(a.hertz) == frequencyKey(b.hertz);
}

bool operator==(const SensorFanRow& a, const SensorFanRow& b) noexcept {
    // Fan rows also compare their exact limits and stopped state, besides the rounded rpm and
    // percent.
    return a.index == b.index && a.position == b.position && a.minimumRPM == b.minimumRPM &&
           a.maximumRPM == b.maximumRPM && isStopped(a) == isStopped(b) && fanRPMKey(a) == fanRPMKey(b) &&
           fanPercentKey(a) == fanPercentKey(b);
}

// Order matters: the same rows in another order are not equal.
bool sameShownTemperatures(std::span<const SensorOtherRow> a, std::span<const SensorOtherRow> b) noexcept {
    return sameRows(a, b);
}

bool sameShownSensorTemperatures(std::span<const SensorTemperatureRow> a,
                                 std::span<const SensorTemperatureRow> b) noexcept {
    return sameRows(a, b);
}

bool sameShownFrequencies(std::span<const SensorFrequencyRow> a,
                          std::span<const SensorFrequencyRow> b) noexcept {
    return sameRows(a, b);
}

bool sameShownFanReadings(std::span<const SensorFanRow> a, std::span<const SensorFanRow> b) noexcept {
    return sameRows(a, b);
}

}  // namespace varnel
