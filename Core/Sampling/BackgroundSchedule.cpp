#include "Core/Sampling/BackgroundSchedule.h"

#include <algorithm>

namespace varnel {

namespace {

using std::chrono::milliseconds;

Duration usableInterval(Duration interval) noexcept {
    return interval > Duration::zero() ? interval : BackgroundSchedule::defaultInterval;
}

/// floor(a / b) for b > 0, exact in integers.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t quotient = a / b;
    return (a % b != 0 && a < 0) ? quotient - 1 : quotient;
}

/// a − b × floor(a / b) for b > 0: always in [0, b), without forming the product.
std::int64_t floorRemainder(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t remainder = a % b;
    return remainder < 0 ? remainder + b : remainder;
}

}  // namespace

Duration BackgroundSchedule::interval(std::optional<double> seconds) noexcept {
    if (seconds) {
        for (double option : intervalOptions) {
            if (*seconds == option) return std::chrono::seconds(static_cast<std::int64_t>(option));
        }
    }
    return defaultInterval;
}

Duration BackgroundSchedule::maxBaselineAge(Duration interval) noexcept {
    return std::max<Duration>(std::chrono::seconds(5), interval * 3);
}

std::int64_t BackgroundSchedule::slot(Date date, Duration interval) noexcept {
    const auto sinceEpoch = std::chrono::duration_cast<Duration>(date.time_since_epoch());
    return floorDivide(sinceEpoch.count(), usableInterval(interval).count());
}

bool BackgroundSchedule::isDue(std::optional<std::int64_t> lastSlot, Date date, Duration interval) noexcept {
    return !lastSlot || *lastSlot != slot(date, interval);
}

ContinuousInstant BackgroundSchedule::nextWake(Date date, ContinuousInstant now, Duration interval) noexcept {
    const Duration period = usableInterval(interval);
    const auto sinceEpoch = std::chrono::duration_cast<Duration>(date.time_since_epoch());
    // Time since the current slot began, in [0, period); the boundary ahead is a full period
    // away when the date lies exactly on one.
    const Duration intoSlot(floorRemainder(sinceEpoch.count(), period.count()));
    const Duration toBoundary = period - intoSlot;
    const milliseconds wholeMilliseconds = std::chrono::ceil<milliseconds>(toBoundary);
    return now + wholeMilliseconds + offset(period);
}

}  // namespace varnel
