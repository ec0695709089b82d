/*
 * Keeps one weather store alive while the settings turn weather on, and saves and drops it when
 * they turn it off. It turns status-item and dropdown visibility into the store's demand, and
 * relays deadlines, network changes, saves and observations. Any closure handed to the store,
 * executor or watch goes through `weak`, which runs it only while the `self_` token still points
 * at the controller. Data changes are coalesced to one post per turn through `dataPending_`. A day
 * request waits in `pendingDay_` until `afterDisplay` runs `presentPendingDay`, and `openDay_`
 * marks a panel that `closeDay` must close.
 */
#include "App/Weather/WeatherController.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "App/Weather/WeatherObservations.h"
#include "Foundation/Executor.h"

namespace varnel {

// `self.lock()` fails once `self_` is freed with the controller. `*held` is null once the
// destructor cleared it. Either way the body is skipped.
template <class Body>
auto WeatherController::weak(Body body) {
    return [self = std::weak_ptr<WeatherController*>(self_), body = std::move(body)](auto&&... arguments) {
        if (const auto held = self.lock(); held && *held) body(**held, arguments...);
    };
}

WeatherController::WeatherController(WeatherModuleModel& model, WeatherSettings settings, Executor& main,
                                     StoreFactory makeStore, NetworkWatch watchNetwork,
                                     Diagnostics diagnostics)
    : model_(model),
      settings_(std::move(settings)),
      main_(main),
      makeStore_(std::move(makeStore)),
      watchNetwork_(std::move(watchNetwork)),
      diagnostics_(std::move(diagnostics)),
      self_(std::make_shared<WeatherController*>(this)) {
    // The default posts behind the work already queued. The post checks the same token, so work
    // queued before the controller died is dropped.
    afterDisplay = [&main = main_,
                    token = std::weak_ptr<WeatherController*>(self_)](std::function<void()> work) {
        main.post([token, work = std::move(work)] {
            if (const auto held = token.lock(); held && *held) work();
        });
    };
}

// The token is cleared first, so no closure can reach the controller from here on. The store may
// outlive the controller, held by the model, so these four callbacks are detached too.
WeatherController::~WeatherController() {
    *self_ = nullptr;
    dataObservation_.cancel();
    if (const std::shared_ptr<WeatherStore>& store = store_) {
        store->onUnsavedCacheChange = nullptr;
        store->onScheduleChange = nullptr;
        store->onObservation = nullptr;
        store->onLocationRemoved = nullptr;
    }
}

// `settings_` is set before `startStore` because the factory reads it. A selection that is no
// longer saved is cleared before the demand is built, so the dropdown falls back to the primary
// place. `onScheduleChange` is called on each apply, including ones that change nothing.
void WeatherController::apply(const WeatherSettings& settings) {
    settings_ = settings;
    if (settings.isEnabled) {
        if (!store_) startStore();
        if (store_ && store_->settings() != settings) store_->setSettings(settings);
    } else if (store_) {
        stopStore();
    }
    if (const std::optional<std::string>& selected = model_.selectedLocationID()) {
        const bool saved = std::ranges::any_of(settings.locations, [&](const WeatherLocation& location) {
            return location.id.text() == *selected;
        });
        if (!saved) model_.setSelectedLocationID(std::nullopt);
    }
    if (store_) store_->setDemand(demand());
    if (onScheduleChange) onScheduleChange();
}

// If the factory returns null, no store is kept and `apply` goes on without one. `onObservation`
// captures a copy of the current handler, which is why `setOnObservation` installs it again. The
// hold starts from the store's own unsaved state.
void WeatherController::startStore() {
    std::shared_ptr<WeatherStore> store = makeStore_(settings_);
    if (!store) return;
    store->onObservation = [handler = onObservation_](const WeatherReport& report) {
        if (handler) handler(weatherObservation(report));
    };
    store->onLocationRemoved = onLocationRemoved_;
    store->onScheduleChange = weak([](WeatherController& controller) {
        if (controller.onScheduleChange) controller.onScheduleChange();
    });
    store->setConditions(conditions_);
    store->onUnsavedCacheChange = weak(
        [](WeatherController& controller, bool unsaved) { controller.setHoldsSuddenTermination(unsaved); });
    setHoldsSuddenTermination(store->hasUnsavedCache());
    store_ = store;
    model_.setSource(store);
    if (watchNetwork_) {
        networkWatch_ = watchNetwork_(weak([](WeatherController& controller) {
            if (controller.store_) controller.store_->networkDidChange();
        }));
    }
    installObservation(*store);
}

// Reading `states()` registers the dependency. On each change a post is queued only if none is
// pending. For example, two state changes in one turn give one post and one `onDataChange`.
void WeatherController::installObservation(WeatherStore& store) {
    // At most one call per turn of the event loop, however many places changed in it.
    dataObservation_ =
        Observation::rearming([&store] { (void)store.states(); }, weak([](WeatherController& controller) {
                                  if (controller.dataPending_) return;
                                  controller.dataPending_ = true;
                                  controller.main_.post(controller.weak([](WeatherController& c) {
                                      c.dataPending_ = false;
                                      if (c.onDataChange) c.onDataChange();
                                  }));
                              }));
}

// The off settings reach the store before `persist`, and a save that still leaves data unsaved is
// logged. Only then are the observation, pending flag and network watch dropped. The hold is
// released and the day panel closed.
void WeatherController::stopStore() {
    const std::shared_ptr<WeatherStore> store = store_;
    store->setSettings(settings_);
    store->persist();
    if (store->hasUnsavedCache())
        diagnostics_.warning("weather cache not saved: " + store->cacheFailure().value_or("unknown failure"));
    store->onUnsavedCacheChange = nullptr;
    store_ = nullptr;
    model_.setSource(nullptr);
    dataObservation_.cancel();
    dataPending_ = false;
    networkWatch_.reset();
    if (holdsSuddenTermination_) setHoldsSuddenTermination(false);
    closeDay();
}

// Only real changes are reported, inverted: holding (true) tells the application `false`.
void WeatherController::setHoldsSuddenTermination(bool value) {
    if (value == holdsSuddenTermination_) return;
    holdsSuddenTermination_ = value;
    if (allowSuddenTermination) allowSuddenTermination(!value);
}

// Closing the dropdown closes the day panel even when nothing else changed. The early return then
// avoids sending an unchanged demand.
void WeatherController::setVisibility(bool menuBar, bool popover) {
    if (popoverOpen_ && !popover) closeDay();
    if (menuBar == menuBarVisible_ && popover == popoverOpen_) return;
    menuBarVisible_ = menuBar;
    popoverOpen_ = popover;
    if (store_) store_->setDemand(demand());
}

WeatherDemand WeatherController::demand() const {
    WeatherDemand demand;
    if (menuBarVisible_) {
        if (const WeatherLocation* primary = settings_.primaryLocation())
            demand.menuBarLocationIDs.insert(primary->id);
    }
    if (popoverOpen_) {
        if (const WeatherLocation* location = popoverLocation()) demand.popoverLocationID = location->id;
    }
    return demand;
}

// The pointer is into `settings_.locations` and goes stale when `apply` replaces the settings.
const WeatherLocation* WeatherController::popoverLocation() const {
    if (const std::optional<std::string>& selected = model_.selectedLocationID()) {
        for (const WeatherLocation& location : settings_.locations)
            if (location.id.text() == *selected) return &location;
    }
    return settings_.primaryLocation();
}

std::optional<ExternalDeadline> WeatherController::nextDeadline() const {
    const std::shared_ptr<WeatherStore>& store = store_;
    if (!store) return std::nullopt;
    const std::optional<ContinuousInstant> instant = store->nextDeadline();
    if (!instant) return std::nullopt;
    return ExternalDeadline{*instant, store->deadlineTolerance()};
}

void WeatherController::runDueWork() {
    if (const std::shared_ptr<WeatherStore>& store = store_) store->runDueWork();
}

void WeatherController::setConditions(WeatherConditions conditions) {
    conditions_ = conditions;
    if (const std::shared_ptr<WeatherStore>& store = store_) store->setConditions(conditions);
}

// The store saves only when something is unsaved. A failed save leaves it unsaved, so the hold
// stays.
void WeatherController::willSleep() {
    if (const std::shared_ptr<WeatherStore>& store = store_; store && store->hasUnsavedCache())
        store->persist();
}

void WeatherController::willTerminate() { willSleep(); }

void WeatherController::setOnObservation(std::function<void(const WeatherObservation&)> handler) {
    onObservation_ = std::move(handler);
    if (const std::shared_ptr<WeatherStore>& store = store_) {
        store->onObservation = [handler = onObservation_](const WeatherReport& report) {
            if (handler) handler(weatherObservation(report));
        };
    }
}

void WeatherController::setOnLocationRemoved(std::function<void(const std::string&)> handler) {
    onLocationRemoved_ = std::move(handler);
    if (const std::shared_ptr<WeatherStore>& store = store_) store->onLocationRemoved = onLocationRemoved_;
}

void WeatherController::locationSelected() {
    closeDay();
    if (store_) store_->setDemand(demand());
}

// Unknown places and a missing store are ignored. Only the first ask while nothing is pending
// schedules a presentation. Later asks just overwrite the pending day, and without `afterDisplay`
// nothing is shown.
void WeatherController::showDay(const std::string& locationID, Date day, const std::string& anchor) {
    if (!store_) return;
    if (std::ranges::none_of(settings_.locations, [&](const WeatherLocation& location) {
            return location.id.text() == locationID;
        }))
        return;
    model_.setHighlightedDay(day);
    const bool wasEmpty = !pendingDay_.has_value();
    pendingDay_ = PendingDay{locationID, day, anchor};
    if (wasEmpty && afterDisplay)
        afterDisplay(weak([](WeatherController& controller) { controller.presentPendingDay(); }));
}

void WeatherController::presentPendingDay() {
    // The pending day is cleared before presenting, so a `showDay` made during the panel's display
    // schedules a new presentation.
    std::optional<PendingDay> pending = std::exchange(pendingDay_, std::nullopt);
    if (!pending) return;
    const auto location = std::ranges::find_if(settings_.locations, [&](const WeatherLocation& place) {
        return place.id.text() == pending->locationID;
    });
    const std::shared_ptr<WeatherStore>& store = store_;
    const WeatherReport* report = nullptr;
    if (store && location != settings_.locations.end()) {
        const auto state = store->states().find(location->id);
        if (state != store->states().end() && state->second.report) report = &*state->second.report;
    }
    // `*location` is read only when a report was found, and that requires the place to exist. A
    // place without a report, a missing or refusing `presentDay`: each ends in `closeDay`, which
    // clears the highlight.
    if (report == nullptr || !presentDay ||
        !presentDay(*location, *report, pending->day, pending->anchor,
                    weak([](WeatherController& controller) { controller.dayPanelClosed(); }))) {
        closeDay();
        return;
    }
    // The panel counts as open only after `presentDay` succeeded. `closeDay` relies on this to
    // decide whether to call `closePanel`.
    openDay_ = pending->locationID;
}

// The panel closed itself, so `closePanel` is not called back.
void WeatherController::dayPanelClosed() {
    openDay_.reset();
    if (model_.highlightedDay()) model_.setHighlightedDay(std::nullopt);
}

// `openDay_` is checked before it is reset, so `closePanel` runs only for a panel that was shown.
void WeatherController::closeDay() {
    pendingDay_.reset();
    if (openDay_ && closePanel) closePanel();
    openDay_.reset();
    if (model_.highlightedDay()) model_.setHighlightedDay(std::nullopt);
}

}  // namespace varnel
