#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "FanHelperProtocol/FanHelperCommand.h"
#include "Fans/FanChoice.h"
#include "Fans/FanControlFan.h"
#include "Fans/FanControlState.h"
#include "Fans/FanCustomCurves.h"
#include "Fans/FanGPUTrigger.h"
#include "Fans/FanHelperConnector.h"
#include "Fans/FanHelperRegistration.h"
#include "Foundation/Clock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Executor.h"
#include "Foundation/SamplingConditions.h"
#include "Foundation/Task.h"
#include "Foundation/TaskHandle.h"
#include "Sensors/Access/FanReading.h"
#include "Sensors/Access/SensorsDemand.h"

namespace varnel {

/// The names under which fan control keeps its settings in the user defaults. The application
/// takes them from its table of stored keys.
struct FanControlKeys {
    /// Boolean true while the user has switched fan control on; absent otherwise (never false).
    std::string enabled;
    /// The application version that last registered the helper (text).
    std::string registeredVersion;
    /// Boolean true while a fan may have been left in manual mode; absent otherwise.
    std::string engaged;
    /// Data: the JSON of the user's custom curves.
    std::string customCurves;
    /// Data: the JSON of the GPU trigger.
    std::string gpuTrigger;
};

/// Whether fan control is offered, and whether there are fans at all.
struct FanControlOffer {
    bool offered = false;
    bool hasFans = false;
    friend bool operator==(const FanControlOffer&, const FanControlOffer&) = default;
};

/// Where fan control is offered: a helper that answered with its fans decides (fans it drives,
/// through an allowed driver or a simulated controller); while none has, the machine's own gate
/// (`machineVerified`, `machineHasFans`) does.
FanControlOffer fanControlOffer(bool machineVerified, bool machineHasFans,
                                const std::optional<FanHelperReply::Fans>& helperFans);

/// Everything the controller is given.
struct FanControlDependencies {
    std::shared_ptr<FanHelperRegistration> registration;
    std::shared_ptr<FanHelperConnector> connector;
    /// The user defaults; outlives the controller.
    Defaults* defaults = nullptr;
    FanControlKeys keys;
    /// The application's short version, compared with the registered version.
    std::string appVersion;
    /// Whether fan control is offered on this machine's chip, by the machine's own gate; a helper
    /// that reports its fans decides instead.
    bool chipIsVerified = false;
    /// Whether the machine has a fan at all; without one, fan control is not offered for that
    /// reason rather than for fans it was not tested with. A helper's report decides instead.
    bool machineHasFans = true;
    /// Whether the application is signed so that the helper can be installed; asked at most once.
    std::function<bool()> signedWithDeveloperID;
    /// The continuous clock.
    std::function<ContinuousInstant()> now;
    /// Waits for a duration (a cancelled wait simply ends); awaited by the registration task.
    std::function<Task<void>(Duration)> pause;
    /// The main executor, which runs the registration task; outlives the controller.
    Executor* main = nullptr;
};

/// The application's side of fan control: what to ask of the privileged fan-control helper for
/// each fan (nothing, every fan back to automatic, or a fan's automatic, fixed or curve mode), the
/// helper's registration, sessions, lease renewal and reconnects, the user's custom curves and the
/// GPU trigger.
///
/// Confined to the main thread: operations, the registration task, replies and close callbacks all
/// run there; none blocks but `applicationWillTerminate()` (at most about 1 s) and none reports a
/// failure to its caller. Every change of a published value (`state`, `fans`, `customCurves`,
/// `gpuTrigger`, `gpuStatus`) calls `onChange` once the operation that made it ends; an operation
/// that changes nothing calls nothing. Replies, close callbacks and the registration task hold
/// the controller weakly: after its end they do nothing.
class FanControlController {
public:
    /// Lease renewal interval: a renewal goes out at the first tick this long after the last send.
    static constexpr std::chrono::seconds renewal{8};
    /// How often the GPU is sampled for the trigger.
    static constexpr std::chrono::seconds gpuInterval{5};
    /// How often the helper is asked again for its fans' figures while the application shows them.
    static constexpr std::chrono::seconds helperFansInterval{2};
    /// A speed the helper read longer ago than this is no longer shown.
    static constexpr std::chrono::seconds helperFansStale{10};

