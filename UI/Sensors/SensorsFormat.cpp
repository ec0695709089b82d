/*
 * Turns optional sensor figures into texts, and into shown keys that say whether two figures would
 * print the same. The text functions send none to the missing text, and for power, volts and
 * amperes a non-finite value too; otherwise they hand the figure to VNFormat. value picks one of
 * them by a row's unit. The key functions repeat the rounding of those texts in whole numbers.
 * power's text and shownPower share shownMilliwatts, so the two choose milliwatts or watts the
 * same way.
 */
#include "UI/Sensors/SensorsFormat.h"

#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Values/ShownValueEquality.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNFormat.h"

namespace varnel::SensorsFormat {

namespace {

std::string missingText() { return std::string(VNFormat::missing); }

// Halves to even (the default rounding mode), as ICU rounds the fraction digits of the texts.
std::optional<std::int64_t> nearestEven(double x) noexcept { return VNFormat::toWhole(std::nearbyint(x)); }
// Halves away from zero, as the whole-number texts round.
std::optional<std::int64_t> nearest(double x) noexcept { return VNFormat::toWhole(std::round(x)); }

// Scales and rounds like the text: 0.25 at scale 10 gives 2.5, which rounds to the even 2, key [2,
// 0]. −0.04 gives tenths 0 with the sign bit set, key [0, 1], so it never equals the key of +0.04,
// [0, 0]. A non-finite value, or no whole value from VNFormat::toWhole, gives none.
std::optional<ShownKey> scaledKey(std::optional<double> value, double scale) noexcept {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    const std::optional<std::int64_t> scaled = nearestEven(*value * scale);
    if (!scaled) return std::nullopt;
    // A negative value whose digits are all zero shows a minus sign ("-0.0").
    return ShownKey{*scaled, (*scaled == 0 && std::signbit(*value)) ? 1 : 0};
}

// The whole milliwatts of a power below 1 W in magnitude, or none where the text is in watts.
std::optional<std::int64_t> shownMilliwatts(double watts) noexcept {
    // Rounded halves away from zero before the range test: 0.4 W gives 400, while 0.9996 W gives
    // 1000 and −0.9996 W gives −1000; both of those fall outside the range, so such powers print
    // in watts.
    const std::optional<std::int64_t> milliwatts = nearest(watts * 1000);
    if (!milliwatts || *milliwatts <= -1000 || *milliwatts >= 1000) return std::nullopt;
    return milliwatts;
}

}  // namespace

double degrees(double celsius, TemperatureUnit unit) noexcept {
    // 100 °C gives 100 × 9 / 5 + 32 = 212 °F; any unit other than Fahrenheit returns the input
    // unchanged.
    return unit == TemperatureUnit::fahrenheit ? celsius * 9 / 5 + 32 : celsius;
}

std::string temperature(std::optional<double> celsius, TemperatureUnit unit, bool compact) {
    return celsius ? VNFormat::temperature(*celsius, unit, compact) : missingText();
}

std::string watts(std::optional<double> watts, bool compact) {
    return watts ? VNFormat::watts(*watts, compact) : missingText();
}

std::string frequency(std::optional<double> hertz, bool compact) {
    return hertz ? VNFormat::frequency(*hertz, compact) : missingText();
}

std::string rpm(std::optional<double> rpm, bool compact) {
    return rpm ? VNFormat::rpm(*rpm, compact) : missingText();
}

std::string power(std::optional<double> watts) {
    if (!watts || !std::isfinite(*watts)) return missingText();
    // The milliwatt text is chosen by the magnitude of its rounded figure, so that a negative
    // power rounding to −1000 mW reads in watts like its positive counterpart.
    if (shownMilliwatts(*watts)) return VNFormat::milliwatts(*watts * 1000);
    return VNFormat::value(*watts, 1, "W");
}

std::string volts(std::optional<double> volts) {
    if (!volts || !std::isfinite(*volts)) return missingText();
    return VNFormat::value(*volts, 1, "V");
}

std::string amperes(std::optional<double> amperes) {
    if (!amperes || !std::isfinite(*amperes)) return missingText();
    return VNFormat::value(*amperes, 2, "A");
}

std::string value(std::optional<double> number, SensorUnit unit, TemperatureUnit temperatureUnit) {
    switch (unit) {
        case SensorUnit::celsius:
            return temperature(number, temperatureUnit, false);
        case SensorUnit::rpm:
            return rpm(number, false);
        case SensorUnit::watts:
            return power(number);
        case SensorUnit::volts:
            return volts(number);
        case SensorUnit::amperes:
            return amperes(number);
        case SensorUnit::hertz:
            return frequency(number, false);
    }
    // Reached only for a unit value outside the enumeration.
    return missingText();
}

std::string levelTitle(std::optional<std::string_view> name, std::int64_t fallbackIndex) {
    // An absent name compares unequal to both literals and falls through to the fallback.
    if (name == "Performance") return tr("Performance", "Performance", "Sensors: CPU performance level");
    if (name == "Efficiency") return tr("Efficiency", "Efficiency", "Sensors: CPU performance level");
    if (name && !name->empty()) return std::string(*name);
    // fallbackIndex counts from zero, so index 0 reads "Level 1".
    return substituted(tr("Level %lld", "Level %lld", "Sensors: a CPU performance level without a name"),
                       "%lld", std::to_string(fallbackIndex + 1));
}

std::optional<ShownKey> shownTenths(std::optional<double> value) noexcept { return scaledKey(value, 10); }

std::optional<ShownKey> shownHundredths(std::optional<double> value) noexcept {
    return scaledKey(value, 100);
}

std::optional<ShownKey> shownFrequency(std::optional<double> hertz) noexcept {
    const std::optional<FrequencyKey> key = frequencyKey(hertz);
    if (!key) return std::nullopt;
    // The leading 0 or 1 marks the scale, so a megahertz key never equals a gigahertz key even
    // when the other numbers match.
    if (key->scale == FrequencyKey::Scale::megahertz) return ShownKey{0, key->first};
    return ShownKey{1, key->first, key->second};
}

std::optional<ShownKey> shownTemperature(std::optional<double> celsius) noexcept {
    const std::optional<TemperatureKey> key = temperatureKey(celsius);
    if (!key) return std::nullopt;
    return ShownKey{key->first, key->second};
}

std::optional<ShownKey> shownPower(std::optional<double> watts) noexcept {
    if (!watts || !std::isfinite(*watts)) return std::nullopt;
    // 0.25 W gives whole 0 and 250 mW, key [0, 250, 0]; 12.34 W gives tenths round(123.4) = 123
    // and whole 12, key [1, 123, 12].
    const std::optional<std::int64_t> whole = nearest(*watts);
    if (!whole) return std::nullopt;
    if (const std::optional<std::int64_t> milliwatts = shownMilliwatts(*watts))
        return ShownKey{0, *milliwatts, *whole};
    const std::optional<std::int64_t> tenths = nearestEven(*watts * 10);
    if (!tenths) return std::nullopt;
    return ShownKey{1, *tenths, *whole};
}

}  // namespace varnel::SensorsFormat
