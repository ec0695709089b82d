// The weather store's request engine: due work, the manual refresh, the request task that sends
// the batches one after the other, and the application of each answer.
#include <algorithm>
#include <memory>
#include <set>
#include "Foundation/ResumeOn.h"
#include "Foundation/SerialQueue.h"
#include "Weather/Service/METNorwayProvider.h"
#include "Weather/Service/OpenMeteoProvider.h"
#include "Weather/Service/VarnelServer.h"
#include "Weather/Store/WeatherStore.h"
#include "Weather/WeatherReportQueries.h"

namespace varnel {

namespace {

/// The longest a forecast stays valid after validation, in seconds: a `validUntil` further ahead
/// is from before the wall clock was set back.
constexpr std::chrono::seconds longestValidity{10800};

// Builds the provider for the given ID; only the server provider receives the base URL. The return
// after the switch covers a value outside the listed enumerators and falls back to MET Norway.
std::unique_ptr<WeatherProvider> realProvider(WeatherProviderID provider,
                                              std::optional<std::string> baseURL) {
    switch (provider) {
        case WeatherProviderID::metNorway:
            return std::make_unique<METNorwayProvider>();
        case WeatherProviderID::openMeteo:
            return std::make_unique<OpenMeteoProvider>();
        case WeatherProviderID::openMeteoServer:
            return std::make_unique<OpenMeteoServerProvider>(std::move(baseURL));
    }
    return std::make_unique<METNorwayProvider>();
}

// True when the saved settings still list a place with this ID.
bool isSaved(const WeatherSettings& settings, const UUID& id) {
    return std::ranges::find(settings.locations, id, &WeatherLocation::id) != settings.locations.end();
}

}  // namespace

// Does nothing while a request task runs (inFlight_ is set), or while there is no interval, which
// happens when the store is fixed or disabled or has no locations.
void WeatherStore::runDueWork() {
    if (inFlight_ || !currentInterval()) return;
    // The end of a pause of the forecast server (or a pause set before the wall clock went back).
    if (serverRetryAt_) {
        const Date now = now_();
        if (*serverRetryAt_ <= now || *serverRetryAt_ > now + planHorizon) {
            serverRetryAt_.reset();
            // Re-resolving may switch back to the server provider; a switch clears tracking_, so
            // every wanted place then counts as due below.
            updateActiveProvider();
        }
    }
    const Date now = now_();
    const std::vector<WeatherLocation> wanted = wantedLocations();
    std::vector<WeatherLocation> due;
    std::ranges::copy_if(wanted, std::back_inserter(due),
                         [&](const WeatherLocation& location) { return isDue(location.id, now); });
    if (due.empty()) return;
    // A provider that takes several places per request is asked for all wanted places as soon as
    // any one is due. For example, with 3 wanted, 1 due and a maximum of 10, all 3 go in one
    // batch. A single-place provider is asked only for the due ones.
    startRequests(info(activeProvider_.peek()).maximumLocationsPerRequest > 1 ? wanted : std::move(due),
                  true);
}

// Checks run in order: unavailable (fixed, disabled or unsaved place), in progress, a throttle
// wait still running, and a report from the active provider that is still valid. Only after these
// does a request start, marked as not automatic.
ManualRefreshResult WeatherStore::refresh(const UUID& locationID) {
    const WeatherSettings& settings = settings_.peek();
    const auto place = std::ranges::find(settings.locations, locationID, &WeatherLocation::id);
    if (isFixed_ || !settings.isEnabled || place == settings.locations.end())
        return ManualRefreshResult::unavailable();
    if (inFlight_) return ManualRefreshResult::inProgress();
    const Date now = now_();
    if (const auto entry = tracking_.find(locationID); entry != tracking_.end()) {
        const Tracking& tracked = entry->second;
        // A wait further ahead than any the services may ask is from before the clock went back.
        if (tracked.lastError && tracked.lastError->kind == WeatherError::Kind::throttled &&
            tracked.nextRequest && *tracked.nextRequest > now && *tracked.nextRequest <= now + planHorizon)
            return ManualRefreshResult::serviceAsksToWait(*tracked.nextRequest);
    }
    if (const auto state = states_.peek().find(locationID);
        state != states_.peek().end() && state->second.report) {
        const WeatherReport& report = *state->second.report;
        // The upper bound of three hours (longestValidity) rejects a validUntil left over from
        // before the clock was set back, so such a report does not block the refresh.
        if (report.provider == activeProvider_.peek() && report.validUntil > now &&
            report.validUntil <= now + longestValidity)
            return ManualRefreshResult::alreadyCurrent(report.validUntil);
    }
    // The asked place goes first. When batching is possible, every other wanted saved place
    // follows in settings order, so one request also refreshes them; with nothing shown, wanted is
    // empty and only the asked place is sent.
    std::vector<WeatherLocation> places{*place};
    if (info(activeProvider_.peek()).maximumLocationsPerRequest >= 2) {
        const std::vector<WeatherLocation> wanted = wantedLocations();
        for (const WeatherLocation& location : settings.locations)
            if (location.id != locationID &&
                std::ranges::find(wanted, location.id, &WeatherLocation::id) != wanted.end())
                places.push_back(location);
    }
    // startRequests returns false when MET Norway cannot be asked or the server token is unusable;
    // the caller then sees unavailable.
    return startRequests(std::move(places), false) ? ManualRefreshResult::started()
                                                   : ManualRefreshResult::unavailable();
}

// After a network change, places that failed at the transport level become due at once. These are
// offline, timed out, or service unavailable with no HTTP status. Their failure count is kept, so
// a further failure continues the back-off.
void WeatherStore::networkDidChange() {
    const Date now = now_();
    bool changed = false;
    for (auto& [id, entry] : tracking_) {
        if (entry.failures <= 0 || !entry.lastError) continue;
        const WeatherError& error = *entry.lastError;
        if (error.kind == WeatherError::Kind::offline || error.kind == WeatherError::Kind::timedOut ||
            (error.kind == WeatherError::Kind::serviceUnavailable && !error.status)) {
            entry.nextRequest = now;
            changed = true;
        }
    }
    // The schedule change is announced only when at least one place was made due.
    if (!changed) return;
    Operation operation(*this);
    call(PendingCall::Kind::scheduleChange);
}

// Compares by value, so a new contact string clears the refusal without resetting refusedContact_.
std::optional<WeatherError> WeatherStore::identificationProblem() const {
    const std::string contact = serviceContact_();
    if (contact.empty()) return WeatherError::noServiceContact();
    if (refusedContact_ == contact) return WeatherError::identificationRefused();
    return std::nullopt;
}

bool WeatherStore::startRequests(std::vector<WeatherLocation> places, bool automatic) {
    // A task holds the store weakly: a store not owned by a shared pointer, or without a main
    // executor, never starts one.
    std::weak_ptr<WeatherStore> self = weak_from_this();
    // An empty list, a missing main executor, or an expired weak pointer starts nothing and
    // changes no state.
    if (places.empty() || mainExecutor_ == nullptr || self.expired()) return false;
    Operation operation(*this);
    RequestJob job;
    job.provider = activeProvider_.peek();
    // MET Norway's terms ask each program to say who answers for it; without a contact, or with the
    // one it refused, it is not asked at all, and the places say why.
    if (job.provider == WeatherProviderID::metNorway) {
        if (const std::optional<WeatherError> problem = identificationProblem()) {
            // The missing-contact warning is written once per store; the places still fail each
            // time.
            if (*problem == WeatherError::noServiceContact() && !reportedNoContact_) {
                reportedNoContact_ = true;
                diagnostics_.warning(
                    "no forecast is asked for: this run names no contact address for MET Norway "
                    "(VARNEL_SERVICE_CONTACT)");
            }
            fail(places, *problem, now_(), applyInterval(job.provider));
            // The places are no longer due: the owner's deadline goes.
            call(PendingCall::Kind::scheduleChange);
            return false;
        }
    }
    if (job.provider == WeatherProviderID::openMeteoServer) {
        if (server_ && server_->weatherToken) job.token = server_->weatherToken();
        // A missing, malformed or already refused token fails no place. Instead the provider is
        // re-resolved, which moves the store off the server, and nothing is sent.
        if (!server_ || !job.token || !VarnelServer::isValidToken(*job.token) || job.token == refusedToken_) {
            updateActiveProvider();
            return false;
        }
    }
    // Batches are consecutive slices of at most size places; a maximum below 1 is treated as 1.
    // For example, 5 places with size 2 give slices [0,2), [2,4) and [4,5).
    const std::size_t size =
        static_cast<std::size_t>(std::max(1, info(job.provider).maximumLocationsPerRequest));
    for (std::size_t start = 0; start < places.size(); start += size)
        job.batches.emplace_back(
            places.begin() + static_cast<std::ptrdiff_t>(start),
            places.begin() + static_cast<std::ptrdiff_t>(std::min(places.size(), start + size)));
    // Each place shows loading until endRequests clears it after the last batch.
    states_.modify([&](States& states) {
        for (const WeatherLocation& place : places)
            states[place.id].isLoading = true;
    });
    // The serial queue is made once and reused by later jobs, so requests never overlap.
    if (!requestQueue_) requestQueue_ = std::make_shared<SerialQueue>("Varnel weather");
    // The job carries copies of everything requestBatch needs, so that code never reads the store
    // off the main executor.
    job.places = std::move(places);
    job.transport = transport_;
    job.automatic = automatic;
    job.mainExecutor = mainExecutor_;
    job.requestQueue = requestQueue_;
    job.now = now_;
    job.makeProvider = makeProvider_;
    // The task handle in inFlight_ blocks runDueWork, refresh and nextDueDate until endRequests
    // resets it.
    inFlight_ = spawn(*mainExecutor_, runRequests(std::move(self), std::move(job)));
    call(PendingCall::Kind::scheduleChange);
    return true;
}

Task<void> WeatherStore::runRequests(std::weak_ptr<WeatherStore> weak, RequestJob job) {
    // Every step that touches the store runs on the main executor and holds the store only for
    // that step; the task ends there too, so the request queue is never let go on its own thread.
    const CancellationToken cancellation = co_await cancellationToken();
    // Batches are sent and applied one after another; a failed batch does not stop the ones after
    // it.
    for (const std::vector<WeatherLocation>& batch : job.batches) {
        WeatherBatchRequest request;
        request.places = batch;
        request.carriedToken = job.token.has_value();
        std::optional<std::string> baseURL;
        {
            const std::shared_ptr<WeatherStore> store = weak.lock();
            // A destroyed store ends the task at once. A cancellation instead breaks out of the
            // loop, so endRequests still clears loading and inFlight_.
            if (!store) co_return;
            if (cancellation.stop_requested()) break;
            // Validators and the kept body belong to one place's tracking entry, so they are used
            // only for a single-place batch.
            if (batch.size() == 1) {
                if (const auto entry = store->tracking_.find(batch.front().id);
                    entry != store->tracking_.end()) {
                    request.validators = entry->second.validators;
                    request.lastBody = entry->second.lastBody;
                }
            }
            // Counts every batch actually sent, before its answer is known.
            store->requestCount_.modify([](std::int64_t& count) { ++count; });
            if (store->server_) baseURL = store->server_->baseURL;
        }
        // Conditional headers only where a 304 can be answered from the kept body.
        if (!request.lastBody) request.validators.reset();
        co_await resumeOn(*job.requestQueue);
        WeatherOutcome outcome = co_await requestBatch(job, std::move(request), std::move(baseURL));
        // A cancellation the task did not ask for is turned into service unavailable. Otherwise
        // apply would drop it unrecorded and the places would stay due without back-off.
        if (outcome.error && outcome.error->kind == WeatherError::Kind::cancelled &&
            !cancellation.stop_requested())
            outcome.error = WeatherError::serviceUnavailable();
        // The answer is applied on the main executor, where the store's state is touched.
        co_await resumeOn(*job.mainExecutor);
        const std::shared_ptr<WeatherStore> store = weak.lock();
        if (!store) co_return;
        store->apply(outcome, batch, job.provider, job.token);
    }
    if (const std::shared_ptr<WeatherStore> store = weak.lock()) store->endRequests(job.places);
}

Task<WeatherOutcome> WeatherStore::requestBatch(const RequestJob& job, WeatherBatchRequest batch,
                                                std::optional<std::string> baseURL) {
    // A maker supplied in the job replaces the real providers.
    const std::unique_ptr<WeatherProvider> provider = job.makeProvider
                                                          ? job.makeProvider(job.provider, std::move(baseURL))
                                                          : realProvider(job.provider, std::move(baseURL));
    std::expected<WeatherRequest, WeatherError> request =
        provider->makeRequest(batch.places, batch.validators);
    // A request the provider cannot build fails the batch without anything being sent.
    if (!request) co_return WeatherOutcome::failure(request.error());
    // Set after the provider built the request, so it replaces any value the provider set.
    if (job.token) request->setHeader("Authorization", "Bearer " + *job.token);
    const WeatherTransportResult response =
        co_await job.transport->send(std::move(*request), RequestPolicy{job.automatic});
    // The time is taken after the answer arrives, so validity is judged from receipt.
    const Date now = job.now();
    if (!response) co_return WeatherOutcome::failure(response.error());
    // The batch carries the kept body, from which a not-modified answer is turned into reports.
    co_return weatherOutcome(*response, *provider, batch, now);
}

// Falls back to the larger of the set interval in seconds and the provider's minimum while
// currentInterval has none, for example while disabled. For example, 15 minutes and a minimum of
// 3600 give 3600.
double WeatherStore::applyInterval(WeatherProviderID provider) const {
    if (const std::optional<double> interval = currentInterval()) return *interval;
    return std::max(static_cast<double>(settings_.peek().intervalMinutes.value()) * 60,
                    static_cast<double>(info(provider).minimumInterval.count()));
}

void WeatherStore::apply(const WeatherOutcome& outcome, std::span<const WeatherLocation> places,
                         WeatherProviderID provider, const std::optional<std::string>& token) {
    const WeatherSettings& settings = settings_.peek();
    // An answer from a provider that is no longer active is dropped, since a switch already
    // cleared tracking_.
    if (!settings.isEnabled || activeProvider_.peek() != provider) return;
    Operation operation(*this);
    const Date now = now_();
    const double interval = applyInterval(provider);

    if (outcome.error) {
        // A requested cancellation leaves tracking untouched; endRequests still clears loading.
        if (outcome.error->kind == WeatherError::Kind::cancelled) return;
        // For a server request, a 5xx that pauses the server or a 401–403 that refuses the token
        // is handled there and re-resolves the provider, so the places are not marked failed.
        if (token && handleServerFailure(*outcome.error, token, places, outcome.retryAfter)) return;
        // MET Norway's 403 refuses the program's identification, not this one request: no place is
        // asked for again with the same contact.
        if (provider == WeatherProviderID::metNorway && *outcome.error == WeatherError::rejected(403)) {
            refusedContact_ = serviceContact_();
            diagnostics_.warning(
                "MET Norway refused this program's requests (403): it is asked again only "
                "after the next start or with another contact address");
            fail(places, WeatherError::identificationRefused(), now, interval);
            return;
        }
        fail(places, *outcome.error, now, interval);
        return;
    }

    // A successful server answer lifts any earlier token refusal; a differing renewed token is
    // passed on only while a server is configured.
    if (token) {
        refusedToken_.reset();
        if (outcome.renewedToken && outcome.renewedToken != token && server_)
            call(PendingCall::Kind::tokenRenewed, *outcome.renewedToken);
    }
    // The 203 warning is written once per store.
    if (outcome.nonAuthoritative && !reportedNonAuthoritative_) {
        reportedNonAuthoritative_ = true;
        diagnostics_.warning(std::string(toString(provider)) +
                             " answered 203 (non-authoritative): the service may be deprecated or degraded");
    }
    const WeatherProviderInfo& providerInfo = info(provider);
    std::set<UUID> answered;
    for (const WeatherReport& fetched : outcome.reports) {
        const auto place = std::ranges::find(settings.locations, fetched.locationID, &WeatherLocation::id);
        // A place removed from the settings while the request ran is skipped, so it gets no
        // tracking entry.
        if (place == settings.locations.end()) continue;
        const auto state = states_.peek().find(fetched.locationID);
        const WeatherReport* previous =
            state != states_.peek().end() && state->second.report ? &*state->second.report : nullptr;
        // When the provider's daily values cover only part of the day, withWholeDayExtremes
        // combines them with the previous report.
        WeatherReport report = providerInfo.dailyCoversWholeDay
                                   ? fetched
                                   : withWholeDayExtremes(fetched, previous, *place->timeZone(), now);
        Tracking& entry = tracking_[report.locationID];
        // A success ends any back-off. The next request comes from the report's fetch and validity
        // times plus a random jitter from random_().
        entry.failures = 0;
        entry.lastError.reset();
        entry.validators = outcome.validators;
        entry.lastBody = outcome.body;
        entry.nextRequest = RefreshPolicy::nextRequest(report.fetchedAt, report.validUntil, interval,
                                                       providerInfo, random_());
        const std::optional<Date> noted = previous ? std::optional(previous->current.time) : std::nullopt;
        // Not-modified answers and reports whose current time is not later than the previous one
        // produce no observation, so the same reading is never reported twice.
        const bool isNewer = !outcome.notModified && (!noted || report.current.time > *noted);
        if (isNewer) call(PendingCall::Kind::observation, {}, std::nullopt, false, 0, report);
        answered.insert(report.locationID);
        // The key is taken before the report is moved: an assignment's right side is evaluated
        // before its left.
        const auto id = report.locationID;
        states_.modify([&](States& states) {
            states[id] = WeatherState{std::move(report), true, std::nullopt};
        });
        if (cacheURL_) setHasUnsavedCache(true);
    }
    // A place the answer left out would stay due and be asked again at once, in a loop as fast as
    // the service answers: it fails like an unusable answer instead.
    std::vector<WeatherLocation> missing;
    for (const WeatherLocation& place : places)
        if (!answered.contains(place.id)) missing.push_back(place);
    fail(missing, WeatherError::invalidResponse(), now, interval);
}

void WeatherStore::fail(std::span<const WeatherLocation> places, const WeatherError& error, Date now,
                        double interval) {
    for (const WeatherLocation& place : places) {
        // Places deleted meanwhile are skipped, so no tracking entry is created for them.
        if (!isSaved(settings_.peek(), place.id)) continue;
        Tracking& entry = tracking_[place.id];
        entry.failures += 1;
        entry.lastError = error;
        // The incremented failure count lets RefreshPolicy lengthen the wait on each repeated
        // failure. Only the state's error is set; an earlier report stays shown.
        entry.nextRequest = RefreshPolicy::nextRetry(error, entry.failures, now, interval);
        states_.modify([&](States& states) { states[place.id].error = error; });
    }
}

void WeatherStore::endRequests(std::span<const WeatherLocation> places) {
    Operation operation(*this);
    const States& states = states_.peek();
    // states_ is modified only when at least one place still has a state.
    if (std::ranges::any_of(places, [&](const WeatherLocation& place) { return states.contains(place.id); }))
        states_.modify([&](States& edited) {
            for (const WeatherLocation& place : places)
                if (const auto state = edited.find(place.id); state != edited.end())
                    state->second.isLoading = false;
        });
    // Clearing the handle lets nextDueDate return a date again, and the schedule change hands the
    // owner a new deadline.
    inFlight_ = TaskHandle();
    call(PendingCall::Kind::scheduleChange);
}

}  // namespace varnel
