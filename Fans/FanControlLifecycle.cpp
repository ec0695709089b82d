// Fan control's helper: its registration, sessions, replies, lease renewal, reconnects, sleep,
// wake and termination.

#include <algorithm>
#include <utility>

#include "FanHelperProtocol/FanHelperProtocol.h"
#include "Fans/FanControlChangeScope.h"
#include "Fans/FanControlController.h"

namespace varnel {

namespace {

// The wait before registering again after the system let the old registration go.
constexpr std::chrono::seconds registrationPause{1};
// A lost helper is reached again this long after the loss, at most this many times in a row.
constexpr std::chrono::seconds reconnectDelay{2};
// Used by helperLost: losses 1 to 3 in a row schedule a reconnect, and the fourth (4 > 3) puts the
// fans back to automatic. Any successful reply resets the count.
constexpr int reconnectLimit = 3;

// Only denied maps to denied; every other status maps to waiting.
FanControlState::Approval approvalOf(FanHelperRegistrationStatus status) {
    return status == FanHelperRegistrationStatus::denied ? FanControlState::Approval::denied
                                                         : FanControlState::Approval::waiting;
}

}  // namespace

// The signature is checked once and the answer cached. registerHelper sets it to false on an
// invalid signature, so later calls fail without asking again.
bool FanControlController::signatureGate() {
    if (!developerID_) developerID_ = given_.signedWithDeveloperID();
    return *developerID_;
}

// True when the stored registered version equals the running application's version.
bool FanControlController::registeredVersionMatches() const {
    return defaults_.string(keys_.registeredVersion) == given_.appVersion;
}

bool FanControlController::manualControlEngagedIsStored() const { return defaults_.boolValue(keys_.engaged); }

// If the helper is not registered, it is registered at once. If it is enabled, awaiting approval
// or denied, and the version matches, only the approval is recorded. A version mismatch or
// notFound goes through startRegistration, which unregisters first.
void FanControlController::ensureRegistered() {
    const bool versionMatches = registeredVersionMatches();
    const auto status = given_.registration->status();
    switch (status) {
        case FanHelperRegistrationStatus::notRegistered:
            registerHelper();
            return;
        case FanHelperRegistrationStatus::enabled:
            if (!versionMatches) break;
            approved_ = true;
            return;
        case FanHelperRegistrationStatus::requiresApproval:
        case FanHelperRegistrationStatus::denied:
            if (!versionMatches) break;
            approved_ = false;
            setState(FanControlState::requiresApproval(approvalOf(status)));
            return;
        case FanHelperRegistrationStatus::notFound:
            break;
    }
    startRegistration();
}

void FanControlController::registerHelper() {
    const auto outcome = given_.registration->registerHelper();
    // On success the version is stored, and the status is read again; only enabled counts as
    // approved.
    if (outcome) {
        (void)defaults_.setObject(keys_.registeredVersion, DefaultsValue(given_.appVersion));
        const auto status = given_.registration->status();
        approved_ = status == FanHelperRegistrationStatus::enabled;
        if (!*approved_) setState(FanControlState::requiresApproval(approvalOf(status)));
        return;
    }
    switch (outcome.error()) {
        case FanHelperRegistrationError::invalidSignature:
            // With an invalid signature, fan control is switched off and its stored enabled flag
            // is removed.
            isEnabled_ = false;
            (void)defaults_.removeObject(keys_.enabled);
            developerID_ = false;
            setState(FanControlState::requiresDeveloperID());
            return;
        case FanHelperRegistrationError::deniedByUser:
            approved_ = false;
            // Setting registrationFailedThisRun_ stops ensureSession and refreshApproval from
            // registering again by themselves during this run.
            registrationFailedThisRun_ = true;
            setState(FanControlState::requiresApproval(FanControlState::Approval::denied));
            return;
        case FanHelperRegistrationError::other:
            break;
    }
    // Any other error leaves the approval unknown.
    approved_.reset();
    registrationFailedThisRun_ = true;
    setState(FanControlState::unavailable(FanControlState::Unavailable::failed));
}

void FanControlController::startRegistration() {
    // At most one registration runs at a time. Each start takes a new task number, so
    // finishRegistration can tell a stale task from the current one.
    if (registering_) return;
    // Read before the task starts: an existing registration is taken down before registering
    // again.
    const bool registeredBefore = given_.registration->status() != FanHelperRegistrationStatus::notRegistered;
    registering_ = spawn(*given_.main, registration(life_, given_.registration, registeredBefore,
                                                    given_.pause, ++registrationTask_));
}

// Holds the controller only weakly through life, so a destroyed controller is simply not called
// back.
Task<void> FanControlController::registration(std::weak_ptr<Life> life,
                                              std::shared_ptr<FanHelperRegistration> system,
                                              bool registeredBefore,
                                              std::function<Task<void>(Duration)> pause, std::uint64_t task) {
    // Switched off before it began: nothing of it runs.
    if ((co_await cancellationToken()).stop_requested()) co_return;
    if (registeredBefore) {
        // Unregisters, waits for the system to finish, then pauses before finishRegistration
        // registers again.
        co_await system->unregisterAndWait();
        co_await pause(registrationPause);
    }
    // Cancellation is checked again after the waits and passed on, so finishRegistration still
    // clears registering_ without registering.
    const auto token = co_await cancellationToken();
    const bool cancelled = token.stop_requested();
    if (const auto alive = life.lock(); alive && alive->controller)
        alive->controller->finishRegistration(task, cancelled);
}

void FanControlController::finishRegistration(std::uint64_t task, bool cancelled) {
    ChangeScope scope(*this);
    // A task that was cancelled and replaced by a newer one leaves that one alone.
    if (task != registrationTask_ || !registering_) return;
    registering_ = TaskHandle();
    // A cancelled task, or fan control switched off meanwhile, ends without registering.
    if (cancelled || !isEnabled_) return;
    registerHelper();
    afterRegistration();
}

// Moves to ready only from requiresApproval or off. A session asked for during registration is
// started here: the wish is dropped on a version mismatch, and kept while the approval is not
// known to be granted.
void FanControlController::afterRegistration() {
    const bool versionMatches = registeredVersionMatches();
    const auto kind = state_.kind();
    if (versionMatches && approved_ == true &&
        (kind == FanControlState::Kind::requiresApproval || kind == FanControlState::Kind::off))
        setState(FanControlState::ready());
    if (!wantsSessionAfterRegistration_) return;
    if (!versionMatches) {
        wantsSessionAfterRegistration_ = false;
        return;
    }
    if (approved_ != true) return;
    wantsSessionAfterRegistration_ = false;
    // Engaged fans still unconfirmed are sent again unless paused. Otherwise a stored engaged flag
    // left by an earlier run is cleared through a restore-to-automatic.
    std::vector<int> unapplied;
    for (const FanControlFan& row : fans_)
        if (isEngaged(row) && !row.isApplied) unapplied.push_back(row.index);
    if (!unapplied.empty() && !isPaused_) {
        for (const int fan : unapplied)
            apply(fan);
        return;
    }
    if (manualControlEngagedIsStored()) sendRestoreAutomatic();
}

void FanControlController::refreshApproval() {
    const auto status = given_.registration->status();
    switch (status) {
        case FanHelperRegistrationStatus::notRegistered:
            // Refused when it registered (systemd then leaves it unregistered): only the user asks
            // again, with the status row's button.
            if (registrationFailedThisRun_ && approved_ == false) return;
            ensureRegistered();
            return;
        case FanHelperRegistrationStatus::enabled:
            // The user approved the helper after refusing it: registering may be tried again.
            if (approved_ == false) registrationFailedThisRun_ = false;
            approved_ = true;
            return;
        case FanHelperRegistrationStatus::requiresApproval:
        case FanHelperRegistrationStatus::denied:
            approved_ = false;
            setState(FanControlState::requiresApproval(approvalOf(status)));
            return;
        // A registration that has gone missing is redone once per run; a second loss marks fan
        // control as failed.
        case FanHelperRegistrationStatus::notFound:
            approved_.reset();
            if (!reregisteredLostThisRun_) {
                reregisteredLostThisRun_ = true;
                startRegistration();
            } else {
                setState(FanControlState::unavailable(FanControlState::Unavailable::failed));
            }
            return;
    }
}

void FanControlController::refreshStatus() {
    ChangeScope scope(*this);
    if (!helperFans_) askHelperForFans();
    // The approval is refreshed only when fan control is offered and switched on.
    if (!offer().offered || !isEnabled_) return;
    refreshApproval();
    if (approved_ == true && state_.kind() == FanControlState::Kind::requiresApproval)
        setState(FanControlState::ready());
}

void FanControlController::openSystemSettings() { given_.registration->openSystemSettings(); }

void FanControlController::recoverAtLaunch() {
    ChangeScope scope(*this);
    askHelperForFans();
    // A stored engaged flag means an earlier run left fans in manual mode.
    const bool on = isEnabled_ && offer().offered;
    if (on && !registeredVersionMatches() && signatureGate()) startRegistration();
    if (!manualControlEngagedIsStored()) return;
    // When fan control is off, a pending helper question delays the decision until its reply
    // arrives. Without one, the flag is simply forgotten.
    if (!on) {
        // The helper asked may yet say that it drives these fans.
        if (fansQuestion_ && isEnabled_) {
            recoveryWaitsForHelper_ = true;
            return;
        }
        (void)defaults_.removeObject(keys_.engaged);
        return;
    }
    // When fan control is on, the fans are sent back to automatic.
    recoverEngagedFans();
}

void FanControlController::recoverEngagedFans() {
    recoveredThisRun_ = true;
    sendRestoreAutomatic();
}

void FanControlController::askHelperForFans() {
    // Where the machine's own gate offers fan control, the first session's hello tells the same.
    if (given_.chipIsVerified || fansQuestion_ || session_) return;
    // Only a helper that root or the user approved is asked; asking registers nothing.
    if (given_.registration->status() != FanHelperRegistrationStatus::enabled) return;
    questionHelper();
}

void FanControlController::questionHelper() {
    // Opens a short session for a single hello; its close callback does nothing.
    auto connected = given_.connector->connect([] {});
    if (!connected) return;
    fansQuestion_ = std::move(*connected);
    // Held across the send, which may fail and answer at once; the reply holds it weakly.
    const std::shared_ptr<FanHelperSession> question = fansQuestion_;
    question->send(FanHelperRequest(FanHelperCommand::hello()),
                   [life = std::weak_ptr<Life>(life_),
                    asked = std::weak_ptr<FanHelperSession>(question)](FanHelperSession::Result result) {
                       const auto alive = life.lock();
                       if (!alive || !alive->controller) return;
                       FanControlController& controller = *alive->controller;
                       const std::shared_ptr<FanHelperSession> session = asked.lock();
                       // A reply from a question that has since been replaced or dropped is
                       // ignored.
                       if (!session || controller.fansQuestion_ != session) return;
                       ChangeScope scope(controller);
                       controller.fansQuestion_ = nullptr;
                       session->close();
                       const auto* hello =
                           result ? std::get_if<FanHelperReply::Hello>(&result->value()) : nullptr;
                       // The helper's fans are taken only from a hello with the matching protocol
                       // version. A deferred launch recovery is then finished or its flag removed.
                       if (hello && hello->protocolVersion == FanHelperProtocol::version && hello->fans)
                           controller.takeHelperFans(*hello->fans);
                       if (std::exchange(controller.recoveryWaitsForHelper_, false)) {
                           if (controller.isEnabled_ && controller.offer().offered)
                               controller.recoverEngagedFans();
                           else
                               (void)controller.defaults_.removeObject(controller.keys_.engaged);
                       }
                   });
}

bool FanControlController::showsHelperFans() const {
    // Helper fans are shown only when the machine reports no fans of its own.
    return !given_.machineHasFans && isEnabled_ && helperFans_ && !helperFans_->readings.empty() &&
           offer().offered;
}

std::vector<FanReading> FanControlController::helperFanReadings() const {
    std::vector<FanReading> readings;
    if (!showsHelperFans()) return readings;
    // Minimum and maximum always come through; rpm only while the last read is within
    // helperFansStale.
    const bool fresh = helperFansRead_ && given_.now() - *helperFansRead_ <= helperFansStale;
    readings.reserve(helperFans_->readings.size());
    for (const FanHelperReply::Fans::Reading& fan : helperFans_->readings) {
        FanReading reading;
        reading.index = fan.index;
        reading.minimumRPM = fan.minimumRPM;
        reading.maximumRPM = fan.maximumRPM;
        if (fresh) reading.rpm = fan.rpm;
        readings.push_back(reading);
    }
    return readings;
}

void FanControlController::readHelperFans() {
    ChangeScope scope(*this);
    if (!showsHelperFans() || fansQuestion_) return;
    const ContinuousInstant t = given_.now();
    // Reads are spaced at least helperFansInterval apart. An open session gets a hello; otherwise
    // a question is sent only if the helper is approved.
    if (helperFansAsked_ && t - *helperFansAsked_ < helperFansInterval) return;
    if (session_) {
        helperFansAsked_ = t;
        send(FanHelperCommand::hello(), std::nullopt);
        return;
    }
    // Only a helper known to be approved is asked; asking registers nothing.
    if (approved_ != true) return;
    helperFansAsked_ = t;
    questionHelper();
}

void FanControlController::takeHelperFans(const FanHelperReply::Fans& fans) {
    // Compares the offer before and after the new fans. Losing it puts every fan back to automatic
    // and closes the session.
    const bool wasOffered = offer().offered;
    helperFans_ = fans;
    helperFansRead_ = given_.now();
    const FanControlOffer now = offer();
    if (!now.offered) {
        if (wasOffered) {
            resetToAutomatic(std::nullopt, false);
            closeSession();
        }
        setState(FanControlState::notOffered(now.hasFans ? FanControlState::NotOffered::notTestedOnThisMac
                                                         : FanControlState::NotOffered::noFans));
        return;
    }
    // Gaining the offer sets ready or off and registers as at launch; an offer that was already
    // there changes nothing more.
    if (wasOffered) return;
    setState(isEnabled_ ? FanControlState::ready() : FanControlState::off());
    if (isEnabled_ && !registeredVersionMatches() && signatureGate()) startRegistration();
}

std::shared_ptr<FanHelperSession> FanControlController::ensureSession() {
    if (session_) return session_;
    if (!isEnabled_) return nullptr;
    // A stale registration is restarted unless it already failed during this run.
    if (!registering_ && !registeredVersionMatches()) {
        if (registrationFailedThisRun_) return nullptr;
        startRegistration();
    }
    if (!approved_) {
        // While registering, the wish for a session is remembered so that afterRegistration can
        // fulfil it.
        if (registering_) {
            wantsSessionAfterRegistration_ = true;
            return nullptr;
        }
        refreshApproval();
    }
    if (registering_) {
        wantsSessionAfterRegistration_ = true;
        return nullptr;
    }
    if (approved_ != true) return nullptr;
    // Each connection gets a new generation. The close callback acts only for the current one, so
    // an old session closing never counts as a loss.
    const std::uint64_t generation = ++generation_;
    auto connected = given_.connector->connect([life = std::weak_ptr<Life>(life_), generation] {
        if (const auto alive = life.lock(); alive && alive->controller)
            alive->controller->sessionClosed(generation);
    });
    if (!connected) {
        helperLost();
        return nullptr;
    }
    std::shared_ptr<FanHelperSession> session = std::move(*connected);
    session_ = session;
    // The hello goes first on every new session.
    send(FanHelperCommand::hello(), std::nullopt);
    // A hello that failed at once has closed the session already: it is no session to send on.
    if (session_ != session || generation_ != generation) return nullptr;
    return session;
}

void FanControlController::send(FanHelperCommand command, std::optional<int> fan) {
    if (!session_) return;
    // A hello renews no lease: it does not put off the next renewal.
    if (!std::holds_alternative<FanHelperCommand::Hello>(command.value())) lastSent_ = given_.now();
    // Tags the command so the reply handler knows what the reply confirms.
    const Sent sent = std::visit(
        [](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, FanHelperCommand::SetFan>) return Sent::setFan;
            if constexpr (std::is_same_v<Case, FanHelperCommand::Hello>) return Sent::hello;
            if constexpr (std::is_same_v<Case, FanHelperCommand::RenewLease>) return Sent::renewLease;
            return Sent::restoreAutomatic;
        },
        command.value());
    // Held across the send: a send that fails at once closes the session inside it.
    const std::shared_ptr<FanHelperSession> session = session_;
    // The reply carries the generation of the moment it was sent; handleReply drops it once the
    // session has changed.
    session->send(FanHelperRequest(std::move(command)),
                  [life = std::weak_ptr<Life>(life_), generation = generation_, sent,
                   fan](FanHelperSession::Result result) {
                      const auto alive = life.lock();
                      if (!alive || !alive->controller) return;
                      FanControlController& controller = *alive->controller;
                      ChangeScope scope(controller);
                      controller.handleReply(result, generation, sent, fan);
                  });
}

