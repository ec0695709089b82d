#pragma once

#include <cstdint>
#include <optional>

namespace varnel {

/// The rules by which numbers read from forecast answers become integers, codes and delays. Each
/// tests the number before converting it, so no conversion ever leaves the range of its type.
/// Pure functions, callable from any thread.
namespace WeatherNumber {

/// The largest magnitude that `integer` and `code` accept.
inline constexpr double limit = 1e9;

/// `value` rounded to the nearest integer, halves away from zero (2.5 gives 3, −2.5 gives −3); none
/// when it is absent, not finite or beyond `limit` in magnitude.
std::optional<std::int64_t> integer(std::optional<double> value) noexcept;

/// `value` as an integer code (a WMO weather code); none when it is absent, not finite, has a
/// fractional part or lies beyond `limit` in magnitude.
std::optional<std::int64_t> code(std::optional<double> value) noexcept;

/// `value` as a delay in seconds; none when it is absent, not finite, below 0 or above `maximum`.
std::optional<double> delay(std::optional<double> value, double maximum) noexcept;

}  // namespace WeatherNumber

}  // namespace varnel
