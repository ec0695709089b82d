// The refresh schedule of the weather store: which places are wanted, the interval, when a place is
// due, the deadline the owner wakes the store at, and the inputs that move them.
#include <algorithm>
#include <cmath>
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {

void WeatherStore::setDemand(WeatherDemand demand) {
    if (demand == demand_) return;
    Operation operation(*this);
    demand_ = std::move(demand);
    const std::vector<WeatherLocation> wanted = wantedLocations();
    for (auto& [id, entry] : tracking_) {
        if (!entry.lastBody || std::ranges::find(wanted, id, &WeatherLocation::id) != wanted.end()) continue;
        // The next request for a place no longer shown is unconditional; its plan stays.
        entry.lastBody.reset();
        entry.validators.reset();
    }
    call(PendingCall::Kind::scheduleChange);
}

void WeatherStore::setConditions(WeatherConditions conditions) {
    if (conditions == conditions_) return;
    Operation operation(*this);
    const WeatherConditions before = conditions_;
    conditions_ = conditions;
    if (conditions.isUserAway) cancelRequest();
    // Being away only suspends the interval: the plan made before is used again on return.
    if (conditions.isLowPower != before.isLowPower ||
        conditions.isBatteryCritical != before.isBatteryCritical)
        reschedule();
    call(PendingCall::Kind::scheduleChange);
}

void WeatherStore::reschedule() {
    const std::optional<double> interval = currentInterval();
    if (!interval) return;
    const WeatherProviderInfo& provider = info(activeProvider_.peek());
    const States& states = states_.peek();
    for (auto& [id, entry] : tracking_) {
        const auto state = states.find(id);
        // A place without a forecast, or in back-off, keeps its time.
        if (state == states.end() || !state->second.report || entry.failures != 0) continue;
        const WeatherReport& report = *state->second.report;
        entry.nextRequest =
            RefreshPolicy::nextRequest(report.fetchedAt, report.validUntil, *interval, provider, random_());
    }
}

std::vector<WeatherLocation> WeatherStore::wantedLocations() const {
    const std::vector<WeatherLocation>& locations = settings_.peek().locations;
    const auto named = [&](const WeatherLocation& location) {
        return demand_.menuBarLocationIDs.contains(location.id) || demand_.popoverLocationID == location.id;
    };
    if (std::ranges::none_of(locations, named)) return {};
    // One request covers several places: all of them stay fresh while anything is shown.
    if (info(activeProvider_.peek()).maximumLocationsPerRequest >= 2) return locations;
    std::vector<WeatherLocation> wanted;
    std::ranges::copy_if(locations, std::back_inserter(wanted), named);
    return wanted;
}

std::optional<double> WeatherStore::currentInterval() const {
    const WeatherSettings& settings = settings_.peek();
    if (isFixed_ || !settings.isEnabled || settings.locations.empty()) return std::nullopt;
    return RefreshPolicy::interval(static_cast<int>(settings.intervalMinutes.value()),
                                   info(activeProvider_.peek()), conditions_);
}

bool WeatherStore::isDue(const UUID& locationID, Date now) const {
    const auto entry = tracking_.find(locationID);
    if (entry == tracking_.end()) return true;
    const std::optional<Date>& next = entry->second.nextRequest;
    return next && (*next <= now || *next > now + planHorizon);
}

std::optional<Date> WeatherStore::nextDueDate() const { return nextDueDate(now_()); }

std::optional<Date> WeatherStore::nextDueDate(Date now) const {
    if (inFlight_ || !currentInterval()) return std::nullopt;
    const std::vector<WeatherLocation> wanted = wantedLocations();
    if (wanted.empty()) return std::nullopt;
    std::optional<Date> earliest;
    for (const WeatherLocation& location : wanted) {
        std::optional<Date> date = now;
        if (const auto entry = tracking_.find(location.id); entry != tracking_.end()) {
            date = entry->second.nextRequest;
            // A plan from before the wall clock was set back is due now.
            if (date && *date > now + planHorizon) date = now;
        }
        if (date && (!earliest || *date < *earliest)) earliest = date;
    }
    if (serverRetryAt_) {
        // The end of a pause of the forecast server wakes the store, to go back to it.
        return earliest ? std::min(*earliest, *serverRetryAt_) : *serverRetryAt_;
    }
    return earliest;
}

std::optional<ContinuousInstant> WeatherStore::nextDeadline() const {
    const Date now = now_();
    const std::optional<Date> due = nextDueDate(now);
    if (!due) return std::nullopt;
    // The wait is taken once, in whole nanoseconds of the wall clock, and cut to whole
    // milliseconds; a positive wait under one counts as one, so the store is not woken before the
    // plan is reached and asked again at once.
    const Duration wait = std::clamp<Duration>(*due - now, Duration::zero(), maximumDeadlineWait);
    std::chrono::milliseconds whole = std::chrono::duration_cast<std::chrono::milliseconds>(wait);
    if (whole == std::chrono::milliseconds::zero() && wait > Duration::zero())
        whole = std::chrono::milliseconds(1);
    return continuousNow_() + whole;
}

Duration WeatherStore::deadlineTolerance() const {
    const std::optional<double> interval = currentInterval();
    if (!interval) return toleranceWithoutInterval;
    const std::chrono::duration<double> tenth(*interval / 10);
    if (!(tenth < largestTolerance)) return largestTolerance;
    return std::chrono::duration_cast<Duration>(tenth);
}

}  // namespace varnel