void FanControlController::sendRestoreAutomatic() {
    // If no session can be opened, send does nothing.
    if (!session_) ensureSession();
    send(FanHelperCommand::restoreAutomatic(), std::nullopt);
}

void FanControlController::closeSession() {
    std::shared_ptr<FanHelperSession> session = std::move(session_);
    session_ = nullptr;
    lastSent_.reset();
    // Bumping the generation makes replies and close callbacks still in flight from the old
    // session be ignored.
    ++generation_;
    if (session) {
        lastClosed_ = given_.now();
        session->close();
    }
}

void FanControlController::sessionClosed(std::uint64_t generation) {
    ChangeScope scope(*this);
    if (generation == generation_ && session_) helperLost();
}

void FanControlController::handleReply(const FanHelperSession::Result& result, std::uint64_t generation,
                                       Sent command, std::optional<int> fan) {
    // Replies from an earlier session, or after closing, are ignored; a transport failure counts
    // as losing the helper.
    if (generation != generation_ || !session_) return;
    if (!result) {
        helperLost();
        return;
    }
    if (const auto* hello = std::get_if<FanHelperReply::Hello>(&result->value())) {
        if (hello->protocolVersion != FanHelperProtocol::version)
            protocolMismatch();
        else if (hello->fans)
            takeHelperFans(*hello->fans);
        return;
    }
    if (const auto* failure = std::get_if<FanHelperReply::Failure>(&result->value())) {
        handleFailure(failure->error, fan);
        return;
    }
    // A successful reply ends any run of reconnects.
    reconnects_ = 0;
    if (command == Sent::setFan) {
        if (FanControlFan* row = fan ? findRow(*fan) : nullptr) assign(row->isApplied, true);
    } else if (command == Sent::restoreAutomatic && !anyEngaged()) {
        (void)defaults_.removeObject(keys_.engaged);
        closeSession();
        for (FanControlFan& row : fans_)
            assign(row.isApplied, true);
        if (state_.kind() == FanControlState::Kind::active) setState(FanControlState::ready());
    }
}

