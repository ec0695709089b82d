#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include "UI/Sensors/SensorUnit.h"
#include "UI/Values/TemperatureUnit.h"

/// The texts of sensor figures, on top of VNFormat: one rule for absent figures (the em dash
/// U+2014), the text of a row by its unit, CPU level titles, and the shown keys by which rows
/// compare what their texts show. "One fraction digit" is VNFormat's number style with exactly
/// one fraction digit, grouping on, in the current locale (ICU, halves to even); whole numbers
/// round halves away from zero. Pure functions; texts that need the catalog run on the main
/// thread.
namespace varnel::SensorsFormat {

/// A shown key: up to three whole numbers. Two figures show the same text exactly when their keys
/// are equal; a figure without a text has no key (none), and none equals none.
class ShownKey {
public:
    constexpr ShownKey() = default;
    constexpr ShownKey(std::initializer_list<std::int64_t> numbers) noexcept {
        for (std::int64_t number : numbers) {
            if (count_ == numbers_.size()) break;
            numbers_[count_++] = number;
        }
    }
    constexpr std::span<const std::int64_t> numbers() const noexcept { return {numbers_.data(), count_}; }

    friend constexpr bool operator==(const ShownKey& a, const ShownKey& b) noexcept {
        if (a.count_ != b.count_) return false;
        for (std::size_t i = 0; i < a.count_; ++i)
            if (a.numbers_[i] != b.numbers_[i]) return false;
        return true;
    }

private:
    std::array<std::int64_t, 3> numbers_{};
    std::size_t count_ = 0;
};

/// The Celsius value `celsius` in `unit`: c × 9 / 5 + 32 for Fahrenheit.
double degrees(double celsius, TemperatureUnit unit) noexcept;

/// "—" for none, else VNFormat::temperature.
std::string temperature(std::optional<double> celsius, TemperatureUnit unit, bool compact);
/// "—" for none, else VNFormat::watts.
std::string watts(std::optional<double> watts, bool compact);
/// "—" for none, else VNFormat::frequency.
std::string frequency(std::optional<double> hertz, bool compact);
/// "—" for none, else VNFormat::rpm.
std::string rpm(std::optional<double> rpm, bool compact);
/// The power text: "—" for none or not finite; whole milliwatts while the milliwatts, rounded
/// halves away from zero, are below 1000 in magnitude (negative values too); otherwise one fraction
/// digit, U+202F, "W". So ±0.9996 W reads "1.0 W" and "−1.0 W", never "1000 mW".
std::string power(std::optional<double> watts);
/// "—" for none or not finite, else one fraction digit, U+202F, "V".
std::string volts(std::optional<double> volts);
/// "—" for none or not finite, else two fraction digits, U+202F, "A".
std::string amperes(std::optional<double> amperes);
/// The text of a row's figure by its unit: temperatures and rpm not compact, watts as `power`,
/// volts and amperes as above, hertz by VNFormat::frequency not compact; "—" for none.
std::string value(std::optional<double> number, SensorUnit unit, TemperatureUnit temperatureUnit);
/// The title of a CPU performance level: "Performance" and "Efficiency" (exact) localised; any
/// other non-empty name as it is; no name or an empty one the localised "Level %lld" with
/// `fallbackIndex` + 1.
std::string levelTitle(std::optional<std::string_view> name, std::int64_t fallbackIndex);

/// [tenths halves to even, 1 when those tenths are 0 and the value is negative else 0]; none for
/// none or not finite. The key of one-fraction-digit texts (volts).
std::optional<ShownKey> shownTenths(std::optional<double> value) noexcept;
/// The same with hundredths: the key of two-fraction-digit texts (amperes).
std::optional<ShownKey> shownHundredths(std::optional<double> value) noexcept;
/// None for none, not finite or not above 0; [0, whole megahertz] below 1000 MHz (halves away
/// from zero), else [1, hundredths of a GHz, tenths of a GHz] (halves to even).
std::optional<ShownKey> shownFrequency(std::optional<double> hertz) noexcept;
/// [whole °C, whole °F], halves away from zero; none for none or not finite.
std::optional<ShownKey> shownTemperature(std::optional<double> celsius) noexcept;
/// The key of `power`: [0, whole milliwatts, whole watts] where the text is in milliwatts, else
/// [1, tenths of a watt halves to even, whole watts]; none for none or not finite.
std::optional<ShownKey> shownPower(std::optional<double> watts) noexcept;

}  // namespace varnel::SensorsFormat
