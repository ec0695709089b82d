/*
 * Computes a fan curve's speed at a temperature by linear interpolation between neighbouring
 * points, and checks a curve against the shared limits, the check reusing that interpolation for
 * its last test at 95 °C.
 */
#include "FanHelperProtocol/FanCurveRules.h"

#include <cmath>

namespace varnel::FanCurveRules {

std::optional<float> rpm(float celsius, std::span<const FanCurvePoint> points) noexcept {
    if (points.empty()) return std::nullopt;
    const FanCurvePoint& first = points.front();
    const FanCurvePoint& last = points.back();
    // Outside the curve's span the speed holds at the end point's value.
    if (celsius <= first.celsius) return first.rpm;
    if (celsius >= last.celsius) return last.rpm;
    // For points (40, 1500) and (60, 2500) at 50 °C: rise 10, share 0.5, step 500, giving 2000
    // rpm.
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (celsius <= points[i].celsius) {
            const FanCurvePoint& below = points[i - 1];
            const FanCurvePoint& above = points[i];
            const float rise = celsius - below.celsius;
            const float share = rise / (above.celsius - below.celsius);
            const float step = share * (above.rpm - below.rpm);
            return below.rpm + step;
        }
    }
    // Reached when every comparison fails, as for a NaN temperature.
    return last.rpm;
}

std::optional<FanCurveProblem> problem(std::span<const FanCurvePoint> points,
                                       ClosedRange<float> limits) noexcept {
    // The count is checked first, so a curve of one point reports pointCount whatever its values.
    if (!pointCount.contains(points.size())) return FanCurveProblem::pointCount;
    for (const FanCurvePoint& point : points) {
        if (!std::isfinite(point.celsius) || !temperatures.contains(point.celsius))
            return FanCurveProblem::temperature;
        if (!std::isfinite(point.rpm) || !limits.contains(point.rpm)) return FanCurveProblem::speedOutOfRange;
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        // A falling temperature gives a negative gap and is reported here too.
        if (points[i].celsius - points[i - 1].celsius < minimumGap) return FanCurveProblem::temperature;
        if (points[i - 1].rpm > points[i].rpm) return FanCurveProblem::decreasing;
    }
    const std::optional<float> hot = rpm(safeFrom, points);
    const float span = limits.upperBound - limits.lowerBound;
    const float half = span * safeFraction;
    // For limits 1200…6000: span 4800, half 2400, threshold 3599.5, so the curve needs at least
    // 3599.5 rpm at 95 °C.
    const float threshold = (limits.lowerBound + half) - 0.5f;
    if (!hot || *hot < threshold) return FanCurveProblem::slowWhenHot;
    return std::nullopt;
}

}  // namespace varnel::FanCurveRules
