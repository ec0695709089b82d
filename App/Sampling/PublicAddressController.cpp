/*
 * Decides from preference state, dropdown state and path-monitor reports whether to show a cached
 * address, look it up at once or postpone a lookup. update starts or drops the monitor.
 * pathChanged chooses between the cache and scheduleLookup. Lookups and postponed waits run as
 * coroutines spawned on the main executor and reach the controller only through a weak pointer to
 * alive_. finishLookup caches each answer under the network it was started for, but shows it only
 * while that network is still current.
 */
#include "App/Sampling/PublicAddressController.h"

#include <utility>

#include "Foundation/Sleep.h"

namespace varnel {

PublicAddressController::PublicAddressController(NetworkViewModel& model, Executor& main, Resolve resolve,
                                                 Now now, Sleep sleep, MakePathMonitor makeMonitor)
    : model_(model),
      main_(main),
      resolve_(std::move(resolve)),
      now_(std::move(now)),
      sleep_(std::move(sleep)),
      makeMonitor_(std::move(makeMonitor)),
      alive_(std::make_shared<PublicAddressController*>(this)) {}

PublicAddressController::~PublicAddressController() {
    // Reset first, so a task or monitor callback that resumes during or after destruction finds
    // its weak pointer expired before the members below go away.
    alive_.reset();
    monitor_.reset();
    lookup_.cancel();
    deferred_.cancel();
}

Task<void> PublicAddressController::sleepOnExecutor(Duration duration) {
    // The deadline comes from the running executor's own clock, and the sleep's result is
    // discarded, so an early return ends the task the same way.
    Executor& executor = co_await currentExecutor();
    (void)co_await sleepUntil(executor.now() + duration, Duration::zero());
}

void PublicAddressController::setState(PublicAddressState state) {
    // Writes only on a change, so repeated loading or failed states do not notify the model again.
    if (model_.publicAddress() != state) model_.setPublicAddress(std::move(state));
}

void PublicAddressController::update(bool enabled, bool popoverOpen) {
    if (enabled) {
        enabled_ = true;
        popoverOpen_ = popoverOpen;
        if (!popoverOpen) {
            // A running lookup goes on: its answer can still fill the cache.
            monitor_.reset();
            deferred_ = TaskHandle();
            // Cleared so that the first path report after the dropdown reopens counts as a new
            // network and goes through the cache check again.
            currentNetwork_.reset();
            return;
        }
        // Made at most once per open stretch. Its handler goes through the weak pointer, so a
        // report after destruction does nothing.
        if (!monitor_ && makeMonitor_) {
            monitor_ = makeMonitor_(
                [weak = std::weak_ptr<PublicAddressController*>(alive_)](const NetworkPath& path) {
                    if (const auto self = weak.lock()) (*self)->pathChanged(path.identity, path.hasIPv4);
                });
        }
        return;
    }
    // Disabling drops the cache and the spacing record as well, so re-enabling starts fresh with
    // an immediate lookup.
    monitor_.reset();
    lookup_ = TaskHandle();
    deferred_ = TaskHandle();
    cache_.clear();
    currentNetwork_.reset();
    lastLookupStart_.reset();
    setState(PublicAddressState::disabled());
    enabled_ = false;
    popoverOpen_ = popoverOpen;
}

void PublicAddressController::refresh() {
    if (enabled_ && popoverOpen_) startLookup();
}

void PublicAddressController::pathChanged(const std::optional<std::string>& network, bool hasIPv4) {
    if (!enabled_ || !popoverOpen_) return;
    // A report with no network identity cancels both pending tasks and shows failed.
    if (!network) {
        lookup_ = TaskHandle();
        deferred_ = TaskHandle();
        currentNetwork_.reset();
        setState(PublicAddressState::failed());
        return;
    }
    hasIPv4_ = hasIPv4;
    // hasIPv4 is recorded first, so a report for the same network updates only that and starts no
    // lookup.
    if (network == currentNetwork_) return;
    currentNetwork_ = network;
    if (const auto found = cache_.find(*network); found != cache_.end()) {
        // For example, an entry from 600 s ago (under 1800 s) is shown at once, while one from
        // 2400 s ago is erased and looked up again.
        if (now_() - found->second.at < cacheMaxAge) {
            deferred_ = TaskHandle();
            setState(PublicAddressState::value(found->second.address));
            return;
        }
        cache_.erase(found);
    }
    scheduleLookup();
}

void PublicAddressController::scheduleLookup() {
    // For example, if the last lookup started 2 s ago, loading is shown and a deferred lookup
    // waits 5 − 2 = 3 s. Further reports in that time reuse that one wait.
    if (!lastLookupStart_ || now_() - *lastLookupStart_ >= minimumAutomaticInterval) {
        startLookup();
        return;
    }
    setState(PublicAddressState::loading());
    if (deferred_) return;  // one postponed lookup at a time
    const Duration wait = minimumAutomaticInterval - (now_() - *lastLookupStart_);
    deferred_ = spawn(main_, runDeferred(alive_, sleep_, wait));
}

void PublicAddressController::deferredFired() {
    deferred_ = TaskHandle();
    // State is checked again because the dropdown, the preference or the network may have changed
    // during the wait.
    if (enabled_ && popoverOpen_ && currentNetwork_) startLookup();
}

void PublicAddressController::startLookup() {
    deferred_ = TaskHandle();
    // Cancelling the running lookup makes its later answer stop at the cancellation check in
    // runLookup, so it is neither cached nor shown.
    lookup_.cancel();
    setState(PublicAddressState::loading());
    // A manual refresh sets this too, so the next automatic lookup is spaced from it.
    lastLookupStart_ = now_();
    lookup_ = spawn(main_, runLookup(alive_, resolve_, hasIPv4_, currentNetwork_));
}

void PublicAddressController::finishLookup(const std::optional<std::string>& address,
                                           const std::optional<std::string>& network) {
    // Answers arriving after the feature was disabled are dropped, not cached.
    if (!enabled_) return;
    if (address && network) cache_[*network] = CacheEntry{*address, now_()};
    if (network != currentNetwork_) return;  // an answer for another network: cached, not shown
    deferred_ = TaskHandle();
    setState(address ? PublicAddressState::value(*address) : PublicAddressState::failed());
}

// The resolver, the IPv4 flag and the network are by-value parameters, so they live in the
// coroutine frame across the suspension.
Task<void> PublicAddressController::runLookup(std::weak_ptr<PublicAddressController*> weak, Resolve resolve,
                                              bool hasIPv4, std::optional<std::string> network) {
    std::optional<std::string> address = co_await resolve(hasIPv4);
    // Checked after resuming, because cancellation can arrive while the resolver is still running.
    if ((co_await cancellationToken()).stop_requested()) co_return;
    if (const auto self = weak.lock()) (*self)->finishLookup(address, network);
}

Task<void> PublicAddressController::runDeferred(std::weak_ptr<PublicAddressController*> weak, Sleep sleep,
                                                Duration wait) {
    co_await sleep(wait);
    if ((co_await cancellationToken()).stop_requested()) co_return;
    if (const auto self = weak.lock()) (*self)->deferredFired();
}

}  // namespace varnel
