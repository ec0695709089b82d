/*
 * Drives the energy helper from the application's side. The user's switch is kept in defaults, and
 * together with the sampling demand and conditions it decides whether one session to the helper is
 * held, while the state mirrored into the view model tells the user why or why not. setEnabled,
 * setWanted/afterBatch, setConditions and refreshStatus each end in update(), which picks the
 * state and either closes the session or calls ensureSession; tick renews the lease or reconnects
 * when due. Registration with the system service sets approved_, which gates the session. Every
 * callback holds self_ weakly and does nothing once the destructor has cleared it.
 */
#include "App/Energy/EnergyCountersController.h"

#include <utility>

#include "App/Settings/SettingsKeys.h"
#include "EnergyProtocol/EnergyHelperProtocol.h"
#include "Foundation/Sleep.h"
#include "Platform/Service/ApplicationSignature.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

using State = EnergyCountersState;
using Unavailable = EnergyCountersState::Unavailable;

// Returns null both when the shared cell is gone and when the destructor has set it to null, so
// callers test a single pointer.
EnergyCountersController* lock(const std::weak_ptr<EnergyCountersController*>& self) {
    const auto held = self.lock();
    return held ? *held : nullptr;
}

// The default for pause waits on the current executor's clock until now plus duration; the result
// of sleepUntil is dropped, so a cancelled sleep just ends the wait.
Task<void> sleepFor(Duration duration) {
    Executor& executor = co_await currentExecutor();
    (void)co_await sleepUntil(executor.now() + duration, Duration::zero());
}

}  // namespace

std::string toString(const EnergyCountersState& state) {
    switch (state.value()) {
        case State::Case::unavailable:
            switch (*state.reason()) {
                case Unavailable::notNow:
                    return "unavailable(notNow)";
                case Unavailable::unsupportedSystem:
                    return "unavailable(unsupportedSystem)";
                case Unavailable::failed:
                    return "unavailable(failed)";
            }
            break;
        case State::Case::off:
            return "off";
        case State::Case::requiresDeveloperID:
            return "requiresDeveloperID";
        case State::Case::requiresApproval:
            return state.approval() == HelperApprovalState::denied ? "requiresApproval(denied)"
                                                                   : "requiresApproval";
        case State::Case::ready:
            return "ready";
        case State::Case::active:
            return "active";
        case State::Case::paused:
            return "paused";
    }
    // Reached for a case outside those listed, or through the break above for an unavailable
    // reason outside the three.
    return "?";
}

// No counters gives absent even for root; root with counters gives readable whatever the helper
// says; a non-root run with helper nullopt or requiresApproval gives administratorOnly.
EnergyCounterAccess energyCounterAccess(bool countersExist, bool isRoot,
                                        const std::optional<EnergyCountersState>& helper) {
    using Case = EnergyCountersState::Case;
    if (!countersExist) return EnergyCounterAccess::absent;
    if (isRoot) return EnergyCounterAccess::readable;
    // Only ready, active and paused count as the helper being on; unavailable, off,
    // requiresDeveloperID and requiresApproval do not.
    const bool helperOn = helper && (helper->value() == Case::ready || helper->value() == Case::active ||
                                     helper->value() == Case::paused);
    return helperOn ? EnergyCounterAccess::readable : EnergyCounterAccess::administratorOnly;
}

std::unique_ptr<EnergyCountersController> EnergyCountersController::make(bool isMeasurement, Parts parts) {
    // A measurement run gets no controller, so callers must handle null.
    if (isMeasurement) return nullptr;
    return std::make_unique<EnergyCountersController>(std::move(parts));
}

std::unique_ptr<EnergyCountersController> EnergyCountersController::forApplication(
    bool isMeasurement, HelperRegistration& helpers, Defaults& defaults, Executor& main,
    std::string appVersion, bool countersExist) {
    // One service name feeds both the registration and the socket path, so both parts reach the
    // same helper.
    const std::string service(EnergyHelperProtocol::serviceName);
    return make(isMeasurement,
                {std::make_unique<ServiceEnergyHelperRegistration>(helpers, service),
                 std::make_unique<ServiceEnergyHelperConnector>(main, helperSocketPath(service),
                                                                Diagnostics::standardError()),
                 defaults, main, std::move(appVersion), [] { return isDeveloperIDSigned(); }, countersExist});
}

