/*
 * Maps a fan's speed onto 0…1 between its limits; e.g. 1800 rpm with limits 1200…2400 gives 0.5.
 */
#include "Sensors/Access/FanReading.h"

#include <algorithm>
#include <cmath>

namespace varnel {

std::optional<double> FanReading::fractionOfRange() const noexcept {
    if (!rpm || !minimumRPM || !maximumRPM || !(*minimumRPM < *maximumRPM)) return std::nullopt;
    double fraction = (*rpm - *minimumRPM) / (*maximumRPM - *minimumRPM);
    if (std::isnan(fraction) || fraction < 0) fraction = 0;
    return std::min(fraction, 1.0);
}

}  // namespace varnel