void FanControlController::handleFailure(const FanHelperError& error, std::optional<int> fan) {
    using Kind = FanHelperError::Kind;
    switch (error.kind()) {
        case Kind::unsupportedProtocol:
            protocolMismatch();
            return;
        case Kind::unsupportedHardware:
        case Kind::noFans:
        case Kind::invalidIndex:
            resetToAutomatic(std::nullopt, true);
            setState(FanControlState::unavailable(FanControlState::Unavailable::hardwareMismatch));
            return;
        case Kind::rateLimited:
            // The fan is queued, and tick sends it again on the next tick.
            if (fan) pendingRetries_.insert(*fan);
            return;
        case Kind::busy:
            // While busy, the stored engaged flag is cleared and the session closed, with no
            // reconnect.
            resetToAutomatic(FanControlIssue::busy, false);
            (void)defaults_.removeObject(keys_.engaged);
            closeSession();
            return;
        case Kind::thermalProtection:
            resetToAutomatic(FanControlIssue::thermalProtection, true);
            return;
        case Kind::invalidCurve:
        case Kind::outOfRange:
        case Kind::smcError:
            resetToAutomatic(FanControlIssue::rejected, true);
            return;
        case Kind::notConsoleUser:
            resetToAutomatic(FanControlIssue::notAtConsole, true);
            return;
        case Kind::noManualControl:
            // The first time, every engaged fan is sent again; once reappliedAfterRestore_ is set,
            // the fans go back to automatic with restoredElsewhere.
            if (!reappliedAfterRestore_) {
                reappliedAfterRestore_ = true;
                for (const int engaged : engagedFans())
                    apply(engaged);
            } else {
                resetToAutomatic(FanControlIssue::restoredElsewhere, true);
            }
            return;
    }
}