    explicit FanControlController(FanControlDependencies dependencies);
    ~FanControlController();
    FanControlController(const FanControlController&) = delete;
    FanControlController& operator=(const FanControlController&) = delete;

    // Published.
    const FanControlState& state() const noexcept { return state_; }
    /// One row per fan, sorted by index.
    const std::vector<FanControlFan>& fans() const noexcept { return fans_; }
    const FanCustomCurves& customCurves() const noexcept { return customCurves_; }
    const FanGPUTrigger& gpuTrigger() const noexcept { return gpuTrigger_; }
    const FanGPUStatus& gpuStatus() const noexcept { return gpuStatus_; }
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    /// The settings switch.
    void setEnabled(bool enabled);
    /// The user's choice for the fan of `fan`'s index; a choice that cannot be honoured (a fixed
    /// speed without known limits, a curve the rules refuse for the fan) is not taken.
    void setChoice(const FanChoice& choice, int fan);
    /// The newest fan readings.
    void update(std::span<const FanReading> readings);
    /// Each change of the sampling conditions.
    void setConditions(const SamplingConditions& conditions);
    /// `full` while fan control is switched on on a verified chip, else nullopt.
    std::optional<SensorsDemand::FanDetail> sensorsDemand() const;
    /// True while a session is open or a reconnect is pending: `tick()` is then wanted about every
    /// 10 s at the latest.
    bool needsSamplingCycles() const noexcept { return session_ != nullptr || reconnectAt_.has_value(); }

    /// The curve a fan on `preset` follows: the factory curve, or for `custom` the fan's own
    /// custom curve, else the common one.
    FanCurve curve(FanCurvePreset preset, int fan) const;
    /// Takes `curve` as every fan's custom curve (no fan; every fan's own curve is dropped) or as
    /// `fan`'s own; false, changing nothing, when it does not fit a known fan's limits.
    bool setCustomCurve(const FanCurve& curve, std::optional<int> fan);
    /// The fan drops its own curve and follows the common one again.
    void joinCustomCurve(int fan);
    /// Switches the trigger; a threshold other than 0.25, 0.5 or 0.75 becomes 0.5.
    void setGPUTrigger(bool isOn, double threshold);
    /// One GPU use sample (a share, or nullopt when unreadable).
    void update(std::optional<double> gpuUsage);
    /// Whether the GPU must be sampled for the trigger.
    bool needsGPUUsage() const;

    /// Once at launch: where the machine's own gate does not offer fan control, asks an approved
    /// helper which fans it drives; re-registers a helper of another version, and puts back to
    /// automatic the fans a previous run left in manual mode.
    void recoverAtLaunch();
    /// Reads the helper's approval again; asks an approved helper for its fans, as at launch,
    /// while none has reported them.
    void refreshStatus();
    /// What decides whether fan control is offered now: the helper's report, else the machine's.
    FanControlOffer offer() const;
    /// The fans the helper drives, as the sensors would read them, where the machine has no fans
    /// of its own and fan control is switched on and offered; empty otherwise. A speed read
    /// longer ago than `helperFansStale` is left out.
    std::vector<FanReading> helperFanReadings() const;
    /// While `helperFanReadings()` gives fans, asks the helper for fresh figures: over the open
    /// session, else over a question of its own; one question at a time, at most every
    /// `helperFansInterval`.
    void readHelperFans();
    /// Shows where the user approves the helper.
    void openSystemSettings();
    /// Sends the retries, lease renewal and reconnect that are due.
    void tick();
    void systemWillSleep();
    void systemDidWake();
    /// Puts the fans back to automatic through the open session, waiting at most about 1 s.
    void applicationWillTerminate();

    // Read for tests and the application's wiring.
    bool isEnabled() const noexcept { return isEnabled_; }
    std::optional<ContinuousInstant> reconnectAt() const noexcept { return reconnectAt_; }
    bool hasSession() const noexcept { return session_ != nullptr; }
    bool isRegistering() const noexcept { return static_cast<bool>(registering_); }

private:
    enum class Sent : std::uint8_t { hello, setFan, renewLease, restoreAutomatic };
    struct Life {
        FanControlController* controller;
    };
    class ChangeScope;

