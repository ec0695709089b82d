#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include "UI/Sensors/SensorFanRow.h"
#include "UI/Sensors/SensorFrequencyRow.h"
#include "UI/Sensors/SensorOtherRow.h"
#include "UI/Sensors/SensorTemperatureRow.h"

/// Equality by shown value: sensor readings change in their last decimals at every sample while
/// the interface shows them rounded, so rows (and lists of rows) compare equal when they would
/// show the same texts. The observable view models store an equal list silently and announce only
/// a list that differs.
///
/// The keys follow the texts of VNFormat: a key is none where the text is the missing dash, which
/// includes readings too large for any whole-number text (magnitude 1e15 or more, a garbage
/// reading): those compare equal to an absent reading instead of converting out of range.
namespace varnel {

/// A temperature's shown key: (whole °C, whole °F), halves away from zero, with
/// °F = °C × 9 / 5 + 32; none when absent, not finite or not showable as whole numbers.
using TemperatureKey = std::pair<std::int64_t, std::int64_t>;
std::optional<TemperatureKey> temperatureKey(std::optional<double> celsius) noexcept;

/// A frequency's shown key: none when absent, not finite, not above 0 or not showable. Otherwise
/// m = whole megahertz (halves away from zero); below 1000 the key is (megahertz, m, 0); from 1000
/// it is (gigahertz, hundredths of a gigahertz, tenths of a gigahertz), both halves to even: the
/// two- and one-decimal gigahertz texts.
struct FrequencyKey {
    enum class Scale : std::uint8_t { megahertz, gigahertz };
    Scale scale = Scale::megahertz;
    std::int64_t first = 0;
    std::int64_t second = 0;
    friend bool operator==(const FrequencyKey&, const FrequencyKey&) = default;
};
std::optional<FrequencyKey> frequencyKey(std::optional<double> hertz) noexcept;

/// The whole rpm a fan shows, halves away from zero; none when absent, not finite or not showable.
std::optional<std::int64_t> fanRPMKey(const SensorFanRow& fan) noexcept;

/// The whole percent of its range a fan shows: 0 for a stopped fan (rpm below 50); for a running
/// fan with both limits and minimum below maximum, min(1, fraction) × 100 rounded halves away from
/// zero, 0 for a negative fraction; none otherwise (also for an rpm that is absent or not a
/// number).
std::optional<std::int64_t> fanPercentKey(const SensorFanRow& fan) noexcept;

/// Whether two lists show the same: the same length and pairwise shown-equal rows. A list is equal
/// to itself at once.
bool sameShownTemperatures(std::span<const SensorOtherRow> a, std::span<const SensorOtherRow> b) noexcept;
bool sameShownSensorTemperatures(std::span<const SensorTemperatureRow> a,
                                 std::span<const SensorTemperatureRow> b) noexcept;
bool sameShownFrequencies(std::span<const SensorFrequencyRow> a,
                          std::span<const SensorFrequencyRow> b) noexcept;
bool sameShownFanReadings(std::span<const SensorFanRow> a, std::span<const SensorFanRow> b) noexcept;

}  // namespace varnel