void FanControlController::protocolMismatch() {
    closeSession();
    // The first mismatch removes the stored version, so the reconnect on the next tick goes
    // through ensureSession and registers the helper again. A second mismatch gives up.
    if (!reregisteredForProtocol_) {
        reregisteredForProtocol_ = true;
        (void)defaults_.removeObject(keys_.registeredVersion);
        reconnectAt_ = given_.now();
        return;
    }
    resetToAutomatic(FanControlIssue::notResponding, true);
    setState(FanControlState::unavailable(FanControlState::Unavailable::failed));
}

void FanControlController::helperLost() {
    closeSession();
    // A loss matters only while some fan is engaged; if the approval was withdrawn, the state
    // already explains it.
    if (!anyEngaged()) return;
    if (approvalWithdrawn()) return;
    if (++reconnects_ > reconnectLimit) {
        reconnects_ = 0;
        resetToAutomatic(FanControlIssue::notResponding, true);
        return;
    }
    // Engaged rows are marked unconfirmed, and tick sends them again after reconnectDelay.
    for (FanControlFan& row : fans_)
        if (isEngaged(row)) assign(row.isApplied, false);
    reconnectAt_ = given_.now() + reconnectDelay;
}

bool FanControlController::approvalWithdrawn() {
    // A helper whose approval was refused or taken back is not started again: reaching for it
    // only delays the fans' return to automatic, and the state says why it can't be reached.
    const auto status = given_.registration->status();
    // Only requiresApproval and denied count as withdrawn; the fans then go back to automatic
    // without reconnecting.
    if (status != FanHelperRegistrationStatus::requiresApproval &&
        status != FanHelperRegistrationStatus::denied)
        return false;
    approved_ = false;
    reconnects_ = 0;
    resetToAutomatic(std::nullopt, false);
    setState(FanControlState::requiresApproval(approvalOf(status)));
    return true;
}

