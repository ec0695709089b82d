/*
 * Keeps one row per fan, built from sensor readings and sorted by index, where each row carries
 * the user's choice, whether it was applied and any issue, and turns those choices into helper
 * commands. setChoice checks or clamps a choice, stores it on the row and calls apply. apply then
 * sends restoreAutomatic when no fan is engaged, only marks rows while paused, or opens a session
 * and sends the fan's mode. Each public operation here opens a ChangeScope first, and every
 * published write goes through assign, so onChange runs once at the end and only if some value
 * really differed. update also sends one restoreAutomatic per run for fans it finds manual with no
 * engaged choice.
 */
#include "Fans/FanControlController.h"

#include <algorithm>
#include <cmath>

#include "FanHelperProtocol/FanCurveRules.h"
#include "Fans/FanControlChangeScope.h"

namespace varnel {

namespace {

// The value under `key` when it is data, as text.
std::optional<std::string> storedText(const Defaults& defaults, const std::string& key) {
    // Only a value stored as data gives text; its bytes are copied into the string unchanged.
    const auto data = defaults.data(key);
    if (!data) return std::nullopt;
    return std::string(data->bytes.begin(), data->bytes.end());
}

// apply casts the index to one unsigned byte, so only 0 to 255 can be sent; fan 300 would
// otherwise wrap to 44.
bool isSendable(int fan) { return fan >= 0 && fan <= 255; }

}  // namespace

FanControlOffer fanControlOffer(bool machineVerified, bool machineHasFans,
                                const std::optional<FanHelperReply::Fans>& helperFans) {
    // A helper report overrides the machine gate: two fans without manualControl give offered
    // false and hasFans true, and zero fans give both false, whatever machineVerified says.
    if (helperFans) {
        const bool hasFans = helperFans->count > 0;
        return {.offered = hasFans && helperFans->manualControl, .hasFans = hasFans};
    }
    // Without a report, a verified machine is offered with fans; an unverified machine with fans
    // is not offered but keeps hasFans, which the constructor turns into notTestedOnThisMac.
    return {.offered = machineVerified, .hasFans = machineVerified || machineHasFans};
}

FanControlOffer FanControlController::offer() const {
    return fanControlOffer(given_.chipIsVerified, given_.machineHasFans, helperFans_);
}

// defaults_ and keys_ refer into given_, which is declared before them and so is built first;
// keys_ binds to given_.keys itself.
FanControlController::FanControlController(FanControlDependencies dependencies)
    : given_(std::move(dependencies)),
      defaults_(*given_.defaults),
      keys_(given_.keys),
      life_(std::make_shared<Life>(Life{this})) {
    isEnabled_ = defaults_.boolValue(keys_.enabled);
    // Stored JSON that is missing or fails to parse leaves the default curves or trigger in place.
    if (const auto text = storedText(defaults_, keys_.customCurves))
        if (auto curves = FanCustomCurves::fromJSON(*text)) customCurves_ = std::move(*curves);
    if (const auto text = storedText(defaults_, keys_.gpuTrigger))
        if (const auto trigger = FanGPUTrigger::fromJSON(*text)) gpuTrigger_ = *trigger;
    // No helper has reported yet, so the machine gate alone picks the first state.
    if (const FanControlOffer offered = offer(); !offered.offered)
        state_ = FanControlState::notOffered(offered.hasFans ? FanControlState::NotOffered::notTestedOnThisMac
                                                             : FanControlState::NotOffered::noFans);
    else
        state_ = isEnabled_ ? FanControlState::ready() : FanControlState::off();
}

FanControlController::~FanControlController() {
    // Dropped first, so replies, close callbacks and the registration task, which hold it weakly,
    // find nothing from here on.
    life_.reset();
    registering_ = TaskHandle();
}

void FanControlController::setState(FanControlState state) { assign(state_, state); }

void FanControlController::setEnabled(bool enabled) {
    ChangeScope scope(*this);
    // Where fan control is not offered, neither switching on nor off does anything.
    if (!offer().offered) return;
    if (enabled) {
        // An app that fails the signature gate stops here, without storing the switch or
        // registering.
        if (!signatureGate()) {
            setState(FanControlState::requiresDeveloperID());
            return;
        }
        isEnabled_ = true;
        (void)defaults_.setBool(keys_.enabled, true);
        // Clears this run's failure flags so that a fresh switch-on may register again.
        registrationFailedThisRun_ = false;
        reregisteredLostThisRun_ = false;
        ensureRegistered();
        if (state_.kind() == FanControlState::Kind::requiresApproval) return;
        // The state becomes ready only once approval is known to be true; a requiresApproval state
        // set by ensureRegistered stays.
        if (approved_ != true) return;
        setState(FanControlState::ready());
        return;
    }
    // The fans are put back to automatic while any session is still there, before the registration
    // and the switch are dropped.
    resetToAutomatic(std::nullopt, true);
    registering_ = TaskHandle();
    wantsSessionAfterRegistration_ = false;
    isEnabled_ = false;
    (void)defaults_.removeObject(keys_.enabled);
    const auto status = given_.registration->status();
    // The helper is unregistered only in a status where it is registered, pending or denied.
    if (status == FanHelperRegistrationStatus::enabled ||
        status == FanHelperRegistrationStatus::requiresApproval ||
        status == FanHelperRegistrationStatus::denied)
        (void)given_.registration->unregister();
    (void)defaults_.removeObject(keys_.registeredVersion);
    approved_.reset();
    setState(FanControlState::off());
}

void FanControlController::setChoice(const FanChoice& choice, int fan) {
    ChangeScope scope(*this);
    // A choice is ignored unless the state accepts choices and the fan has a row.
    if (!state_.acceptsChoices()) return;
    FanControlFan* row = findRow(fan);
    if (row == nullptr) return;
    FanChoice taken = choice;
    switch (choice.kind()) {
        case FanChoice::Kind::fixed: {
            // Example: limits 1200 to 4800 and a request of 6000.4 store fixed(4800); a request of
            // 2500.6 stores fixed(2501).
            if (!row->minimumRPM || !row->maximumRPM || !(*row->minimumRPM < *row->maximumRPM)) return;
            // A speed that is no number asks for nothing the fan could do.
            const double requested = *choice.rpm();
            if (std::isnan(requested)) return;
            taken = FanChoice::fixed(std::round(std::clamp(requested, *row->minimumRPM, *row->maximumRPM)));
            break;
        }
        case FanChoice::Kind::curve:
            // A curve that helperCurve refuses for this fan is not taken; an accepted preset is
            // stored as given.
            if (!helperCurve(*choice.preset(), *row)) return;
            break;
        case FanChoice::Kind::automatic:
            break;
    }
    // The same choice already applied does nothing; the same choice not yet applied is sent again.
    if (row->choice == taken && row->isApplied) return;
    assign(row->choice, taken);
    assign(row->issue, std::optional<FanControlIssue>());
    assign(row->isApplied, false);
    reappliedAfterRestore_ = false;
    apply(fan);
}

std::optional<std::vector<FanCurvePoint>> FanControlController::helperCurve(FanCurvePreset preset,
                                                                            const FanControlFan& row) const {
    if (!row.minimumRPM || !row.maximumRPM) return std::nullopt;
    const double minimum = *row.minimumRPM;
    const double maximum = *row.maximumRPM;
    // The fan's curve for the preset is scaled between its limits, then checked against the
    // helper's rules with the limits as floats; a refused curve gives nullopt.
    if (!(minimum > 0 && minimum < maximum)) return std::nullopt;
    auto points = curve(preset, row.index).rpmPoints(minimum, maximum);
    if (FanCurveRules::problem(points, {static_cast<float>(minimum), static_cast<float>(maximum)}))
        return std::nullopt;
    return points;
}

bool FanControlController::isEngaged(const FanControlFan& row) const noexcept {
    // Example: with the trigger on and the GPU idle, a curve fan is not engaged and needs nothing
    // of the helper.
    switch (row.choice.kind()) {
        case FanChoice::Kind::fixed:
            return true;
        case FanChoice::Kind::curve:
            return !gpuTrigger_.isOn || gpuStatus_.isActive;
        case FanChoice::Kind::automatic:
            break;
    }
    return false;
}

bool FanControlController::anyEngaged() const noexcept {
    return std::any_of(fans_.begin(), fans_.end(),
                       [this](const FanControlFan& row) { return isEngaged(row); });
}

std::vector<int> FanControlController::engagedFans() const {
    std::vector<int> engaged;
    for (const FanControlFan& row : fans_)
        if (isEngaged(row)) engaged.push_back(row.index);
    return engaged;
}

FanControlFan* FanControlController::findRow(int fan) {
    const auto found = std::find_if(fans_.begin(), fans_.end(),
                                    [fan](const FanControlFan& row) { return row.index == fan; });
    return found == fans_.end() ? nullptr : &*found;
}

void FanControlController::apply(int fan) {
    FanControlFan* row = findRow(fan);
    if (row == nullptr || !isSendable(fan)) return;
    // With no fan engaged, one restoreAutomatic covers all fans if a session is open or a possible
    // manual fan is on record; otherwise there is nothing to undo and every row counts as applied.
    if (!anyEngaged()) {
        if (session_ || manualControlEngagedIsStored()) {
            sendRestoreAutomatic();
        } else {
            for (FanControlFan& each : fans_)
                assign(each.isApplied, true);
        }
        return;
    }
    // While paused nothing is sent; a row counts as applied only where its wanted effect is
    // automatic anyway.
    if (isPaused_) {
        bool applied = false;
        if (row->choice.kind() == FanChoice::Kind::automatic)
            applied = true;
        else if (row->choice.kind() == FanChoice::Kind::curve && gpuTrigger_.isOn)
            applied = !gpuStatus_.isActive;
        assign(row->isApplied, applied);
        return;
    }
    // When no session can be had, nothing is sent and the row stays unapplied.
    if (!ensureSession()) return;
    // The session's replies may have changed the rows: look the fan up again.
    row = findRow(fan);
    if (row == nullptr) return;
    const auto index = static_cast<std::uint8_t>(fan);
    if (row->choice.kind() == FanChoice::Kind::fixed) {
        (void)defaults_.setBool(keys_.engaged, true);
        send(FanHelperCommand::setFan(index, FanModeRequest::fixed(static_cast<float>(*row->choice.rpm()))),
             fan);
    } else if (row->choice.kind() == FanChoice::Kind::curve && isEngaged(*row)) {
        auto points = helperCurve(*row->choice.preset(), *row);
        if (!points) return;
        (void)defaults_.setBool(keys_.engaged, true);
        send(FanHelperCommand::setFan(index, FanModeRequest::curve(std::move(*points))), fan);
    } else {
        // An automatic choice, or a curve held off by an idle GPU, puts only this fan back to
        // automatic.
        send(FanHelperCommand::setFan(index, FanModeRequest::automatic()), fan);
    }
    // Active follows any send, even an automatic one, since some fan is engaged.
    setState(FanControlState::active());
}

void FanControlController::resetToAutomatic(std::optional<FanControlIssue> issue, bool tellHelper) {
    // Only manual choices change and take the issue, yet every row is marked applied; a pending
    // reconnect and retries are dropped.
    bool hadManual = false;
    for (FanControlFan& row : fans_) {
        if (!row.choice.isManual()) continue;
        hadManual = true;
        assign(row.choice, FanChoice::automatic());
        assign(row.issue, issue);
    }
    for (FanControlFan& row : fans_)
        assign(row.isApplied, true);
    reconnectAt_.reset();
    pendingRetries_.clear();
    // The helper is told only when asked to, and only if a session exists or some fan was manual.
    if (tellHelper && (session_ || hadManual)) sendRestoreAutomatic();
    // Only active falls back to ready; other states are kept.
    if (state_.kind() == FanControlState::Kind::active) setState(FanControlState::ready());
}

FanControlFan FanControlController::row(const FanReading& reading) const {
    FanControlFan made;
    made.index = reading.index;
    made.position = reading.position;
    made.rpm = reading.rpm;
    made.minimumRPM = reading.minimumRPM;
    made.maximumRPM = reading.maximumRPM;
    made.targetRPM = reading.targetRPM;
    const auto current = std::find_if(fans_.begin(), fans_.end(),
                                      [&](const FanControlFan& row) { return row.index == reading.index; });
    // A fan already known keeps its choice, applied flag and issue; a new fan starts with default
    // row values.
    if (current != fans_.end()) {
        made.choice = current->choice;
        made.isApplied = current->isApplied;
        made.issue = current->issue;
    }
    // A pass that read neither target nor mode (the sensors' lighter detail) keeps the last target.
    if (!reading.targetRPM && !reading.mode && isEnabled_ && offer().offered)
        made.targetRPM = current != fans_.end() ? current->targetRPM : std::nullopt;
    return made;
}

void FanControlController::update(std::span<const FanReading> readings) {
    ChangeScope scope(*this);
    scratch_.clear();
    for (const FanReading& reading : readings)
        scratch_.push_back(row(reading));
    // Sorted in place, stably: the sensors list their few fans in order already.
    for (std::size_t i = 1; i < scratch_.size(); ++i)
        for (std::size_t j = i; j > 0 && scratch_[j].index < scratch_[j - 1].index; --j)
            std::swap(scratch_[j], scratch_[j - 1]);
    // Rows are compared whole, so only a real difference publishes; the swap leaves the old rows
    // in scratch_ for reuse.
    if (scratch_ != fans_) {
        fans_.swap(scratch_);
        changed_ = true;
    }
    // A fan in manual mode that no choice of this run explains was left so by an earlier run.
    const bool unexplained = std::any_of(readings.begin(), readings.end(), [this](const FanReading& reading) {
        if (reading.mode != FanMode::manual) return false;
        const FanControlFan* current = findRow(reading.index);
        return current != nullptr && !isEngaged(*current);
    });
    if (!unexplained) return;
    const ContinuousInstant t = given_.now();
    // Example: if a session closed at 100 s, a reading at 105 s does nothing and one at 110 s may
    // recover.
    if (lastClosed_ && t - *lastClosed_ < std::chrono::seconds(10)) return;
    // At most once per run, only while enabled, while approval is not known to be denied, and with
    // no session or reconnect pending.
    if (recoveredThisRun_ || !isEnabled_ || approved_ == false || session_ || reconnectAt_) return;
    recoveredThisRun_ = true;
    // The restore names no fan, so its reply belongs to no row.
    if (ensureSession()) send(FanHelperCommand::restoreAutomatic(), std::nullopt);
}

void FanControlController::setConditions(const SamplingConditions& conditions) {
    ChangeScope scope(*this);
    conditions_ = conditions;
    const bool anyManual = std::any_of(fans_.begin(), fans_.end(),
                                       [](const FanControlFan& row) { return row.choice.isManual(); });
    // The conditions are stored first; a critical battery resets every manual choice with the
    // lowBattery issue.
    if (conditions.isBatteryCritical && anyManual) resetToAutomatic(FanControlIssue::lowBattery, true);
}

std::optional<SensorsDemand::FanDetail> FanControlController::sensorsDemand() const {
    // Full detail is asked for under the same condition in which row() keeps the last target.
    if (isEnabled_ && offer().offered) return SensorsDemand::FanDetail::full;
    return std::nullopt;
}

}  // namespace varnel
