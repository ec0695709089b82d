#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "FanHelper/FanWriteProcedure.h"
#include "FanHelper/HelperFanControllerEffects.h"
#include "FanHelperProtocol/FanCurvePoint.h"
#include "FanHelperProtocol/FanCurveRules.h"
#include "FanHelperProtocol/FanHelperCommand.h"
#include "FanHelperProtocol/FanHelperReply.h"
#include "Sensors/Access/FanSMC.h"

namespace varnel {

/// The core of the fan-control helper: the fans and their limits, the write recipe in force, the
/// fans under manual control and their targets, the session that owns them, the curve loop and
/// thermal protection. It reaches the world only through `FanSMC` and `HelperFanControllerEffects`; every
/// write is read back before it counts, a fan stays manual only while a session holds a live
/// lease, and a write that is not confirmed hands every fan back to automatic control.
///
/// Not thread-safe: the daemon calls every operation with its lock held, one at a time. A
/// confirmed write sleeps on the calling thread (up to 20 pauses of 0.1 s).
class HelperFanController {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = HelperFanControllerEffects::Duration;
    using Limits = FanCurveRules::ClosedRange<float>;

    /// A fan that follows a curve: its points and the checks in a row that asked for a fall.
    struct CurveState {
        std::vector<FanCurvePoint> points;
        int lowerChecks = 0;
    };

    /// `now` is the rate limit's monotonic clock (CLOCK_MONOTONIC); `sleep` blocks the calling
    /// thread between write attempts. `procedure` is the recipe in force (none: manual control is
    /// not available). `smc` and `effects` outlive the controller.
    HelperFanController(FanSMC& smc, HelperFanControllerEffects& effects,
                        std::function<Clock::time_point()> now, std::function<void(Duration)> sleep,
                        std::string helperVersion, std::string chip,
                        std::optional<FanWriteProcedure> procedure);

    /// Once, at start: counts the fans, reads their limits, checks the recipe fits, records
    /// `started`, puts every fan back to automatic (or forgets manual state without a recipe) and
    /// arms the idle timer.
    void discoverFans();

    /// Carries out one command of `session` and answers it; every refusal is recorded once. A
    /// hello while no fan is manual (and protection has not tripped) arms the idle timer anew.
    FanHelperReply handleFanCommand(std::uint32_t protocolVersion, const FanHelperCommand& command,
                                    std::uint64_t session, bool consoleUser);

    /// Puts every fan back to automatic and records `restored`, then forgets manual control.
    /// Without a recipe only forgets manual control.
    void restoreAllAutomatic(RestoreReason reason);

    /// Forgets all manual control (the crash restore's list too); unless protection has tripped,
    /// the owner is forgotten and the idle timer armed.
    void clearManualState();

    /// A timer that fired and was still current.
    void timerFired(FanTimer timer);

    /// The 5-second check: guards against unreadable, critical or hot-with-a-slow-fan temperatures
    /// and drives the curves. At most one trip per check, and none arms the thermal timer again.
    void checkThermals();

    /// One step of the curve loop at reference temperature `celsius`.
    void runCurveStep(float celsius);

    // State, for the daemon and for tests.
    int fanCount() const noexcept { return fanCount_; }
    const std::vector<std::optional<Limits>>& limits() const noexcept { return limits_; }
    const std::optional<FanWriteProcedure>& procedure() const noexcept { return procedure_; }
    const std::map<int, float>& manual() const noexcept { return manual_; }
    const std::map<int, CurveState>& curves() const noexcept { return curves_; }
    std::optional<float> smoothedCelsius() const noexcept { return smoothed_; }
    std::optional<std::uint64_t> owner() const noexcept { return owner_; }
    bool tripped() const noexcept { return tripped_; }

private:
    struct Step {
        bool mode = false;
        std::uint8_t value = 0;
        float rpm = 0;
    };

    FanHelperReply reject(FanHelperError error);
    /// Every fan's limits and present speed, for an application whose own sensors see no fan.
    std::vector<FanHelperReply::Fans::Reading> readings();
    FanHelperReply renewLease(std::uint64_t session, bool consoleUser);
    FanHelperReply setFanAutomatic(int fan, std::uint64_t session);
    /// The checks a fixed speed and a curve share; the fan's limits when all pass.
    std::variant<Limits, FanHelperError> manualChecks(int fan, bool consoleUser);
    FanHelperReply setFanFixed(int fan, float rpm, std::uint64_t session, bool consoleUser);
    FanHelperReply setFanCurve(int fan, const std::vector<FanCurvePoint>& points, std::uint64_t session,
                               bool consoleUser);
    FanHelperReply applyManual(int fan, float rpm, std::uint64_t session);

    bool admitChange(int fan);
    /// Kept (nullopt) or the error code.
    std::optional<std::uint8_t> writeStep(const Step& step, int fan);
    ConfirmedWrite writeConfirmed(SMCKey key, SMCKeyInfo info, const SMCBytes& value, int attempts);
    /// Writes automatic to one fan's mode (and its kept target back under restoresTargetOnExit):
    /// whether the mode was kept; nullopt when its key is missing or of another type.
    std::optional<bool> writeAutomatic(const FanWriteProcedure& procedure, int fan);
    std::optional<std::uint8_t> readMode(const FanWriteProcedure& procedure, int fan);
    void restoreWith(const FanWriteProcedure& procedure, RestoreReason reason);
    std::optional<float> referenceTemperature();
    /// The crash restore's list: the manual fans and `adding`.
    void updateCrashRestore(std::optional<int> adding = std::nullopt);
    void trip(ThermalTrip reason, std::optional<float> celsius);

    FanSMC& smc_;
    HelperFanControllerEffects& effects_;
    std::function<Clock::time_point()> now_;
    std::function<void(Duration)> sleep_;
    std::string helperVersion_;
    std::string chip_;
    std::optional<FanWriteProcedure> procedure_;
    int fanCount_ = 0;
    std::vector<std::optional<Limits>> limits_;
    std::map<int, float> manual_;
    std::map<int, CurveState> curves_;
    std::optional<float> smoothed_;
    std::map<int, float> originalTargets_;
    std::optional<std::uint64_t> owner_;
    bool tripped_ = false;
    int unreadable_ = 0;
    int hotChecks_ = 0;
    int criticalChecks_ = 0;
    std::map<int, std::vector<Clock::time_point>> writes_;
};

}  // namespace varnel