// bind comes first so onChange_ exists before reregisterIfVersionChanged can lead to a state
// change; the sensors and CPU get the counters only afterwards.
void EnergyCountersController::start(DashboardModel& model) {
    bind(model.energyCounters);
    reregisterIfVersionChanged();
    model.sensors.setEnergyCounters(&model.energyCounters);
    model.cpu.setEnergyCounters(&model.energyCounters);
}

// Starts off, or ready when the switch was left on in defaults. Without counters it is suppressed
// for the run as unsupportedSystem, which setEnabled(true) never lifts.
EnergyCountersController::EnergyCountersController(Parts parts)
    : now([&main = parts.main] { return main.now(); }),
      pause(&sleepFor),
      registration_(std::move(parts.registration)),
      connector_(std::move(parts.connector)),
      defaults_(parts.defaults),
      main_(parts.main),
      appVersion_(std::move(parts.appVersion)),
      signedWithDeveloperID_(std::move(parts.signedWithDeveloperID)),
      countersExist_(parts.countersExist),
      state_(State::off()),
      isEnabled_(defaults_.boolValue(SettingsKeys::energyCountersEnabled.name)),
      self_(std::make_shared<EnergyCountersController*>(this)) {
    if (!countersExist_) {
        suppressed_ = Suppression::forThisRun;
        suppressedReason_ = Unavailable::unsupportedSystem;
        state_ = State::unavailable(Unavailable::unsupportedSystem);
    } else if (isEnabled_) {
        state_ = State::ready();
    }
}

// The cell is cleared first, so every pending callback finds null, including the onClose that
// session_->close() triggers.
EnergyCountersController::~EnergyCountersController() {
    *self_ = nullptr;
    if (session_) session_->close();
}

void EnergyCountersController::bind(EnergyCountersViewModel& model) {
    // Each action captures the weak cell by value, so a model action run after the controller is
    // gone does nothing.
    const Self self = self_;
    model.setActions({
        .setEnabled =
            [self](bool enabled) {
                if (auto* controller = lock(self)) controller->setEnabled(enabled);
            },
        .openSystemSettings =
            [self] {
                if (auto* controller = lock(self)) controller->registration_->openSystemSettings();
            },
        .refreshStatus =
            [self] {
                if (auto* controller = lock(self)) controller->refreshStatus();
            },
    });
    // The model is the dashboard's, which outlives this controller.
    onChange_ = [&model](const State& state) {
        // Comparing first keeps the model from being told of a state it already shows.
        if (model.state() != state) model.setState(state);
    };
    // Publishes the current state at once, so the model does not wait for the first change.
    onChange_(state_);
}

// Gates.

bool EnergyCountersController::developerID() {
    // The signature check runs at most once and is cached; a missing checker counts as unsigned.
    // registerHelper may later set the cache to false on an invalid signature.
    if (!developerID_) developerID_ = signedWithDeveloperID_ ? signedWithDeveloperID_() : false;
    return *developerID_;
}

bool EnergyCountersController::wantsSession() {
    // approved_ != false lets an unknown approval (nullopt) through, so that ensureSession can
    // look it up; only a known refusal or a pending approval blocks.
    return isEnabled_ && developerID() && !suppressed_ && wants_ && !conditions.isUserAway() &&
           !conditions.isEnergyConstrained() && approved_ != false;
}

bool EnergyCountersController::versionMatches() const {
    // Other methods remove this key to make the next ensureSession register again.
    return defaults_.string(SettingsKeys::energyCountersRegisteredVersion.name) == appVersion_;
}

void EnergyCountersController::setState(State state) {
    // Equal states are dropped, so onChange_ fires only on a change.
    if (state == state_) return;
    state_ = state;
    if (onChange_) onChange_(state_);
}

