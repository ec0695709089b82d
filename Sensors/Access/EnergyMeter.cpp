#include "Sensors/Access/EnergyMeter.h"

#include <cmath>
#include <limits>

namespace varnel {

namespace {

// Spans of at most a millisecond are too short to divide by.
constexpr Duration shortestSpan = std::chrono::milliseconds(1);
constexpr double shortestSpanSeconds = 0.001;
// How much longer than the clock time since the previous amount a counter interval may be.
constexpr Duration intervalTolerance = std::chrono::seconds(2);

bool isValidEnergy(double joules) noexcept { return std::isfinite(joules) && joules >= 0; }

}  // namespace

void EnergyMeter::reset(ContinuousInstant now) noexcept {
    windowStart = cadence == Cadence::continuous ? std::optional(now) : std::nullopt;
    lastPower.reset();
    lastPowerInstant.reset();
    previousReading = now;
}

void EnergyMeter::record(ContinuousInstant now, double watts) noexcept {
    if (std::isfinite(watts) && watts >= 0 && watts <= maximumWatts) {
        lastPower = watts;
        lastPowerInstant = now;
    } else {
        lastPower.reset();
        lastPowerInstant.reset();
    }
}

void EnergyMeter::add(std::optional<double> joules, ContinuousInstant now) noexcept {
    previousReading = now;
    applyWindowRule(joules, now);
}

void EnergyMeter::applyWindowRule(std::optional<double> joules, ContinuousInstant now) noexcept {
    if (!joules) return;
    if (!isValidEnergy(*joules)) {
        reset(now);
        return;
    }
    if (cadence == Cadence::batched && *joules == 0) return;
    if (windowStart) {
        const Duration window = now - *windowStart;
        // A window of a millisecond or less gives no figure, which wipes the last one.
        const double watts =
            window <= shortestSpan ? std::numeric_limits<double>::quiet_NaN() : *joules / seconds(window);
        record(now, watts);
    }
    windowStart = now;
}

void EnergyMeter::add(std::optional<double> joules, std::optional<double> intervalSeconds,
                      ContinuousInstant now) noexcept {
    std::optional<Duration> elapsed;
    if (previousReading && now - *previousReading > shortestSpan) elapsed = now - *previousReading;
    previousReading = now;

    if (!intervalSeconds || !std::isfinite(*intervalSeconds) || *intervalSeconds < 0) {
        applyWindowRule(joules, now);
        return;
    }
    const double interval = *intervalSeconds;
    if (interval <= shortestSpanSeconds) {
        if (!joules || *joules == 0) return;
        applyWindowRule(joules, now);
        return;
    }
    // A counter interval much longer than the clock time since the previous amount belongs to an
    // earlier sample; the meter's own window is the better measure then.
    const bool trusted = elapsed && interval <= seconds(*elapsed + intervalTolerance);
    if (!trusted) {
        applyWindowRule(joules, now);
        return;
    }
    if (!joules) return;
    if (!isValidEnergy(*joules)) {
        windowStart = cadence == Cadence::continuous ? std::optional(now) : std::nullopt;
        lastPower.reset();
        lastPowerInstant.reset();
        return;
    }
    record(now, *joules / interval);
    windowStart = now;
}

std::optional<double> EnergyMeter::power(ContinuousInstant now, Duration maximumAge) const noexcept {
    if (!lastPower || !lastPowerInstant) return std::nullopt;
    if (now - *lastPowerInstant > maximumAge) return std::nullopt;
    return lastPower;
}

}  // namespace varnel
