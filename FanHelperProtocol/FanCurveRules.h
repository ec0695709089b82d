#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "FanHelperProtocol/FanCurvePoint.h"

namespace varnel {

/// What is wrong with a curve, the first thing found in the rules' order. Never sent: the helper
/// answers `outOfRange` for `speedOutOfRange` and `invalidCurve` for the others.
enum class FanCurveProblem : std::uint8_t {
    pointCount,  ///< fewer than 2 or more than 6 points
    temperature,  ///< a temperature not finite or outside 30…100 °C, or less than 2 °C above the one before
    speedOutOfRange,  ///< a speed not finite or outside the fan's range
    decreasing,       ///< a speed below the one before it
    slowWhenHot,      ///< too slow at 95 °C
};

/// The one set of fan-curve limits, used by the application's fan control and by the fan-control
/// helper so that both judge a curve alike, and the curve's speed at a temperature. Everything is
/// computed in 32-bit floats in the order written, with no fused multiply-add (this library is
/// built with -ffp-contract=off). Pure functions; any thread.
namespace FanCurveRules {

/// A closed interval, both bounds included; a NaN lies in none.
template <class T>
struct ClosedRange {
    T lowerBound{};
    T upperBound{};

    constexpr bool contains(T value) const noexcept { return lowerBound <= value && value <= upperBound; }
    friend constexpr bool operator==(const ClosedRange&, const ClosedRange&) = default;
};

/// How many points a curve has.
inline constexpr ClosedRange<std::size_t> pointCount{2, 6};
/// Where a point's temperature may lie, °C.
inline constexpr ClosedRange<float> temperatures{30, 100};
/// The least rise in temperature from one point to the next, °C.
inline constexpr float minimumGap = 2;
/// The temperature at which the curve must already run the fan fast, °C.
inline constexpr float safeFrom = 95;
/// The share of the fan's range the curve must reach at `safeFrom`.
inline constexpr float safeFraction = 0.5f;

/// The curve's speed at `celsius`, rpm; nullopt for no points. The points are taken in list order,
/// neither sorted nor checked: at or below the first point's temperature its speed, at or above
/// the last's the last speed, else interpolated linearly from the first point at or above the
/// temperature and the one before it; a NaN temperature gives the last speed.
std::optional<float> rpm(float celsius, std::span<const FanCurvePoint> points) noexcept;

/// The first problem of the curve for a fan of speed `limits` (minimum…maximum rpm), or nullopt
/// when it is acceptable. Checked in this order: the number of points; each point in turn, its
/// temperature then its speed; each pair of neighbours in turn, the gap then the fall; last, the
/// speed at 95 °C against (lower + (upper − lower) × 0.5) − 0.5.
std::optional<FanCurveProblem> problem(std::span<const FanCurvePoint> points,
                                       ClosedRange<float> limits) noexcept;

}  // namespace FanCurveRules

}  // namespace varnel