void EnergyCountersController::suppress(Suppression suppression, Unavailable reason) {
    suppressed_ = suppression;
    suppressedReason_ = reason;
    setState(State::unavailable(reason));
}

// What the application calls.

void EnergyCountersController::update() {
    // Without counters the state is always unavailable(unsupportedSystem), even while the switch
    // is on.
    if (!countersExist_) {
        // Nothing to keep fresh on this machine, whatever the switch says.
        closeSession();
        setState(State::unavailable(Unavailable::unsupportedSystem));
        return;
    }
    // Order of checks: energy constraint first (paused even while suppressed), then suppression,
    // then refused or pending approval, then no demand or user away, and only then a session.
    if (isEnabled_ && developerID()) {
        State next = State::ready();
        if (conditions.isEnergyConstrained()) {
            next = State::paused();
        } else if (suppressed_) {
            // Kept away from the helper: the state says why, whatever it showed before (a switch
            // turned off and on again, the end of Low Power Mode).
            closeSession();
            setState(State::unavailable(suppressedReason_));
            return;
        } else if (approved_ == false) {
            next = State::requiresApproval(approval_);
        } else if (!wants_ || conditions.isUserAway()) {
            next = State::ready();
        } else {
            // The state keeps its last value until the helper confirms, except a switched-off one:
            // the switch is on.
            if (state_ == State::off() || state_ == State::requiresDeveloperID()) setState(State::ready());
            // An open session keeps its state until the helper's reply sets active.
            if (session_) return;
            // While a reconnect is scheduled, the session is opened by tick when it is due, not
            // here.
            if (!reconnectAfter_) ensureSession();
            return;
        }
        closeSession();
        setState(next);
        return;
    }
    closeSession();
    // developerID_ is read rather than calling developerID(), so no signature check runs just for
    // this; only a known failed check shows requiresDeveloperID.
    setState(developerID_ == false ? State::requiresDeveloperID() : State::off());
}

void EnergyCountersController::setWanted(bool wanted) {
    // A repeated value does nothing, so the resets below happen only when demand rises from false
    // to true.
    if (wanted == wants_) return;
    wants_ = wanted;
    if (wanted) {
        // A new demand lifts a suppression until next use, forgets a known refusal so that
        // approval is read again, and clears the loss count and any pending reconnect.
        if (suppressed_ == Suppression::untilNextUse) suppressed_.reset();
        if (approved_ == false) approved_.reset();
        reconnects_ = 0;
        reconnectAfter_.reset();
    }
    update();
}

void EnergyCountersController::setEnabled(bool enabled) {
    // Turning on without counters does nothing; the state stays unavailable(unsupportedSystem).
    if (enabled && !countersExist_) return;
    if (enabled) {
        // Without a Developer ID signature the switch does not turn on and defaults stay
        // untouched.
        if (!developerID()) {
            setState(State::requiresDeveloperID());
            return;
        }
        isEnabled_ = true;
        (void)defaults_.setBool(SettingsKeys::energyCountersEnabled.name, true);
        // Turning the switch on again retries whatever failed; only a helper that does not support
        // this system stays given up for the run.
        if (suppressed_ == Suppression::untilNextUse ||
            (suppressed_ == Suppression::forThisRun && suppressedReason_ != Unavailable::unsupportedSystem))
            suppressed_.reset();
        // Re-arms the one-time protocol and lost-helper re-registrations, so a switch turned on
        // again gets them afresh.
        reregisteredForProtocol_ = false;
        reregisteredLostThisRun_ = false;
        refusedWhenRegistering_ = false;
        reconnects_ = 0;
        // Registers, or reads the approval, before update, so that update sees approved_.
        ensureRegistered();
        update();
        return;
    }
    isEnabled_ = false;
    (void)defaults_.removeObject(SettingsKeys::energyCountersEnabled.name);
    // Replacing the handle ends any registration task in flight; its token check then returns
    // without touching the controller.
    registering_ = TaskHandle();
    closeSession();
    const HelperServiceStatus status = registration_->status();
    // Only a helper the system knows about is unregistered; notRegistered, notFound and unknown
    // are left alone.
    if (status == HelperServiceStatus::enabled || status == HelperServiceStatus::requiresApproval ||
        status == HelperServiceStatus::denied)
        (void)registration_->unregister();
    (void)defaults_.removeObject(SettingsKeys::energyCountersRegisteredVersion.name);
    // The approval is forgotten, so the next switch-on reads it fresh.
    approved_.reset();
    update();
}

