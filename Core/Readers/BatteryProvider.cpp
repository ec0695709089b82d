/*
 * Turns battery readings into samples and decides when to read again. `sample` first settles
 * whether a battery exists: it asks once, and again only after a change while none was known. It
 * then serves the cached sample unless a change was flagged or the last good read is older than
 * `safetyRefresh`. After a failed read it waits `retryInterval` before trying again. `readBattery`
 * fetches the charge policy only when it could matter, and `batterySample` derives the charge,
 * state, time estimates and charge hold from one reading.
 */
#include "Core/Readers/BatteryProvider.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnel {

namespace {

/// The charger's reason bit for charging held at a charge limit.
constexpr std::int64_t chargeLimitReasonBit = 0x1000000;

/// A time estimate when it is a finite number of seconds above 0.
std::optional<double> positiveSeconds(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
    return seconds;
}

}  // namespace

BatteryProvider::BatteryProvider(std::unique_ptr<BatterySource> source, std::shared_ptr<ChangeFlag> changes)
    : source_(std::move(source)), changes_(std::move(changes)) {}

std::optional<sampling::BatterySample> BatteryProvider::sample(const SampleContext& context) {
    // `take` consumes the flag, so one change forces one re-read.
    const bool changed = changes_ && changes_->take();
    if (!hasBattery_ || (!*hasBattery_ && changed)) hasBattery_ = source_->batteryExists();
    if (!*hasBattery_) return std::nullopt;

    const bool stale = !lastRead_ || context.instant - *lastRead_ > safetyRefresh;
    if (!changed && !stale && cached_) return cached_;
    // A successful read sets both instants to the same value, so they differ only when the latest
    // try failed.
    const bool lastAttemptFailed = lastAttempt_ && lastAttempt_ != lastRead_;
    // Between failed tries the last good sample, possibly none, is shown unless a change arrives.
    if (lastAttemptFailed && !changed && context.instant - *lastAttempt_ < retryInterval) return cached_;

    lastAttempt_ = context.instant;
    std::optional<sampling::BatterySample> result = readBattery(*source_, context);
    if (!result) {
        // A battery that was taken out must not leave its last figures on show for good.
        hasBattery_ = source_->batteryExists();
        if (!*hasBattery_) return std::nullopt;
        // The battery is still there, so the previous sample (or nothing) stands in for the failed
        // read.
        return cached_;
    }
    cached_ = result;
    lastRead_ = context.instant;
    return result;
}

std::optional<sampling::BatterySample> readBattery(BatterySource& source, const SampleContext& context) {
    const std::optional<BatteryReading> reading = source.read();
    if (!reading) return std::nullopt;
    std::optional<ChargePolicy> policy;
    // This matches the states that can become `pluggedNotCharging`. When the charge is exactly 1
    // the sample reads as charged and the policy goes unused.
    if (reading->isOnExternalPower && !reading->isCharging && !reading->isCharged)
        policy = source.chargePolicy();
    return batterySample(*reading, policy, context.date);
}

std::optional<sampling::BatterySample> batterySample(const BatteryReading& reading,
                                                     const std::optional<ChargePolicy>& policy, Date date) {
    // Rejecting a max capacity of 0 or below also rules out dividing by zero.
    if (!reading.currentCapacity || !reading.maxCapacity || *reading.maxCapacity <= 0) return std::nullopt;

    sampling::BatterySample sample;
    sample.timestamp = date;
    // For example 4500 of 5000 gives 0.9; a current capacity above the maximum clamps to 1.
    sample.charge = std::clamp(
        static_cast<double>(*reading.currentCapacity) / static_cast<double>(*reading.maxCapacity), 0.0, 1.0);
    sample.isOnExternalPower = reading.isOnExternalPower;
    if (reading.isCharging) {
        sample.state = sampling::BatteryState::charging;
    } else if (!reading.isOnExternalPower) {
        sample.state = sampling::BatteryState::discharging;
    } else if (reading.isCharged || sample.charge == 1) {
        sample.state = sampling::BatteryState::charged;
    } else {
        sample.state = sampling::BatteryState::pluggedNotCharging;
    }
    if (sample.state == sampling::BatteryState::discharging)
        sample.timeToEmpty = positiveSeconds(reading.timeToEmpty);
    if (sample.state == sampling::BatteryState::charging)
        sample.timeToFull = positiveSeconds(reading.timeToFull);

    sample.cycleCount = reading.cycleCount;
    sample.designCapacity = reading.designCapacity;
    sample.nominalCapacity = reading.nominalCapacity;
    sample.condition = reading.health;
    sample.voltage = reading.voltage;
    sample.amperage = reading.amperage;
    // The product keeps the amperage's sign, for example 12 V and -1.5 A give -18.
    if (reading.voltage && reading.amperage) sample.batteryPower = *reading.voltage * *reading.amperage;
    if (reading.systemPower && *reading.systemPower > 0) sample.systemPower = reading.systemPower;
    if (reading.isOnExternalPower) sample.adapter = reading.adapter;
    if (sample.state == sampling::BatteryState::pluggedNotCharging)
        sample.chargeHold = chargeHold(policy, reading.notChargingReason);
    return sample;
}

sampling::ChargeHold chargeHold(const std::optional<ChargePolicy>& policy,
                                std::optional<std::int64_t> notChargingReason) {
    // A known policy takes precedence over the charger's reason code.
    if (policy)
        return policy->isManualLimit() ? sampling::ChargeHold::chargeLimit(policy->limit)
                                       : sampling::ChargeHold::onHold();
    if (!notChargingReason || *notChargingReason == 0) return sampling::ChargeHold::unknown();
    // For example a reason of 0x1000004 gives a limit with no known value, while a reason of 0x4
    // gives `other(4)`.
    if ((*notChargingReason & chargeLimitReasonBit) != 0)
        return sampling::ChargeHold::chargeLimit(std::nullopt);
    return sampling::ChargeHold::other(*notChargingReason);
}

}  // namespace varnel
