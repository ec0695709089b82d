/*
 * Derives a fan's gauge figures from its speed and limits; level and shownPercent both build on
 * its place between the limits.
 */
#include "UI/Sensors/SensorFanRow.h"

#include <algorithm>
#include <cmath>
#include "UI/Values/ShownValueEquality.h"

namespace varnel {

std::optional<double> SensorFanRow::fractionOfRange() const noexcept {
    if (!rpm || !minimumRPM || !maximumRPM || !(*minimumRPM < *maximumRPM)) return std::nullopt;
    // For example, 3000 rpm between 1000 and 5000 gives 0.5, and 6000 rpm gives 1.25, which is
    // clamped to 1.
    const double fraction = (*rpm - *minimumRPM) / (*maximumRPM - *minimumRPM);
    if (std::isnan(fraction)) return std::nullopt;  // an infinite speed between infinite limits
    return std::clamp(fraction, 0.0, 1.0);
}

double SensorFanRow::level() const noexcept {
    if (!rpm || isStopped(*rpm)) return 0;
    return fractionOfRange().value_or(0);
}

std::int64_t SensorFanRow::shownPercent() const noexcept { return fanPercentKey(*this).value_or(-1); }

}  // namespace varnel