void EnergyCountersController::tick() {
    // Nothing happens unless a session is wanted, so there is no renewal or reconnect while
    // suppressed, away or constrained.
    if (!wantsSession()) return;
    if (session_) {
        // With renewalInterval at 8 s, a request sent at t=0 is renewed by the first tick at or
        // after t=8.
        if (!lastSent_ || now() - *lastSent_ >= renewalInterval) sendRequest();
        return;
    }
    // A reconnect due at t=10 opens at the first tick at or after t=10.
    if (reconnectAfter_ && now() >= *reconnectAfter_) {
        reconnectAfter_.reset();
        ensureSession();
    }
}

void EnergyCountersController::afterBatch(bool wanted) {
    // setWanted comes first, so a rising demand resets the reconnect state before tick acts on it.
    setWanted(wanted);
    tick();
}

void EnergyCountersController::setConditions(const SamplingConditions& next) {
    // Unchanged conditions are skipped, so update runs only when a flag changed.
    if (next == conditions) return;
    conditions = next;
    update();
}

void EnergyCountersController::reregisterIfVersionChanged() {
    // developerID() is checked last, so the signature is read only when a registration would
    // follow.
    if (countersExist_ && isEnabled_ && !versionMatches() && developerID()) startRegistration();
}

void EnergyCountersController::refreshStatus() {
    if (!countersExist_) return;
    if (isEnabled_) {
        refreshApproval();
        update();
        return;
    }
    // With the switch off, the state is either off or requiresDeveloperID, never unavailable.
    setState(developerID() ? State::off() : State::requiresDeveloperID());
}

// The session.

void EnergyCountersController::ensureSession() {
    // A running registration task blocks a session; the task calls update when it is done.
    if (!wantsSession() || session_ || registering_) return;
    if (!versionMatches()) {
        startRegistration();
        return;
    }
    // Approval is looked up only when unknown. The lookup may start a registration or set
    // approved_ to false, and the two checks below catch both.
    if (!approved_) refreshApproval();
    if (registering_) return;
    if (!wantsSession()) {
        update();
        return;
    }
    // Each session gets a new generation, so a late onClose of an earlier session is ignored by
    // sessionClosed.
    const std::int64_t generation = ++generation_;
    auto opened = connector_->connect([self = Self(self_), generation] {
        if (auto* controller = lock(self)) controller->sessionClosed(generation);
    });
    if (!opened) {
        // A failed connect counts as a loss, just like a closed session.
        scheduleReconnect();
        return;
    }
    session_ = std::move(*opened);
    // The first request goes out at once, starting the lease and the renewal clock.
    sendRequest();
}

void EnergyCountersController::sendRequest() {
    // Held across the send: a send that fails at once closes the session inside it.
    const std::shared_ptr<EnergyHelperSession> session = session_;
    if (!session) return;
    // Stamped before sending, so tick's renewal clock runs even if no reply comes.
    lastSent_ = now();
    session->send(KeepEnergyCountersFresh{},
                  [self = Self(self_),
                   sender = std::weak_ptr<EnergyHelperSession>(session)](EnergyHelperSession::Result result) {
                      auto* controller = lock(self);
                      const auto held = sender.lock();
                      if (controller && held) controller->handleReply(held.get(), std::move(result));
                  });
}

