/*
 * Applies the plausibility ranges to raw sensor values and returns nullopt instead of clamping;
 * celsius and rpm go through checked, and fanLimits checks both of its values with it.
 */
#include "Sensors/Access/PhysicalRange.h"

#include <cmath>

namespace varnel {

std::optional<double> PhysicalRange::celsius(std::optional<double> value) noexcept {
    // The exact-zero test runs first because 0 lies inside −20…150 and would otherwise pass.
    if (!value || *value == 0) return std::nullopt;
    return checked(value, temperature);
}

std::optional<double> PhysicalRange::checked(std::optional<double> value, ClosedRange range) noexcept {
    if (!value || !std::isfinite(*value) || !range.contains(*value)) return std::nullopt;
    return value;
}

std::optional<std::pair<double, double>> PhysicalRange::fanLimits(std::optional<double> minimum,
                                                                  std::optional<double> maximum) noexcept {
    // Short-circuiting means both optionals are dereferenced only after checked has found them
    // present.
    if (!checked(minimum, fanLimit) || !checked(maximum, fanLimit) || !(*minimum < *maximum))
        return std::nullopt;
    return std::pair{*minimum, *maximum};
}

std::optional<double> PhysicalRange::rpm(std::optional<double> speed,
                                         std::optional<double> maximum) noexcept {
    // The maximum is used as given, without validation: a maximum of 6000 gives a ceiling of 6300.
    const double ceiling = 1.05 * maximum.value_or(fanLimit.upperBound);
    return checked(speed, {0, ceiling});
}

}  // namespace varnel
