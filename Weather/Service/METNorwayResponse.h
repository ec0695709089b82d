#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Clock.h"

namespace varnel {

/// The parts of MET Norway's location forecast answer ("complete", version 2.0) that the provider
/// reads; every other key is passed over.
namespace METNorwayResponse {

/// The numbers of "data.instant.details" that are read, in this order.
enum class InstantValue : std::uint8_t {
    airPressureAtSeaLevel,
    airTemperature,
    apparentAirTemperature,
    cloudAreaFraction,
    dewPointTemperature,
    relativeHumidity,
    ultravioletIndexClearSky,
    windFromDirection,
    windSpeed,
    windSpeedOfGust,
};
inline constexpr std::size_t instantValueCount = 10;

/// The numbers of a period's "details" that are read, in this order.
enum class PeriodValue : std::uint8_t {
    airTemperatureMax,
    airTemperatureMin,
    precipitationAmount,
    probabilityOfPrecipitation,
};
inline constexpr std::size_t periodValueCount = 4;

/// A number of the answer as read: none when the key was missing or null. Not-finite values cannot
/// occur (the JSON reader refuses numbers out of range).
using Values10 = std::array<std::optional<double>, instantValueCount>;
using Values4 = std::array<std::optional<double>, periodValueCount>;

struct InstantDetails {
    Values10 values{};
    std::optional<double> operator[](InstantValue value) const noexcept {
        return values[static_cast<std::size_t>(value)];
    }
};

/// "next_1_hours" or "next_6_hours".
struct Period {
    /// "summary.symbol_code".
    std::optional<std::string> symbolCode;
    /// "details"; none when missing or null.
    std::optional<Values4> details;
    std::optional<double> operator[](PeriodValue value) const noexcept {
        if (!details) return std::nullopt;
        return (*details)[static_cast<std::size_t>(value)];
    }
};

/// One element of "properties.timeseries".
struct Entry {
    Date time{};
    /// "data.instant.details"; none when missing or null.
    std::optional<InstantDetails> details;
    std::optional<Period> nextHour;
    std::optional<Period> nextSixHours;
};

/// The entries of `body` in the order given; none when the body is not JSON, is not UTF-8, lacks
/// "properties", "properties.timeseries", an entry's "time", "data" or "data.instant", holds a
/// value of the wrong JSON type under a key that is read, or a "time" that is not a strict ISO 8601
/// date-time. Reads key by key without building a document tree.
std::optional<std::vector<Entry>> read(std::span<const std::uint8_t> body);

/// A strict ISO 8601 date-time with seconds and a zone: "YYYY-MM-DDThh:mm:ss" followed by "Z" or
/// "±hh:mm"; no fractional seconds, no lower-case separators. None for anything else, an
/// impossible date or time included, and for a year outside 1900 to 2200.
std::optional<Date> instant(std::string_view text) noexcept;

}  // namespace METNorwayResponse
}  // namespace varnel
