/*
 * Drives the fans for one helper process. discoverFans counts the fans, reads their limits, drops
 * the write recipe if it does not fit and puts every fan back to automatic; handleFanCommand then
 * serves hellos, restores, lease renewals and per-fan speed or curve requests, with one owning
 * session at a time. Every write goes through writeConfirmed, which reads the value back, and a
 * failed write sends all fans back to automatic. The controller keeps the manual targets, curves,
 * original targets, owner, trip flag and smoothed temperature, while the effects object supplies
 * timers, log lines and leaving, and the timers come back through timerFired. While a fan is
 * manual, checkThermals runs every 5 s, follows the curves and trips to automatic when the
 * temperature stays critical, unreadable, or hot with a slow fan.
 */
#include "FanHelper/HelperFanController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "FanHelper/CrashRestore.h"
#include "FanHelper/SMCClient.h"
#include "FanHelperProtocol/FanHelperProtocol.h"

namespace varnel {

namespace {

// Seconds: the lease runs out 30 s after the last renewal or change, thermal checks come every 5
// s, and an idle helper leaves after 10 s.
constexpr HelperFanControllerEffects::Duration leasePeriod{30.0};
constexpr HelperFanControllerEffects::Duration thermalPeriod{5.0};
constexpr HelperFanControllerEffects::Duration idlePeriod{10.0};
constexpr HelperFanControllerEffects::Duration writePause{0.1};
// Read-back tries per write, each with a 0.1 s pause: up to about 2 s for a mode key and 1 s for a
// target.
constexpr int modeAttempts = 20;
constexpr int targetAttempts = 10;
constexpr std::uint8_t leaseSeconds = FanHelperProtocol::leaseSeconds;
// A fan count above this is read as no fans at all.
constexpr int maximumFans = 8;
// Upper bound, in rpm, on a fan's maximum for its limits to count as usable.
constexpr float highestLimit = 10000;
/// Changes of one fan admitted within `rateWindow`.
constexpr std::size_t changesPerWindow = 4;
// E.g. changes at 0, 0.2, 0.4 and 0.6 s fill the window, a fifth at 0.8 s is refused, and one at
// 1.0 s is admitted because the change at 0 s has aged out.
constexpr std::chrono::seconds rateWindow{1};

// Celsius thresholds of the reference temperature for the hot and critical trips.
constexpr float hotCelsius = 100;
constexpr float criticalCelsius = 110;
// Consecutive checks needed for each trip.
constexpr int unreadableTrip = 3;
constexpr int hotTrip = 2;
constexpr int criticalTrip = 2;
// A curve target at least 100 rpm above the last written one is written at once; one at least 200
// rpm below is written only after two such checks in a row.
constexpr float riseStep = 100;
constexpr float fallStep = 200;
constexpr int fallChecks = 2;

// Nothing is read unless the key reports exactly the float info, so a key of another size is never
// read as a float.
std::optional<float> readFloat(FanSMC& smc, std::optional<SMCKey> key) {
    if (!hasKeyInfo(smc, key, smcFloatInfo)) return std::nullopt;
    const std::optional<SMCBytes> bytes = smc.read(*key, smcFloatInfo);
    if (!bytes) return std::nullopt;
    return floatValue(*bytes, smcFloatInfo);
}

/// `rpm` to the nearest 50 (halves away from zero), then within the fan's limits.
float roundedTarget(float rpm, HelperFanController::Limits limits) {
    // E.g. 1225 / 50 = 24.5 rounds to 25, giving 1250; with limits 1200 to 6000 it stays 1250, and
    // 1180 becomes 1200.
    const float rounded = std::round(rpm / 50.0f) * 50.0f;
    return std::min(std::max(rounded, limits.lowerBound), limits.upperBound);
}

// Byte keys compare their first byte; floats match within 0.5, so 2000.4 read back after writing
// 2000 counts as kept.
bool matches(const SMCBytes& read, const SMCBytes& written, SMCKeyInfo info) {
    if (info.type != SMCDataType::float_) return read[0] == written[0];
    const std::optional<float> got = floatValue(read, info);
    const std::optional<float> wanted = floatValue(written, info);
    return got && wanted && std::fabs(*got - *wanted) <= 0.5f;
}

}  // namespace

// `now` and `sleep` are injected so the rate window and write pauses can be driven without real
// time.
HelperFanController::HelperFanController(FanSMC& smc, HelperFanControllerEffects& effects,
                                         std::function<Clock::time_point()> now,
                                         std::function<void(Duration)> sleep, std::string helperVersion,
                                         std::string chip, std::optional<FanWriteProcedure> procedure)
    : smc_(smc),
      effects_(effects),
      now_(std::move(now)),
      sleep_(std::move(sleep)),
      helperVersion_(std::move(helperVersion)),
      chip_(std::move(chip)),
      procedure_(std::move(procedure)) {}

// Resets the count and limits first, so a second discovery starts over rather than appending.
void HelperFanController::discoverFans() {
    fanCount_ = 0;
    limits_.clear();
    constexpr SMCKey countKey = smcKey("FNum");
    if (hasKeyInfo(smc_, countKey, smcByteInfo)) {
        if (const std::optional<SMCBytes> count = smc_.read(countKey, smcByteInfo)) {
            // E.g. a count byte of 9 gives no fans, and no limits are read.
            fanCount_ = (*count)[0] <= maximumFans ? (*count)[0] : 0;
        }
    }
    for (int fan = 0; fan < fanCount_; ++fan) {
        const std::optional<float> minimum = readFloat(smc_, fanKey(fan, "Mn"));
        const std::optional<float> maximum = readFloat(smc_, fanKey(fan, "Mx"));
        // A fan keeps a slot even with unusable limits (e.g. a minimum of 0), so limits_ is
        // indexed by fan number; such a fan cannot go manual.
        if (minimum && maximum && 0 < *minimum && *minimum < *maximum && *maximum <= highestLimit) {
            limits_.push_back(Limits{*minimum, *maximum});
        } else {
            limits_.push_back(std::nullopt);
        }
    }
    // A recipe that does not fit is dropped after logging why; the controller then only reads and
    // restores.
    if (procedure_) {
        if (std::optional<std::string> problem = procedure_->checkFit(smc_, fanCount_)) {
            effects_.record({FanLog::Unsupported{std::move(*problem)}});
            procedure_.reset();
        }
    }
    // Logged before the restore, so the start line precedes the restore line; the idle timer then
    // ends a helper nobody greets.
    effects_.record({FanLog::Started{chip_, fanCount_, procedure_.has_value()}});
    restoreAllAutomatic(RestoreReason::start);
    effects_.arm(FanTimer::idle, idlePeriod);
}

FanHelperReply HelperFanController::reject(FanHelperError error) {
    effects_.record({FanLog::Rejected{error}});
    return FanHelperReply::failure(error);
}

FanHelperReply HelperFanController::handleFanCommand(std::uint32_t protocolVersion,
                                                     const FanHelperCommand& command, std::uint64_t session,
                                                     bool consoleUser) {
    using Kind = FanHelperError::Kind;
    // Checked before any other request, so a hello of another version is refused too.
    if (protocolVersion != FanHelperProtocol::version) return reject(Kind::unsupportedProtocol);
    const FanHelperCommand::Case& value = command.value();
    if (std::holds_alternative<FanHelperCommand::Hello>(value)) {
        // Manual control where the controller has a write procedure and a fan with usable limits.
        const bool drivable =
            procedure_ && std::ranges::any_of(limits_, [](const auto& limits) { return limits.has_value(); });
        // An application reading the fans keeps an idle helper: it leaves 10 s after the last hello.
        if (manual_.empty() && !tripped_) effects_.arm(FanTimer::idle, idlePeriod);
        return FanHelperReply::hello(
            helperVersion_, FanHelperProtocol::version,
            FanHelperReply::Fans{static_cast<std::uint8_t>(fanCount_), drivable, readings()});
    }
    // The restore itself runs even while tripped; the owner is kept then, so the lease still runs
    // out and ends the process.
    if (std::holds_alternative<FanHelperCommand::RestoreAutomatic>(value)) {
        restoreAllAutomatic(RestoreReason::requested);
        if (!tripped_) owner_.reset();
        return FanHelperReply::ok(0);
    }
    if (std::holds_alternative<FanHelperCommand::RenewLease>(value)) return renewLease(session, consoleUser);
    const auto& setFan = std::get<FanHelperCommand::SetFan>(value);
    const int fan = setFan.index;
    const FanModeRequest::Case& mode = setFan.mode.value();
    if (const auto* fixed = std::get_if<FanModeRequest::Fixed>(&mode)) {
        return setFanFixed(fan, fixed->rpm, session, consoleUser);
    }
    if (const auto* curve = std::get_if<FanModeRequest::Curve>(&mode)) {
        return setFanCurve(fan, curve->points, session, consoleUser);
    }
    return setFanAutomatic(fan, session);
}

// Fans without usable limits report no minimum or maximum.
std::vector<FanHelperReply::Fans::Reading> HelperFanController::readings() {
    std::vector<FanHelperReply::Fans::Reading> readings;
    readings.reserve(static_cast<std::size_t>(fanCount_));
    for (int fan = 0; fan < fanCount_; ++fan) {
        FanHelperReply::Fans::Reading reading;
        reading.index = static_cast<std::uint8_t>(fan);
        if (const std::optional<Limits>& limits = limits_[static_cast<std::size_t>(fan)]) {
            reading.minimumRPM = limits->lowerBound;
            reading.maximumRPM = limits->upperBound;
        }
        // A speed the controller cannot give is left out rather than shown wrong.
        if (const std::optional<float> rpm = readFloat(smc_, fanKey(fan, "Ac")); rpm && std::isfinite(*rpm))
            reading.rpm = std::max(*rpm, 0.0f);
        readings.push_back(reading);
    }
    return readings;
}

// Order matters for the error: console first, then ownership, then the trip; e.g. a renewal from
// the console by another session is answered busy.
FanHelperReply HelperFanController::renewLease(std::uint64_t session, bool consoleUser) {
    using Kind = FanHelperError::Kind;
    if (!consoleUser) return reject(Kind::notConsoleUser);
    if (!owner_) return reject(Kind::noManualControl);
    if (*owner_ != session) return reject(Kind::busy);
    if (tripped_) return reject(Kind::thermalProtection);
    effects_.arm(FanTimer::lease, leasePeriod);
    return FanHelperReply::ok(leaseSeconds);
}

// An automatic request needs no console check; another session is refused only while it owns the
// fans and no trip has happened.
FanHelperReply HelperFanController::setFanAutomatic(int fan, std::uint64_t session) {
    using Kind = FanHelperError::Kind;
    if (fanCount_ == 0) return reject(Kind::noFans);
    if (fan >= fanCount_) return reject(Kind::invalidIndex);
    if (owner_ && *owner_ != session && !tripped_) return reject(Kind::busy);
    // Without a recipe nothing is written; the lease seconds are reported when fans are still
    // manual.
    if (!procedure_) return FanHelperReply::ok(manual_.empty() ? 0 : leaseSeconds);
    const FanWriteProcedure& procedure = *procedure_;
    // A fan not under this controller's control that already reads automatic is not written again.
    if (!manual_.contains(fan) && readMode(procedure, fan) == procedure.automaticValue) {
        return FanHelperReply::ok(manual_.empty() ? 0 : leaseSeconds);
    }
    // A missing or retyped mode key gives nullopt here and counts as not kept.
    const bool kept = writeAutomatic(procedure, fan).value_or(false);
    manual_.erase(fan);
    curves_.erase(fan);
    originalTargets_.erase(fan);
    updateCrashRestore();
    effects_.record({FanLog::Automatic{fan}});
    // State is dropped before the reply, so even a write that was not confirmed leaves the fan out
    // of manual control; the last fan going stops the thermal checks and, unless tripped, hands
    // the helper back to the idle timer.
    if (manual_.empty()) {
        effects_.cancel(FanTimer::thermal);
        if (!tripped_) {
            effects_.cancel(FanTimer::lease);
            owner_.reset();
            effects_.arm(FanTimer::idle, idlePeriod);
        }
    } else if (owner_) {
        effects_.arm(FanTimer::lease, leasePeriod);
    }
    // The caller gets the failure after the lease and timers were already settled above.
    if (!kept) return reject(FanHelperError::smcError(FanHelperError::notKept));
    return FanHelperReply::ok(manual_.empty() ? 0 : leaseSeconds);
}

// Returns the fan's limits when it may go manual, else the first failing check in this order.
std::variant<HelperFanController::Limits, FanHelperError> HelperFanController::manualChecks(
    int fan, bool consoleUser) {
    using Kind = FanHelperError::Kind;
    if (!consoleUser) return Kind::notConsoleUser;
    if (tripped_) return Kind::thermalProtection;
    if (fanCount_ == 0) return Kind::noFans;
    if (fan >= fanCount_) return Kind::invalidIndex;
    if (!procedure_ || !limits_[fan]) return Kind::unsupportedHardware;
    return *limits_[fan];
}

// Rate limiting comes before the ownership check, so a refused busy request still takes a slot in
// the window.
FanHelperReply HelperFanController::setFanFixed(int fan, float rpm, std::uint64_t session, bool consoleUser) {
    const auto checked = manualChecks(fan, consoleUser);
    if (const auto* error = std::get_if<FanHelperError>(&checked)) return reject(*error);
    const Limits limits = std::get<Limits>(checked);
    if (!std::isfinite(rpm) || !limits.contains(rpm)) {
        return reject(FanHelperError::outOfRange(limits.lowerBound, limits.upperBound));
    }
    if (!admitChange(fan)) return reject(FanHelperError::Kind::rateLimited);
    if (owner_ && *owner_ != session) return reject(FanHelperError::Kind::busy);
    FanHelperReply reply = applyManual(fan, rpm, session);
    // A fixed speed replaces a curve on that fan, and only once it was written.
    if (std::holds_alternative<FanHelperReply::Ok>(reply.value())) curves_.erase(fan);
    return reply;
}

// Curve problems other than an out-of-range speed are all answered invalidCurve.
FanHelperReply HelperFanController::setFanCurve(int fan, const std::vector<FanCurvePoint>& points,
                                                std::uint64_t session, bool consoleUser) {
    const auto checked = manualChecks(fan, consoleUser);
    if (const auto* error = std::get_if<FanHelperError>(&checked)) return reject(*error);
    const Limits limits = std::get<Limits>(checked);
    if (const std::optional<FanCurveProblem> problem = FanCurveRules::problem(points, limits)) {
        if (*problem == FanCurveProblem::speedOutOfRange) {
            return reject(FanHelperError::outOfRange(limits.lowerBound, limits.upperBound));
        }
        return reject(FanHelperError::Kind::invalidCurve);
    }
    if (!admitChange(fan)) return reject(FanHelperError::Kind::rateLimited);
    if (owner_ && *owner_ != session) return reject(FanHelperError::Kind::busy);
    // The smoothed temperature is used when other fans already run curves; otherwise a fresh
    // reading.
    const std::optional<float> start = smoothed_ ? smoothed_ : referenceTemperature();
    // Without a temperature, or when the curve gives no speed, the fan starts at the last point's
    // speed, unrounded.
    float target = points.back().rpm;
    if (start) {
        if (const std::optional<float> rpm = FanCurveRules::rpm(*start, points))
            target = roundedTarget(*rpm, limits);
    }
    FanHelperReply reply = applyManual(fan, target, session);
    if (std::holds_alternative<FanHelperReply::Ok>(reply.value())) {
        // The curve's fall counter starts at 0.
        curves_[fan] = CurveState{points, 0};
        // applyManual clears smoothed_ when this is the first manual fan, so the start reading
        // seeds it; e.g. 65 °C becomes the smoothing's first value.
        if (!smoothed_) smoothed_ = start;
    }
    return reply;
}

// Used only after manualChecks, so procedure_ is set on entry.
FanHelperReply HelperFanController::applyManual(int fan, float rpm, std::uint64_t session) {
    // A copy, because writeStep may drop procedure_ while the steps run.
    const FanWriteProcedure procedure = *procedure_;
    const bool first = !manual_.contains(fan);
    if (first) {
        // The pre-manual target is kept only for recipes that write it back; a failed read forgets
        // an older one.
        if (procedure.restoresTargetOnExit) {
            if (const std::optional<float> original = readFloat(smc_, fanKey(fan, procedure.targetSuffix))) {
                originalTargets_[fan] = *original;
            } else {
                originalTargets_.erase(fan);
            }
        }
        // The fan is added to the crash-restore record before anything is written, so a crash in
        // the middle of the writes still covers it.
        updateCrashRestore(fan);
    }
    // The target is always written; the mode only the first time, before the target unless the
    // recipe writes the target first.
    std::vector<Step> steps{Step{false, 0, rpm}};
    if (first) {
        const Step mode{true, procedure.manualValue, 0};
        if (procedure.writesTargetBeforeMode) {
            steps.push_back(mode);
        } else {
            steps.insert(steps.begin(), mode);
        }
    }
    // On the first failed step the remaining steps are skipped.
    for (const Step& step : steps) {
        const std::optional<std::uint8_t> code = writeStep(step, fan);
        if (!code) continue;
        // procedure_ may have been dropped by writeStep; the fan is put back first, then every
        // fan.
        if (first && procedure_) writeAutomatic(*procedure_, fan);
        restoreAllAutomatic(RestoreReason::failedWrite);
        owner_.reset();
        if (!tripped_) effects_.arm(FanTimer::idle, idlePeriod);
        return reject(FanHelperError::smcError(*code));
    }
    // Ownership, lease and idle change only after every step was kept.
    manual_[fan] = rpm;
    owner_ = session;
    effects_.record({FanLog::Manual{fan, rpm}});
    effects_.cancel(FanTimer::idle);
    effects_.arm(FanTimer::lease, leasePeriod);
    // The first fan under manual control starts a new thermal run: smoothing and trip counters
    // reset, and checks begin after 5 s.
    if (first && manual_.size() == 1) {
        smoothed_.reset();
        unreadable_ = 0;
        hotChecks_ = 0;
        criticalChecks_ = 0;
        effects_.arm(FanTimer::thermal, thermalPeriod);
    }
    return FanHelperReply::ok(leaseSeconds);
}

// Keeps per-fan times of admitted changes and drops those 1 s old or more before counting.
bool HelperFanController::admitChange(int fan) {
    const Clock::time_point now = now_();
    std::vector<Clock::time_point>& recent = writes_[fan];
    // A change exactly 1 s old has already left the window.
    std::erase_if(recent, [&](Clock::time_point at) { return now - at >= rateWindow; });
    if (recent.size() >= changesPerWindow) return false;
    recent.push_back(now);
    return true;
}

// Returns nullopt when kept, else the result byte for the reply.
std::optional<std::uint8_t> HelperFanController::writeStep(const Step& step, int fan) {
    const std::string& suffix = step.mode ? procedure_->modeSuffix : procedure_->targetSuffix;
    const SMCKeyInfo expected = step.mode ? smcByteInfo : smcFloatInfo;
    const std::optional<SMCKey> key = fanKey(fan, suffix);
    if (!hasKeyInfo(smc_, key, expected)) {
        effects_.record({FanLog::Unsupported{"type of a key changed"}});
        // Copied before procedure_ is reset, so the restore can still use the recipe's mode keys.
        const FanWriteProcedure dropped = *procedure_;
        procedure_.reset();
        restoreWith(dropped, RestoreReason::failedWrite);
        return FanHelperError::typeMismatch;
    }
    const SMCBytes value = step.mode ? SMCBytes{step.value} : floatBytes(step.rpm);
    const ConfirmedWrite outcome =
        writeConfirmed(*key, expected, value, step.mode ? modeAttempts : targetAttempts);
    // Kept returns at once; the three failures share the log line below and differ only in the
    // code returned.
    switch (outcome.kind) {
        case ConfirmedWrite::Kind::kept:
            return std::nullopt;
        case ConfirmedWrite::Kind::refused:
            break;
        case ConfirmedWrite::Kind::notKept:
            break;
        case ConfirmedWrite::Kind::callFailed:
            break;
    }
    effects_.record({FanLog::WriteFailed{key->description(), outcome}});
    if (outcome.kind == ConfirmedWrite::Kind::refused) return outcome.code;
    if (outcome.kind == ConfirmedWrite::Kind::notKept) return FanHelperError::notKept;
    return FanHelperError::callFailed;
}

// Each attempt writes, reads back at once, pauses 0.1 s and reads again, so a value that settles
// late still counts.
ConfirmedWrite HelperFanController::writeConfirmed(SMCKey key, SMCKeyInfo info, const SMCBytes& value,
                                                   int attempts) {
    bool accepted = false;
    SMCWriteOutcome last = SMCWriteOutcome::callFailed();
    std::optional<SMCBytes> lastRead;
    // Fewer than one attempt is treated as one.
    for (int attempt = 1; attempt <= std::max(attempts, 1); ++attempt) {
        last = smc_.write(key, info.size, value);
        if (last.kind() == SMCWriteOutcome::Kind::accepted) accepted = true;
        // The attempt number is returned with a kept write.
        const std::optional<SMCBytes> first = smc_.read(key, info);
        if (first && matches(*first, value, info)) return {ConfirmedWrite::Kind::kept, attempt};
        sleep_(writePause);
        lastRead = smc_.read(key, info);
        if (lastRead && matches(*lastRead, value, info)) return {ConfirmedWrite::Kind::kept, attempt};
    }
    // Any accepted write that never read back is notKept with the last read; otherwise a final
    // refusal gives its result byte, and anything else callFailed.
    if (accepted) return {ConfirmedWrite::Kind::notKept, 0, 0, lastRead};
    if (last.kind() == SMCWriteOutcome::Kind::refused)
        return {ConfirmedWrite::Kind::refused, 0, last.result()};
    return {ConfirmedWrite::Kind::callFailed};
}

// nullopt when the mode key is missing or retyped; otherwise whether automatic was read back.
std::optional<bool> HelperFanController::writeAutomatic(const FanWriteProcedure& procedure, int fan) {
    const std::optional<SMCKey> key = fanKey(fan, procedure.modeSuffix);
    if (!hasKeyInfo(smc_, key, smcByteInfo)) return std::nullopt;
    const ConfirmedWrite outcome =
        writeConfirmed(*key, smcByteInfo, SMCBytes{procedure.automaticValue}, modeAttempts);
    const bool kept = outcome.kind == ConfirmedWrite::Kind::kept;
    if (!kept) effects_.record({FanLog::WriteFailed{key->description(), outcome}});
    // The old target is written back after the mode, whatever the mode's outcome, and is not read
    // back.
    if (procedure.restoresTargetOnExit) {
        const auto original = originalTargets_.find(fan);
        const std::optional<SMCKey> target = fanKey(fan, procedure.targetSuffix);
        if (original != originalTargets_.end() && hasKeyInfo(smc_, target, smcFloatInfo)) {
            smc_.write(*target, smcFloatInfo.size, floatBytes(original->second));
        }
    }
    return kept;
}

// nullopt when the key is missing, retyped or unreadable, which never equals the automatic value.
std::optional<std::uint8_t> HelperFanController::readMode(const FanWriteProcedure& procedure, int fan) {
    const std::optional<SMCKey> key = fanKey(fan, procedure.modeSuffix);
    if (!hasKeyInfo(smc_, key, smcByteInfo)) return std::nullopt;
    const std::optional<SMCBytes> bytes = smc_.read(*key, smcByteInfo);
    if (!bytes) return std::nullopt;
    return (*bytes)[0];
}

// Without a recipe nothing is written and only the bookkeeping is cleared.
void HelperFanController::restoreAllAutomatic(RestoreReason reason) {
    if (procedure_) {
        restoreWith(*procedure_, reason);
    } else {
        clearManualState();
    }
}

// Writes every fan under manual control, and any other whose mode does not read automatic; e.g.
// after a crash a fan left manual is caught by its mode read.
void HelperFanController::restoreWith(const FanWriteProcedure& procedure, RestoreReason reason) {
    bool verified = true;
    for (int fan = 0; fan < fanCount_; ++fan) {
        if (!manual_.contains(fan) && readMode(procedure, fan) == procedure.automaticValue) continue;
        // A missing mode key (nullopt) also makes the restore unverified.
        if (writeAutomatic(procedure, fan) != true) verified = false;
    }
    effects_.record({FanLog::Restored{reason, verified}});
    clearManualState();
}

// Crash restore is updated even when nothing was manual, so a stale record is cleared.
void HelperFanController::clearManualState() {
    const bool wasManual = !manual_.empty();
    manual_.clear();
    curves_.clear();
    originalTargets_.clear();
    updateCrashRestore();
    // With nothing manual and no owner, the timers are left alone.
    if (!wasManual && !owner_) return;
    effects_.cancel(FanTimer::thermal);
    // After a trip the owner and lease timer stay, so the lease's expiry ends the process and
    // renewals are refused.
    if (tripped_) return;
    effects_.cancel(FanTimer::lease);
    owner_.reset();
    effects_.arm(FanTimer::idle, idlePeriod);
}

// `adding` puts a fan in the record before it enters manual_; without a recipe the record carries
// no procedure.
void HelperFanController::updateCrashRestore(std::optional<int> adding) {
    std::vector<int> fans;
    for (const auto& [fan, rpm] : manual_)
        fans.push_back(fan);
    if (adding) fans.push_back(*adding);
    std::optional<CrashRestoreProcedure> procedure;
    // The record keeps only the mode key's suffix and automatic value.
    if (procedure_) procedure = CrashRestoreProcedure{procedure_->modeSuffix, procedure_->automaticValue};
    varnel::updateCrashRestore(procedure, fans);
}

// nullopt without a recipe or when no reference key gives a valid reading.
std::optional<float> HelperFanController::referenceTemperature() {
    if (!procedure_) return std::nullopt;
    const std::vector<SMCKey> keys = procedure_->temperatureSMCKeys();
    return maximumTemperature(smc_, keys);
}

// Lease expiry restores and leaves even with no fan manual; idle leaves only when none is.
void HelperFanController::timerFired(FanTimer timer) {
    switch (timer) {
        case FanTimer::lease:
            restoreAllAutomatic(RestoreReason::leaseExpired);
            effects_.leave();
            break;
        case FanTimer::thermal:
            checkThermals();
            break;
        case FanTimer::idle:
            if (manual_.empty()) effects_.leave();
            break;
    }
}

// Runs only while some fan is manual; each path either trips or arms the next check.
void HelperFanController::checkThermals() {
    if (manual_.empty() || !procedure_) return;
    const std::optional<float> celsius = referenceTemperature();
    if (!celsius) {
        // E.g. unreadable at 5, 10 and 15 s: the third check trips.
        if (++unreadable_ < unreadableTrip) {
            effects_.arm(FanTimer::thermal, thermalPeriod);
        } else {
            trip(ThermalTrip::unreadable, std::nullopt);
        }
        return;
    }
    const float t = *celsius;
    unreadable_ = 0;
    // Hot and critical counters reset on the first reading below their threshold; e.g. 112 then
    // 108 leaves criticalChecks_ at 0.
    hotChecks_ = t >= hotCelsius ? hotChecks_ + 1 : 0;
    if (t >= criticalCelsius) {
        // A trip ends the check: nothing after it may trip again or arm the thermal timer.
        if (++criticalChecks_ >= criticalTrip) return trip(ThermalTrip::critical, t);
    } else {
        criticalChecks_ = 0;
    }
    // After two hot checks, any manual fan below the middle of its limits, or with no limits,
    // trips; e.g. limits 1200 to 6000 give a middle of 3600, so a target of 3000 trips.
    if (hotChecks_ >= hotTrip) {
        for (const auto& [fan, target] : manual_) {
            const std::optional<Limits>& limits = limits_[fan];
            if (limits) {
                const float halfway = (limits->upperBound - limits->lowerBound) * 0.5f + limits->lowerBound;
                if (!(target < halfway)) continue;
            }
            return trip(ThermalTrip::slowFanWhileHot, t);
        }
    }
    runCurveStep(t);
    effects_.arm(FanTimer::thermal, thermalPeriod);
}

// tripped_ is set before the restore, so clearManualState keeps the owner and lease timer and the
// fans cannot be taken manual again.
void HelperFanController::trip(ThermalTrip reason, std::optional<float> celsius) {
    effects_.record({FanLog::Tripped{celsius, reason}});
    tripped_ = true;
    restoreAllAutomatic(RestoreReason::thermal);
}

// Moves each curve fan toward its curve's speed at the smoothed temperature, limited by rate and
// by rise and fall steps.
void HelperFanController::runCurveStep(float celsius) {
    // For a check every 5 s this is about 0.283; e.g. smoothed 60 and reading 70 give 62.83.
    const float factor = 1.0f - std::exp(5.0f / -15.0f);
    float smoothed = smoothed_.value_or(celsius);
    smoothed = smoothed + (celsius - smoothed) * factor;
    smoothed_ = smoothed;
    // A hot reading at or above the smoothed value is used as is, so the curve answers heat
    // without the smoothing's lag.
    const float x = smoothed <= celsius && celsius >= hotCelsius ? celsius : smoothed;
    // Fan numbers are copied and each is looked up again, so an entry missing from either map is
    // skipped.
    std::vector<int> fans;
    for (const auto& entry : curves_)
        fans.push_back(entry.first);
    for (const int fan : fans) {
        const auto curve = curves_.find(fan);
        const auto written = manual_.find(fan);
        if (curve == curves_.end() || written == manual_.end() || !limits_[fan]) continue;
        const std::optional<float> rpm = FanCurveRules::rpm(x, curve->second.points);
        if (!rpm) continue;
        const float current = written->second;
        const float target = roundedTarget(*rpm, *limits_[fan]);
        // E.g. current 3000: a target of 3100 is written now, 3050 is skipped and resets the
        // counter, and 2800 must come twice in a row.
        if (target < current + riseStep) {
            int& lower = curve->second.lowerChecks;
            // Any target not 200 rpm below resets the count, so only consecutive falls add up.
            lower = target <= current - fallStep ? lower + 1 : 0;
            if (lower < fallChecks) continue;
        }
        // A change refused by the rate limit is dropped, and the fall count starts over at the
        // next check.
        if (admitChange(fan)) {
            if (const std::optional<std::uint8_t> code = writeStep(Step{false, 0, target}, fan)) {
                // reject here only logs the failure; the restore then ends this step.
                reject(FanHelperError::smcError(*code));
                restoreAllAutomatic(RestoreReason::failedWrite);
                return;
            }
            manual_[fan] = target;
            effects_.record({FanLog::Manual{fan, target}});
        }
        // Reset after a write, or after a write the rate limit held back.
        curves_[fan].lowerChecks = 0;
    }
}

}  // namespace varnel