void EnergyCountersController::handleReply(const EnergyHelperSession* session,
                                           EnergyHelperSession::Result result) {
    if (session != session_.get()) return;  // a reply of a session already closed or replaced
    // A transport failure, meaning no reply or an undecodable one, counts as a loss of the
    // session.
    if (!result) {
        scheduleReconnect();
        return;
    }
    if (std::holds_alternative<KeepEnergyCountersFreshReply::Ok>(result->value())) {
        // An Ok resets the loss count, so losses count in a row only when no Ok comes between
        // them.
        reconnects_ = 0;
        setState(State::active());
        return;
    }
    // Any reply other than Ok holds a Failure, and its error decides how long to stay away.
    switch (std::get<KeepEnergyCountersFreshReply::Failure>(result->value()).error) {
        case EnergyHelperError::unsupportedProtocol:
            closeSession();
            // There is one protocol re-registration per switch-on: a second unsupportedProtocol
            // gives up for the run until setEnabled(true) re-arms it.
            if (reregisteredForProtocol_) {
                suppress(Suppression::forThisRun, Unavailable::failed);
                return;
            }
            // The next tick registers the helper again and reconnects.
            reregisteredForProtocol_ = true;
            (void)defaults_.removeObject(SettingsKeys::energyCountersRegisteredVersion.name);
            // Due now, so the next tick calls ensureSession, which finds the version key gone and
            // registers.
            reconnectAfter_ = now();
            return;
        case EnergyHelperError::unsupportedSystem:
            closeSession();
            suppress(Suppression::forThisRun, Unavailable::unsupportedSystem);
            return;
        case EnergyHelperError::rateLimited:
            // Rate limited: the session stays open and the next renewal comes at the usual
            // interval.
            return;
        case EnergyHelperError::unavailable:
        case EnergyHelperError::notConsoleUser:
            closeSession();
            suppress(Suppression::untilNextUse, Unavailable::notNow);
            return;
    }
}

// With lossesBeforeGivingUp at 4, losses 1, 2 and 3 each schedule a reconnect 10 s later; the
// fourth suppresses until next use, showing unavailable(notNow).
void EnergyCountersController::scheduleReconnect() {
    closeSession();
    ++reconnects_;
    if (reconnects_ < lossesBeforeGivingUp) {
        reconnectAfter_ = now() + reconnectDelay;
        // An active state drops to ready while reconnecting; other states stay as they are.
        if (state_ == State::active()) setState(State::ready());
        return;
    }
    suppress(Suppression::untilNextUse, Unavailable::notNow);
}

void EnergyCountersController::sessionClosed(std::int64_t generation) {
    // Only the current session's end counts. A late onClose of an older generation, or one after
    // closeSession already cleared session_, does nothing.
    if (session_ && generation == generation_) scheduleReconnect();
}

void EnergyCountersController::closeSession() {
    // session_ is cleared before close(), so the onClose that close() triggers finds no session
    // and schedules nothing.
    if (const std::shared_ptr<EnergyHelperSession> session = std::exchange(session_, nullptr))
        session->close();
    lastSent_.reset();
    // A pending reconnect is kept only while a session is still wanted.
    if (!wantsSession()) reconnectAfter_.reset();
}

// Registration.

void EnergyCountersController::ensureRegistered() {
    // A helper the system does not know is registered. One registered by this version waits on
    // approval, or counts as approved when enabled. Anything else (another version, notFound,
    // unknown) is unregistered and registered again by a task.
    const HelperServiceStatus status = registration_->status();
    const bool matches = versionMatches();
    if (status == HelperServiceStatus::notRegistered) {
        registerHelper();
    } else if ((status == HelperServiceStatus::requiresApproval || status == HelperServiceStatus::denied) &&
               matches) {
        waitFor(status);
    } else if (status == HelperServiceStatus::enabled && matches) {
        approved_ = true;
    } else {
        startRegistration();
    }
}

void EnergyCountersController::waitFor(HelperServiceStatus status) {
    // approved_ set to false closes wantsSession until refreshApproval reads the status again or
    // setWanted forgets the refusal.
    approved_ = false;
    approval_ =
        status == HelperServiceStatus::denied ? HelperApprovalState::denied : HelperApprovalState::waiting;
    setState(State::requiresApproval(approval_));
}

