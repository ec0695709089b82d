/*
 * Keeps the weather settings, the per-place states and plans, the active provider, the fallback
 * and the unsaved-cache flag, and turns each settings change into its effects. Public changes run
 * inside an `Operation`, and effects never call out directly: `call` queues them and the end of
 * the outermost operation delivers the queue through `callPending`. The constructor fills each
 * missing environment piece with a default, resolves the provider without announcing it and loads
 * the cache; `fixed` builds a store that shows one given report. `settingsDidChange` decides, from
 * the old and new settings, which states, plans, request, cache file and flag change.
 */
#include "Weather/Store/WeatherStore.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <system_error>
#include <unordered_set>
#include <utility>
#include "Weather/Service/ServiceContact.h"
#include "Weather/Service/URLSessionTransport.h"

namespace varnel {

// Counts nesting so only the outermost operation delivers the queued calls, and opens `batch_` for
// the operation's span.
WeatherStore::Operation::Operation(WeatherStore& store) : store_(store) {
    ++store_.operationDepth_;
    batch_.emplace();
}

WeatherStore::Operation::~Operation() {
    // Reset before the pending calls go out, so no callback runs while `batch_` is still held.
    batch_.reset();
    // Nested operations, including any a callback starts while `callPending` holds the depth up,
    // leave their calls queued for the outer delivery.
    if (--store_.operationDepth_ == 0) store_.callPending();
}

namespace {

/// A uniform generator of reals from 0 up to 1, seeded from the kernel's random source.
std::function<double()> uniformRandom() {
    // One engine shared by every copy of the returned closure, so all copies draw from one
    // sequence.
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    // 53 random bits scaled below 1: never 1 itself, as a distribution may give by rounding.
    return [engine] { return std::ldexp(static_cast<double>((*engine)() >> 11), -53); };
}

std::function<Date()> systemClock() {
    return [] { return std::chrono::system_clock::now(); };
}

}  // namespace

WeatherStore::WeatherStore(WeatherSettings settings, Environment environment)
    : settings_(std::move(settings)),
      server_(std::move(environment.server)),
      offersOpenMeteo_(environment.offersOpenMeteo),
      serviceContact_(environment.serviceContact
                          ? std::move(environment.serviceContact)
                          : std::function<std::string()>(ServiceContact::projectContact)),
      transport_(std::move(environment.transport)),
      cacheURL_(std::move(environment.cacheURL)),
      now_(environment.now ? std::move(environment.now) : systemClock()),
      random_(environment.random ? std::move(environment.random) : uniformRandom()),
      continuousNow_(environment.continuousNow ? std::move(environment.continuousNow)
                                               : std::function<ContinuousInstant()>(ContinuousClock::now)),
      mainExecutor_(environment.mainExecutor),
      requestQueue_(std::move(environment.requestQueue)),
      diagnostics_(std::move(environment.diagnostics)),
      makeProvider_(std::move(environment.makeProvider)) {
    // Without a given transport, a URL session one is made, bound to the server's host when there
    // is a server.
    if (!transport_) {
        std::optional<std::string> host;
        if (server_) host = server_->host();
        transport_ = std::make_shared<URLSessionTransport>(std::move(host));
    }
    const WeatherProviderID chosen = settings_.peek().provider;
    // The server choice starts as `openMeteo`; the resolution on the next line then settles the
    // active provider.
    activeProvider_.set(chosen == WeatherProviderID::openMeteoServer ? WeatherProviderID::openMeteo : chosen);
    // No callback is installed yet, and none would be told: the owner reads the first fallback.
    applyResolution(false);
    loadCache();
}

std::shared_ptr<WeatherStore> WeatherStore::fixed(WeatherReport report, WeatherSettings settings) {
    Environment environment;
    environment.transport = std::make_shared<NoNetworkTransport>();
    auto store = std::make_shared<WeatherStore>(std::move(settings), std::move(environment));
    store->isFixed_ = true;
    const UUID id = report.locationID;
    // The single report becomes the only state, whatever places the settings list.
    store->states_.modify([&](States& states) {
        states[id] = WeatherState{std::move(report), false, std::nullopt};
    });
    return store;
}

void WeatherStore::applyResolution(bool announce) {
    // `announce` false keeps a change of fallback from queuing a call.
    const Resolution resolution = resolveProvider();
    activeProvider_.set(resolution.provider);
    setFallback(resolution.notice, announce);
}

void WeatherStore::setSettings(WeatherSettings settings) {
    // Opened first, so every call the change queues goes out only after the new settings and all
    // their effects are in place.
    Operation operation(*this);
    // A copy, since the next line replaces the settings it would refer to.
    WeatherSettings previous = settings_.peek();
    settings_.set(std::move(settings));
    settingsDidChange(previous);
}

void WeatherStore::settingsDidChange(const WeatherSettings& previous) {
    const WeatherSettings& settings = settings_.peek();
    // Equal settings make no call at all, not even the schedule call.
    if (settings == previous) return;

    std::unordered_set<UUID> saved;
    saved.reserve(settings.locations.size());
    for (const WeatherLocation& location : settings.locations)
        saved.insert(location.id);
    // A removal is told for each old place missing from the new list, in the old order, whether
    // weather is on or off.
    for (const WeatherLocation& location : previous.locations)
        if (!saved.contains(location.id))
            call(PendingCall::Kind::locationRemoved, location.id.text(), std::nullopt, false);

    if (settings.isEnabled) {
        // Same provider and already on: prune only what changed. Otherwise, with a new provider or
        // when switching on, the running request and all plans go, the provider is resolved again
        // and a changed fallback is told; the states stay.
        if (settings.provider == previous.provider && previous.isEnabled) {
            const auto unsaved = [&](const auto& entry) { return !saved.contains(entry.first); };
            // The states are modified only when an entry goes, so their observers hear nothing
            // when no place was removed.
            if (std::ranges::any_of(states_.peek(), unsaved))
                states_.modify([&](States& states) { std::erase_if(states, unsaved); });
            std::erase_if(tracking_, unsaved);
            for (const WeatherLocation& location : settings.locations) {
                const auto before = std::ranges::find(previous.locations, location.id, &WeatherLocation::id);
                // A new or edited place is due at once, and asked without validators.
                if (before == previous.locations.end() || !(*before == location))
                    tracking_.erase(location.id);
            }
            // Only an interval change moves the plans of the kept places.
            if (settings.intervalMinutes != previous.intervalMinutes) reschedule();
        } else {
            cancelRequest();
            tracking_.clear();
            applyResolution(true);
        }
    } else {
        cancelRequest();
        states_.set(States{});
        tracking_.clear();
        // The cache file is deleted; a failure to delete it is ignored.
        if (cacheURL_) {
            std::error_code ignored;
            std::filesystem::remove(*cacheURL_, ignored);
        }
        setHasUnsavedCache(false);
    }

    // A change of provider, places, their order or the primary place marks the cache unsaved;
    // interval and units do not, so reversing the list marks it and 120 minutes instead does not.
    if (settings.isEnabled && cacheURL_ &&
        (settings.provider != previous.provider || settings.locations != previous.locations ||
         settings.primaryLocationID != previous.primaryLocationID))
        setHasUnsavedCache(true);

    // Every change that got past the equality check ends with one schedule call.
    call(PendingCall::Kind::scheduleChange);
}

void WeatherStore::cancelRequest() noexcept {
    // The task notices, ends by itself and clears `inFlight_` then.
    inFlight_.cancel();
}

void WeatherStore::setHasUnsavedCache(bool value) {
    // A call is queued only when `set` reports a change.
    if (hasUnsavedCache_.set(value)) call(PendingCall::Kind::unsavedCacheChange, {}, std::nullopt, value);
}

void WeatherStore::setFallback(Fallback value, bool announce) {
    // The constructor passes `announce` false, so its resolution queues nothing.
    if (fallback_.set(value) && announce) call(PendingCall::Kind::fallbackChange, {}, value, false);
}

// Only queues; delivery waits for the end of the outermost operation.
void WeatherStore::call(PendingCall::Kind kind, std::string text, Fallback fallback, bool flag, int status,
                        std::optional<WeatherReport> report) {
    pendingCalls_.push_back(PendingCall{kind, std::move(text), fallback, flag, status, std::move(report)});
}

void WeatherStore::callPending() {
    // A callback may start another operation of this store (its calls queue behind these) or let go
    // of the store's last owner.
    const std::shared_ptr<WeatherStore> keepAlive = weak_from_this().lock();
    // Raising the depth keeps an operation started by a callback from delivering on its own; its
    // calls are appended, and this loop reaches them as it rereads the size each time.
    ++operationDepth_;
    for (std::size_t i = 0; i < pendingCalls_.size(); ++i) {
        // Moved out by value, since a callback's appends can reallocate the vector.
        const PendingCall pending = std::move(pendingCalls_[i]);
        switch (pending.kind) {
            case PendingCall::Kind::locationRemoved:
                // The callback is copied at each call, so one replaced from inside its own call
                // runs to its end and the next call reaches the new one.
                if (auto callback = onLocationRemoved) callback(pending.text);
                break;
            case PendingCall::Kind::tokenRenewed:
                if (server_ && server_->weatherTokenRenewed) server_->weatherTokenRenewed(pending.text);
                break;
            case PendingCall::Kind::tokenRefused:
                if (server_ && server_->weatherTokenRefused) server_->weatherTokenRefused(pending.status);
                break;
            case PendingCall::Kind::observation:
                if (auto callback = onObservation) callback(*pending.report);
                break;
            case PendingCall::Kind::fallbackChange:
                if (auto callback = onFallbackChange) callback(pending.fallback);
                break;
            case PendingCall::Kind::unsavedCacheChange:
                if (auto callback = onUnsavedCacheChange) callback(pending.flag);
                break;
            case PendingCall::Kind::scheduleChange:
                if (auto callback = onScheduleChange) callback();
                break;
        }
    }
    // Cleared only after the last call, including any appended during delivery.
    pendingCalls_.clear();
    --operationDepth_;
}

}  // namespace varnel
