/*
 * Converts optional doubles to integers, codes and delays only after checking them. integer and
 * code share withinLimit, so every value reaching the int64_t cast lies within ±1e9.
 */
#include "Weather/WeatherNumber.h"

#include <cmath>

namespace varnel::WeatherNumber {

namespace {

bool withinLimit(std::optional<double> value) noexcept {
    return value && std::isfinite(*value) && std::abs(*value) <= limit;
}

}  // namespace

std::optional<std::int64_t> integer(std::optional<double> value) noexcept {
    if (!withinLimit(value)) return std::nullopt;
    return static_cast<std::int64_t>(std::round(*value));
}

std::optional<std::int64_t> code(std::optional<double> value) noexcept {
    // A value equal to its truncation has no fraction: 61.0 gives 61, and 61.5 gives none.
    if (!withinLimit(value) || std::trunc(*value) != *value) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

std::optional<double> delay(std::optional<double> value, double maximum) noexcept {
    // Both 0 and maximum itself are accepted.
    if (!value || !std::isfinite(*value) || *value < 0 || *value > maximum) return std::nullopt;
    return value;
}

}  // namespace varnel::WeatherNumber
