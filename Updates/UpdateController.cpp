/*
 * Plans automatic update checks and reacts to the updater through the driver and the probes. Every
 * change the interface sees goes through publish, which fires onChange only when the state really
 * differs. reschedule follows each change of planning input and fires onScheduleChange only when
 * the planned date moves. The sampling loop asks externalDeadline when to wake, then calls
 * runDueWork, which asks the battery and then, in a task, the network before a background check
 * begins. Queued and awaited work reaches the controller only through self_ or a cancellable
 * handle, so it never runs on a destroyed controller.
 */
#include "Updates/UpdateController.h"

#include <cmath>

namespace varnel {

namespace {

// How close two computed continuous instants for the same planned date must be to count as one
// deadline.
constexpr std::chrono::seconds oneSecond{1};

}  // namespace

UpdateController::UpdateController(Parts parts)
    : driver_(std::move(parts.driver)),
      probes_(std::move(parts.probes)),
      store_(parts.defaults, parts.keys),
      main_(parts.main),
      clocks_(std::move(parts.clocks)),
      location_(parts.location),
      log_(std::move(parts.diagnostics)),
      isMeasurement_(parts.isMeasurement),
      currentBuild_(std::move(parts.currentBuild)),
      settledSince_(clocks_.now()),
      self_(std::make_shared<UpdateController*>(this)) {
    // A measurement run never reads the store; it uses fixed settings instead.
    state_.settings = isMeasurement_ ? UpdateSettings{UpdateConsent::notAsked, UpdateFrequency::daily, true}
                                     : store_.loadSettings();
    state_.currentVersion = std::move(parts.currentVersion);
    driver_->setEvents(this);
}

// self_ is nulled first, so a queued updater release finds nothing. dueWork_ is cancelled, so
// awaitNetwork never calls networkAnswered. Unregistering last stops the driver from reporting to
// a dead receiver.
UpdateController::~UpdateController() {
    *self_ = nullptr;
    dueWork_.cancel();
    driver_->setEvents(nullptr);
}

// MARK: Publishing and planning

void UpdateController::publish(UpdateState state) {
    if (state == state_) return;
    state_ = std::move(state);
    if (onChange) onChange(state_);
}

UpdateSchedule::Inputs UpdateController::scheduleInputs() const {
    return UpdateSchedule::Inputs{.settings = state_.settings,
                                  .conditions = conditions_,
                                  .location = location_,
                                  .lastCheck = lastCheck_,
                                  .settledSince = settledSince_,
                                  .postponedUntil = postponedUntil_,
                                  .hasPendingInstall = pending_.has_value(),
                                  .isChecking = isChecking_};
}

std::optional<Date> UpdateController::plannedCheck() const {
    // A measurement run never checks by itself, whatever its settings become.
    if (driverFailed_ || isMeasurement_) return std::nullopt;
    return UpdateSchedule::nextCheck(scheduleInputs(), clocks_.now());
}

// refreshManualCheck runs first, so the published manual-check state and notice follow the current
// flags even when the planned date is unchanged.
void UpdateController::reschedule() {
    refreshManualCheck();
    const std::optional<Date> next = plannedCheck();
    if (next == lastScheduledDeadline_) return;
    lastScheduledDeadline_ = next;
    if (onScheduleChange) onScheduleChange();
}

// The order of the cases matters. A driver failure wins over everything, then the install
// location. An announced or waiting update keeps the check available even while a check or session
// is running.
void UpdateController::refreshManualCheck() {
    UpdateState next = state_;
    if (driverFailed_)
        next.manualCheck = ManualCheck::unavailable;
    else if (location_ != InstallLocation::applications)
        next.manualCheck = ManualCheck::notInstallable;
    else if ((state_.notice && state_.notice->kind == UpdateNotice::Kind::available) || pending_)
        next.manualCheck = ManualCheck::available;
    else if (isChecking_ || (driver_->updater() != nullptr && driver_->updater()->sessionInProgress()))
        next.manualCheck = ManualCheck::busy;
    else
        next.manualCheck = ManualCheck::available;
    next.lastCheck = lastCheck_;
    // The move-to-Applications notice exists only while consent is accepted outside Applications
    // and the driver works. Otherwise a leftover one is removed, and other notices are left alone.
    if (location_ != InstallLocation::applications && state_.settings.consent == UpdateConsent::accepted &&
        !driverFailed_)
        next.notice = UpdateNotice::moveToApplications();
    else if (next.notice && next.notice->kind == UpdateNotice::Kind::moveToApplications)
        next.notice.reset();
    publish(std::move(next));
}

void UpdateController::applyDownloadWish(const UpdateSettings& settings) {
    driver_->setWantsAutomaticDownloads(settings.consent == UpdateConsent::accepted &&
                                        settings.downloadsAutomatically);
}

// MARK: Start and launches

bool UpdateController::recordsLaunches() const {
    return !isMeasurement_ && location_ == InstallLocation::applications;
}

// A second call returns nothing and changes nothing.
std::optional<std::string> UpdateController::start() {
    if (started_) return std::nullopt;
    started_ = true;
    settledSince_ = clocks_.now();
    std::optional<std::string> previousVersion;
    bool wantsQuestion = false;
    if (recordsLaunches()) {
        const std::int64_t count = store_.countLaunch();
        previousVersion = store_.recordLaunchedVersion(state_.currentVersion);
        previousBuild_ = store_.recordLaunchedBuild(currentBuild_);
        // The consent question is wanted only when countLaunch answers more than 1, so a count of
        // 1 never asks.
        wantsQuestion = count > 1;
    }
    driverFailed_ = !driver_->canStart();
    lastCheck_ = driver_->lastCheckDate();
    applyDownloadWish(state_.settings);
    UpdateState next = state_;
    // The question is asked only while consent is still notAsked.
    next.asksConsent = wantsQuestion && state_.settings.consent == UpdateConsent::notAsked;
    // The install the last run quit for failed, and this is the version that ran then: said once.
    if (std::optional<FailedInstall> failed = isMeasurement_ ? std::nullopt : driver_->takeFailedInstall()) {
        log_.error("The update to " + failed->version + " (" + failed->build +
                   ") was not installed: " + failed->reason);
        next.lastProblem = UpdateProblem::failed;
        next.lastProblemDuringUpdate = true;
        next.lastProblemCause = failed->reason;
    }
    publish(std::move(next));
    reschedule();
    return previousVersion;
}

LoginItemAfterUpdate UpdateController::loginItemAfterUpdate(LoginItemStatus status) const {
    if (isMeasurement_ || location_ != InstallLocation::applications) return LoginItemAfterUpdate::none;
    const std::optional<std::string_view> previous =
        previousBuild_ ? std::optional<std::string_view>(*previousBuild_) : std::nullopt;
    return varnel::loginItemAfterUpdate(previous, currentBuild_, store_.loginItemWasEnabled(), status);
}

// MARK: Settings

void UpdateController::commit(const UpdateSettings& settings) {
    if (!isMeasurement_) store_.save(settings);
    applyDownloadWish(settings);
    UpdateState next = state_;
    next.settings = settings;
    if (settings.consent != UpdateConsent::notAsked) next.asksConsent = false;
    publish(std::move(next));
    postponedUntil_.reset();
    refreshManualCheck();
    reschedule();
}

void UpdateController::answerConsent(bool accepted) {
    UpdateSettings settings = state_.settings;
    settings.consent = accepted ? UpdateConsent::accepted : UpdateConsent::declined;
    commit(settings);
}

// A decline coming in while the current consent is notAsked is kept as notAsked, so asksConsent
// can still come back. A decline from accepted is stored as declined.
void UpdateController::apply(const UpdateSettings& settings) {
    UpdateSettings applied = settings;
    if (applied.consent == UpdateConsent::declined && state_.settings.consent == UpdateConsent::notAsked)
        applied.consent = UpdateConsent::notAsked;
    commit(applied);
}

// MARK: Conditions, wake and the deadline

void UpdateController::setConditions(const SamplingConditions& conditions) {
    if (conditions == conditions_) return;
    conditions_ = conditions;
    postponedUntil_.reset();
    reschedule();
}

void UpdateController::systemDidWake() {
    settledSince_ = clocks_.now();
    reschedule();
}

// Past plans give a zero offset, so the instant is the continuous time now. For example, a plan
// one hour ahead gives continuous now plus 3600 s. A call five seconds later computes the same
// instant, give or take clock jitter, and the earlier instant is answered when the two are under a
// second apart.
std::optional<ExternalDeadline> UpdateController::externalDeadline() {
    const std::optional<Date> next = plannedCheck();
    if (!next) {
        // Forgets the last deadline, so a later plan for the same date is not matched against a
        // stale instant.
        lastDeadline_.reset();
        return std::nullopt;
    }
    const Date now = clocks_.now();
    const Duration ahead = *next > now ? std::chrono::duration_cast<Duration>(*next - now) : Duration(0);
    const ContinuousInstant instant = clocks_.continuousNow() + ahead;
    const Duration tolerance = UpdateSchedule::tolerance;
    if (lastDeadline_ && lastDeadline_->first == *next) {
        const Duration apart = instant > lastDeadline_->second ? instant - lastDeadline_->second
                                                               : lastDeadline_->second - instant;
        if (apart < oneSecond) return ExternalDeadline{lastDeadline_->second, tolerance};
    }
    lastDeadline_.emplace(*next, instant);
    return ExternalDeadline{instant, tolerance};
}

// MARK: Due work

void UpdateController::runDueWork() {
    // When the battery says no, the check is postponed by energyRetry and replanned instead of
    // failing.
    if (!plannedCheck() || !UpdateSchedule::isDue(scheduleInputs(), clocks_.now())) return;
    if (!probes_->batteryAllowsCheck()) {
        postponedUntil_ = clocks_.now() + UpdateSchedule::energyRetry;
        reschedule();
        return;
    }
    // isChecking_ is set before the task starts, so the plan and the manual check see a check in
    // progress while the network is asked.
    isChecking_ = true;
    reschedule();
    dueWork_ = spawn(main_, awaitNetwork(this, probes_));
}

// Static, with a raw controller pointer. The token is checked again after the await, because the
// controller may have been destroyed and dueWork_ cancelled while networkCost was pending.
Task<void> UpdateController::awaitNetwork(UpdateController* controller,
                                          std::shared_ptr<UpdateProbes> probes) {
    const CancellationToken token = co_await cancellationToken();
    if (token.stop_requested()) co_return;
    const UpdateProbes::NetworkCost cost = co_await probes->networkCost();
    if (token.stop_requested()) co_return;
    controller->networkAnswered(cost);
}

void UpdateController::networkAnswered(UpdateProbes::NetworkCost cost) {
    // Cleared first, so the postponement and the new due test see no check in progress.
    isChecking_ = false;
    if (cost != UpdateProbes::NetworkCost::normal) {
        postponedUntil_ = clocks_.now() + UpdateSchedule::networkRetry;
        reschedule();
        return;
    }
    // The due test runs again, since settings or conditions may have changed while the network was
    // asked.
    if (plannedCheck() && UpdateSchedule::isDue(scheduleInputs(), clocks_.now())) {
        isChecking_ = true;
        beginBackgroundCheck();
    } else {
        reschedule();
    }
}

// When no updater can be had, or it cannot check now, the cycle is given up. It is postponed by
// networkRetry, and an idle updater is released.
void UpdateController::beginBackgroundCheck() {
    if (ensureUpdater() && driver_->updater()->canCheckForUpdates()) {
        // Reset at the start of each cycle, before the updater is asked to check.
        recordedErrorThisCycle_ = false;
        driver_->enforcePolicy();
        driver_->updater()->checkForUpdatesInBackground();
        return;
    }
    isChecking_ = false;
    postponedUntil_ = clocks_.now() + UpdateSchedule::networkRetry;
    reschedule();
    scheduleUpdaterRelease();
}

// driverFailed_ makes a start failure final. Later calls return false without retrying, and
// plannedCheck then plans nothing.
bool UpdateController::ensureUpdater() {
    if (driver_->updater() != nullptr) return true;
    if (driverFailed_) return false;
    auto started = driver_->startUpdater();
    if (started) return true;
    log_.error("The updater did not start: " + started.error().description);
    driverFailed_ = true;
    UpdateState next = state_;
    next.lastProblem = UpdateProblem::failed;
    next.lastProblemDuringUpdate = false;
    next.lastProblemCause.clear();
    publish(std::move(next));
    reschedule();
    return false;
}

// releaseScheduled_ keeps at most one release queued. The closure holds only a weak_ptr, so it
// returns when the controller is gone. It releases nothing while a check, a waiting or found
// update, or an updater session is under way.
void UpdateController::scheduleUpdaterRelease() {
    if (driver_->updater() == nullptr || releaseScheduled_) return;
    releaseScheduled_ = true;
    main_.post([self = std::weak_ptr<UpdateController*>(self_)] {
        const auto held = self.lock();
        if (!held || *held == nullptr) return;
        UpdateController& controller = **held;
        controller.releaseScheduled_ = false;
        FrameworkUpdater* updater = controller.driver_->updater();
        if (updater == nullptr || controller.isChecking_ || controller.pending_ || controller.found_ ||
            updater->sessionInProgress())
            return;
        controller.driver_->releaseUpdater();
    });
}

// MARK: The user's actions

void UpdateController::checkNow() {
    // Runs first, so the availability test below uses the current flags.
    refreshManualCheck();
    if (state_.manualCheck != ManualCheck::available) return;
    const bool announced = state_.notice && state_.notice->kind == UpdateNotice::Kind::available;
    if (!announced) {
        // A downloaded update that waits is shown as its ready notice instead of starting another
        // check.
        if (pending_) {
            UpdateState next = state_;
            next.notice = UpdateNotice::ready(*pending_);
            publish(std::move(next));
            return;
        }
        if (!ensureUpdater()) return;
        isChecking_ = true;
        reschedule();
    } else if (!ensureUpdater()) {
        return;
    }
    recordedErrorThisCycle_ = false;
    driver_->enforcePolicy();
    driver_->updater()->checkForUpdates();
}

void UpdateController::showUpdate() {
    if (!ensureUpdater()) return;
    recordedErrorThisCycle_ = false;
    driver_->enforcePolicy();
    driver_->updater()->checkForUpdates();
}

void UpdateController::installAndRelaunch() {
    if (install_) install_();
}

// The dismissal records the version and the time. popoverDidOpen later passes it to
// showsReadyReminder to decide when the notice returns.
void UpdateController::remindLater() {
    if (!state_.notice || state_.notice->kind != UpdateNotice::Kind::ready || !state_.notice->info ||
        state_.notice->info->isCritical)
        return;
    store_.setDismissal(UpdateDismissal{state_.notice->info->version, clocks_.now()});
    UpdateState next = state_;
    next.showsBarDot = false;
    next.notice.reset();
    publish(std::move(next));
}

void UpdateController::popoverDidOpen() {
    if (state_.showsBarDot) {
        UpdateState next = state_;
        next.showsBarDot = false;
        publish(std::move(next));
    }
    // The ready notice comes back only when no other notice is shown.
    if (pending_ && !state_.notice &&
        UpdateSchedule::showsReadyReminder(pending_->version, store_.dismissal(), clocks_.now())) {
        UpdateState next = state_;
        next.notice = UpdateNotice::ready(*pending_);
        publish(std::move(next));
    }
}

}  // namespace varnel