void EnergyCountersController::refreshApproval() {
    const HelperServiceStatus status = registration_->status();
    switch (status) {
        case HelperServiceStatus::notRegistered:
            // Refused when it registered (systemd then leaves it unregistered): only the user asks
            // again, with the status row's button.
            if (refusedWhenRegistering_ && approved_ == false) return;
            ensureRegistered();
            return;
        case HelperServiceStatus::enabled:
            approved_ = true;
            refusedWhenRegistering_ = false;
            return;
        case HelperServiceStatus::requiresApproval:
        case HelperServiceStatus::denied:
            waitFor(status);
            return;
        case HelperServiceStatus::notFound:
            approved_.reset();
            // A helper the system lost is registered again once per switch-on; losing it a second
            // time gives up for the run.
            if (reregisteredLostThisRun_) {
                suppress(Suppression::forThisRun, Unavailable::failed);
                return;
            }
            reregisteredLostThisRun_ = true;
            startRegistration();
            return;
        case HelperServiceStatus::unknown:
            // An unknown status leaves the approval unknown, so wantsSession still allows a try.
            approved_.reset();
            return;
    }
}

void EnergyCountersController::startRegistration() {
    if (registering_) return;
    // Read before spawning, so the task knows whether to unregister first.
    const bool wasRegistered = registration_->status() != HelperServiceStatus::notRegistered;
    // The task holds self_ only weakly; registering_ owns its handle, which lets setEnabled(false)
    // end it.
    registering_ = spawn(main_, registrationTask(self_, wasRegistered));
}

// The task unregisters and waits, pauses for registrationPause (1 s), then registers. The
// controller is looked up again after each await because it may be gone by then.
Task<void> EnergyCountersController::registrationTask(Self self, bool wasRegistered) {
    if (wasRegistered) {
        auto* controller = lock(self);
        if (controller == nullptr) co_return;
        Task<void> unregistered = controller->registration_->unregisterAndWait();
        co_await std::move(unregistered);
        controller = lock(self);
        if (controller == nullptr) co_return;
        // The wait goes through the pause member, which is sleepFor unless replaced.
        Task<void> paused = controller->pause(registrationPause);
        co_await std::move(paused);
    }
    const CancellationToken token = co_await cancellationToken();
    auto* controller = lock(self);
    if (controller == nullptr) co_return;
    // A cancelled task's handle is already gone (or replaced by a new task's): leave it alone.
    if (token.stop_requested()) co_return;
    // The handle is cleared before registerHelper, so the ensureSession inside update is no longer
    // blocked by registering_.
    controller->registering_ = TaskHandle();
    // If the switch was turned off during the wait, there is nothing to register.
    if (!controller->isEnabled_) co_return;
    controller->registerHelper();
    controller->update();
}

void EnergyCountersController::registerHelper() {
    const std::expected<void, std::int64_t> outcome = registration_->registerHelper();
    // On success the version is stored first, so versionMatches holds from now on, and the status
    // then decides the approval.
    if (outcome) {
        (void)defaults_.setObject(SettingsKeys::energyCountersRegisteredVersion.name,
                                  DefaultsValue(appVersion_));
        const HelperServiceStatus status = registration_->status();
        approved_ = status == HelperServiceStatus::enabled;
        if (!*approved_) waitFor(status);
        return;
    }
    // An invalid signature turns the switch off and caches the failed check, so the state shows
    // requiresDeveloperID.
    if (outcome.error() == HelperRegistrationError::invalidSignature) {
        isEnabled_ = false;
        (void)defaults_.removeObject(SettingsKeys::energyCountersEnabled.name);
        developerID_ = false;
        setState(State::requiresDeveloperID());
    } else if (outcome.error() == HelperRegistrationError::deniedByUser) {
        // Recorded so that refreshApproval does not register again on its own after the system
        // left the helper unregistered.
        refusedWhenRegistering_ = true;
        waitFor(HelperServiceStatus::denied);
    } else {
        // Any other code gives up for the run; setEnabled(true) lifts this suppression because its
        // reason is failed.
        suppress(Suppression::forThisRun, Unavailable::failed);
    }
}

}  // namespace varnel
