/*
 * Keeps every sampling setting in its allowed form: the constructor and each setter pass raw
 * values through one rule per setting, so a bad value becomes a default or the nearest bound
 * instead of being stored. Non-positive intervals fall back to their defaults and others are
 * clamped; multipliers map NaN to the minimum; the background interval must equal a
 * BackgroundSchedule option.
 */
#include "Core/Sampling/SamplingConfiguration.h"

#include <cmath>

#include "Core/Sampling/BackgroundSchedule.h"

namespace varnel {

SamplingConfiguration::SamplingConfiguration(Duration interval, Duration detailInterval,
                                             double constrainedMultiplier, double criticalMultiplier,
                                             std::int64_t topProcessCount, Duration processInterval,
                                             Duration constrainedProcessInterval) noexcept
    : interval_(defaultBarInterval),
      detailInterval_(defaultDetailInterval),
      constrainedMultiplier_(clampedMultiplier(constrainedMultiplier)),
      criticalMultiplier_(clampedMultiplier(criticalMultiplier)),
      topProcessCount_(topProcessCount),
      processInterval_(processInterval),
      constrainedProcessInterval_(constrainedProcessInterval) {
    // Runs the setters after the defaults are in place, so construction follows the same
    // non-positive and range rules as later changes.
    setInterval(interval);
    setDetailInterval(detailInterval);
}

void SamplingConfiguration::setInterval(Duration value) noexcept {
    interval_ = value <= Duration::zero() ? defaultBarInterval : barIntervalRange.clamp(value);
}

void SamplingConfiguration::setDetailInterval(Duration value) noexcept {
    detailInterval_ = value <= Duration::zero() ? defaultDetailInterval : detailIntervalRange.clamp(value);
}

void SamplingConfiguration::setConstrainedMultiplier(double value) noexcept {
    constrainedMultiplier_ = clampedMultiplier(value);
}

void SamplingConfiguration::setCriticalMultiplier(double value) noexcept {
    criticalMultiplier_ = clampedMultiplier(value);
}

void SamplingConfiguration::setBackgroundInterval(Duration value) noexcept {
    // A value such as 3 s, not among the options, becomes the 5 s default.
    backgroundInterval_ = BackgroundSchedule::interval(seconds(value));
}

double SamplingConfiguration::clampedMultiplier(double value) noexcept {
    // std::clamp would pass NaN through unchanged, because every comparison with it is false.
    if (std::isnan(value)) return minimumMultiplier;
    return std::clamp(value, minimumMultiplier, maximumMultiplier);
}

Duration SamplingConfiguration::barInterval(double seconds) noexcept {
    if (!std::isfinite(seconds) || !(seconds > 0)) return defaultBarInterval;
    if (seconds <= 2) return std::chrono::milliseconds(2000);
    // Example: 3.4567 s gives 3457 ms; anything above 10 s is first cut to 10 s.
    const double milliseconds = std::round(std::min(seconds, 10.0) * 1000);
    return barIntervalRange.clamp(std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds)));
}

}  // namespace varnel