    // The fan model.
    void apply(int fan);
    void resetToAutomatic(std::optional<FanControlIssue> issue, bool tellHelper);
    std::optional<std::vector<FanCurvePoint>> helperCurve(FanCurvePreset preset,
                                                          const FanControlFan& row) const;
    FanControlFan row(const FanReading& reading) const;
    FanControlFan* findRow(int fan);
    bool isEngaged(const FanControlFan& row) const noexcept;
    bool anyEngaged() const noexcept;
    std::vector<int> engagedFans() const;
    void setState(FanControlState state);
    template <class T>
    void assign(T& field, T value) {
        if (!(field == value)) {
            field = std::move(value);
            changed_ = true;
        }
    }

    // Custom curves and the GPU trigger.
    void reapplyCurves();
    void reapplyCustomCurves();
    bool endGPUActivity();
    void storeCustomCurves();

    // The helper.
    bool signatureGate();
    bool registeredVersionMatches() const;
    bool manualControlEngagedIsStored() const;
    void ensureRegistered();
    void startRegistration();
    void finishRegistration(std::uint64_t task, bool cancelled);
    void registerHelper();
    void refreshApproval();
    void afterRegistration();
    std::shared_ptr<FanHelperSession> ensureSession();
    void send(FanHelperCommand command, std::optional<int> fan);
    void sendRestoreAutomatic();
    void closeSession();
    void sessionClosed(std::uint64_t generation);
    void handleReply(const FanHelperSession::Result& result, std::uint64_t generation, Sent command,
                     std::optional<int> fan);
    void handleFailure(const FanHelperError& error, std::optional<int> fan);
    void protocolMismatch();
    void helperLost();
    /// After a loss: whether the helper's approval is gone; its fans are then back to automatic.
    bool approvalWithdrawn();
    void askHelperForFans();
    void questionHelper();
    bool showsHelperFans() const;
    void takeHelperFans(const FanHelperReply::Fans& fans);
    void recoverEngagedFans();
    static Task<void> registration(std::weak_ptr<Life> life, std::shared_ptr<FanHelperRegistration> system,
                                   bool registeredBefore, std::function<Task<void>(Duration)> pause,
                                   std::uint64_t task);

    // Published.
    FanControlState state_ = FanControlState::off();
    std::vector<FanControlFan> fans_;
    FanCustomCurves customCurves_;
    FanGPUTrigger gpuTrigger_;
    FanGPUStatus gpuStatus_;
    std::vector<std::pair<ContinuousInstant, double>> gpuSamples_;
    std::optional<ContinuousInstant> gpuActiveSince_;
    std::function<void()> onChange_;

    // Given.
    FanControlDependencies given_;
    Defaults& defaults_;
    const FanControlKeys& keys_;

    std::optional<bool> developerID_;
    bool isEnabled_ = false;
    std::optional<bool> approved_;
    std::shared_ptr<FanHelperSession> session_;
    std::uint64_t generation_ = 0;
    std::optional<ContinuousInstant> lastSent_;
    std::optional<ContinuousInstant> reconnectAt_;
    int reconnects_ = 0;
    bool reregisteredForProtocol_ = false;
    bool recoveredThisRun_ = false;
    SamplingConditions conditions_{.isSessionActive = true};
    std::optional<ContinuousInstant> lastClosed_;
    std::set<int> pendingRetries_;
    bool reappliedAfterRestore_ = false;
    TaskHandle registering_;
    std::uint64_t registrationTask_ = 0;
    bool wantsSessionAfterRegistration_ = false;
    bool reregisteredLostThisRun_ = false;
    bool registrationFailedThisRun_ = false;
    bool isPaused_ = false;
    // The fans the helper last reported; none while no helper has answered with them.
    std::optional<FanHelperReply::Fans> helperFans_;
    // When the helper last reported its fans, and when it was last asked for their figures.
    std::optional<ContinuousInstant> helperFansRead_;
    std::optional<ContinuousInstant> helperFansAsked_;
    // The session opened only to ask an approved helper for its fans: before fan control is used,
    // or for fresh figures of the fans it drives while no session is open.
    std::shared_ptr<FanHelperSession> fansQuestion_;
    // A fan left manual by an earlier run waits for the helper's answer before it is put back.
    bool recoveryWaitsForHelper_ = false;

    // A published value changed in the operation under way; `onChange` follows at its end.
    bool changed_ = false;
    int depth_ = 0;
    std::vector<FanControlFan> scratch_;
    std::shared_ptr<Life> life_;
};

}  // namespace varnel