void FanControlController::tick() {
    ChangeScope scope(*this);
    const ContinuousInstant t = given_.now();
    if (session_) {
        if (!pendingRetries_.empty()) {
            // The queue is emptied before the retries, so fans that are rate-limited again wait
            // for the next tick. Retries take the place of a renewal in that tick.
            const std::set<int> retries = std::exchange(pendingRetries_, {});
            for (const int fan : retries)
                apply(fan);
            return;
        }
        // The lease is renewed while any fan is engaged and the last non-hello send is at least
        // renewal old.
        if (anyEngaged() && (!lastSent_ || t - *lastSent_ >= renewal))
            send(FanHelperCommand::renewLease(), std::nullopt);
        return;
    }
    // Without a session, a reconnect that is due sends every engaged fan again.
    if (reconnectAt_ && t >= *reconnectAt_) {
        reconnectAt_.reset();
        for (const int fan : engagedFans())
            apply(fan);
    }
}

void FanControlController::systemWillSleep() {
    ChangeScope scope(*this);
    // Sleep closes the session and cancels a pending reconnect; engaged rows are marked
    // unconfirmed so that systemDidWake sends them again with a fresh reconnect count.
    closeSession();
    for (FanControlFan& row : fans_)
        if (isEngaged(row)) assign(row.isApplied, false);
    reconnectAt_.reset();
}

void FanControlController::systemDidWake() {
    ChangeScope scope(*this);
    isPaused_ = false;
    reconnects_ = 0;
    for (const int fan : engagedFans())
        apply(fan);
}

void FanControlController::applicationWillTerminate() {
    ChangeScope scope(*this);
    // Pausing makes needsGPUUsage false and keeps afterRegistration from applying fans.
    isPaused_ = true;
    reconnectAt_.reset();
    pendingRetries_.clear();
    for (FanControlFan& row : fans_)
        if (isEngaged(row)) assign(row.isApplied, false);
    if (state_.kind() == FanControlState::Kind::active) setState(FanControlState::ready());
    if (!session_) return;
    const std::shared_ptr<FanHelperSession> session = session_;
    // The restore waits for its reply. The engaged flag is cleared only on Ok; otherwise it stays,
    // and the next launch's recoverAtLaunch restores the fans.
    const auto reply = session->sendAndWait(FanHelperRequest(FanHelperCommand::restoreAutomatic()));
    if (reply && std::holds_alternative<FanHelperReply::Ok>(reply->value()))
        (void)defaults_.removeObject(keys_.engaged);
    closeSession();
}

}  // namespace varnel
