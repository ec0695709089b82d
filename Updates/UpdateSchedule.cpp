/*
 * Computes the automatic-check schedule, the ready-update reminder and the battery rule as pure
 * functions of their arguments; isDue is built on nextCheck.
 */
#include "Updates/UpdateSchedule.h"

#include <algorithm>

namespace varnel {

std::optional<Date> UpdateSchedule::nextCheck(const Inputs& inputs, Date now) {
    const SamplingConditions& conditions = inputs.conditions;
    if (!inputs.settings.checksAutomatically() || inputs.location != InstallLocation::applications ||
        inputs.hasPendingInstall || inputs.isChecking || conditions.isDisplayAsleep ||
        conditions.isScreenLocked || !conditions.isSessionActive)
        return std::nullopt;
    const std::chrono::seconds every = interval(inputs.settings.frequency);
    // For a daily interval, a last check at T, settling at T+1h and now at T+2h: max(T+24h,
    // T+1h+600s) gives T+24h.
    Date next = inputs.lastCheck ? *inputs.lastCheck + every : now;
    next = std::max(next, inputs.settledSince + settleDelay);
    if (inputs.postponedUntil) next = std::max(next, *inputs.postponedUntil);
    if (conditions.isEnergyConstrained()) next = std::max(next, now + energyRetry);
    // The cap is now plus the interval plus 600 s, so a lastCheck or postponement far in the
    // future is pulled back.
    return std::min(next, now + every + settleDelay);
}

bool UpdateSchedule::isDue(const Inputs& inputs, Date now) {
    const std::optional<Date> next = nextCheck(inputs, now);
    return next && *next <= now + dueWindow;
}

bool UpdateSchedule::asksConsent(std::int64_t launchCount, UpdateConsent consent) {
    // The first launch never asks.
    return consent == UpdateConsent::notAsked && launchCount > 1;
}

bool UpdateSchedule::showsReadyReminder(std::string_view version,
                                        const std::optional<UpdateDismissal>& dismissal, Date now) {
    if (!dismissal || dismissal->version != version) return true;
    // A dismissal of exactly 604800 s ago already shows again.
    return now - dismissal->at >= reminderInterval;
}

bool BatteryRule::allowsCheck(bool isOnExternalPower, std::optional<double> chargeFraction) {
    // A charge of exactly 0.5 refuses the check.
    return isOnExternalPower || !chargeFraction || *chargeFraction > 0.5;
}

}  // namespace varnel
