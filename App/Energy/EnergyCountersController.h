#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/Energy/EnergyHelperAccess.h"
#include "Foundation/Clock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Executor.h"
#include "Foundation/SamplingConditions.h"
#include "Foundation/Task.h"
#include "Foundation/TaskHandle.h"
#include "UI/Sensors/SensorsSourceSetting.h"
#include "UI/ViewModels/EnergyCountersViewModel.h"

namespace varnel {

class DashboardModel;

/// What the energy counters controller is doing: the interface's own state type, which it copies
/// case by case (`unavailable` with why, `off`, `requiresDeveloperID`, `requiresApproval`,
/// `ready`, `active`, `paused`), so the controller publishes it as it is.
using EnergyCountersState = EnergyCountersViewModel::State;

/// "unavailable(notNow)", "active"… for logs and test messages.
std::string toString(const EnergyCountersState& state);

/// What a run gives of the energy counters, for the sensors' notices: none where the machine has
/// none (`countersExist` false, whoever runs), readable for root and while the energy helper is on
/// (`helper` standing by, working or paused: its snapshot stands in), else only an administrator's.
EnergyCounterAccess energyCounterAccess(bool countersExist, bool isRoot,
                                        const std::optional<EnergyCountersState>& helper);

/// The application's side of the energy helper: while the user has the exact power figures on and
/// something on screen needs them, it keeps the helper registered, holds one session to it and
/// renews the helper's 30 s lease with a request on the first sampling batch 8 s or more after the
/// previous one; it stops asking as soon as the figures are not needed, the user is away or the
/// machine is short of energy. A lost session is opened again 10 s later, three times in a row at
/// most. Everything runs on the main executor; replies and ends of sessions arrive there.
///
/// A switch turned on again retries what failed: a suppression for the run that came from a failed
/// registration or protocol is lifted with the one-time re-registrations, so that "turn it off
/// and on again" can succeed; only a helper that does not support this system stays given up. A
/// suppressed controller shows why (`unavailable`), never `off` while the switch is on.
class EnergyCountersController {
public:
    /// Why the controller stays away from the helper: until the figures are wanted again (or the
    /// switch is turned on again), or until the application ends.
    enum class Suppression : std::uint8_t { untilNextUse, forThisRun };

    /// What the controller works with; `defaults` and the executor outlive it.
    struct Parts {
        std::unique_ptr<EnergyHelperRegistration> registration;
        std::unique_ptr<EnergyHelperConnector> connector;
        Defaults& defaults;
        Executor& main;
        std::string appVersion;
        /// Whether this copy may use the helper at all; asked at most once per run.
        std::function<bool()> signedWithDeveloperID;
        /// Whether this machine has energy counters at all. Without them
        /// the controller never reaches the helper and stays `unavailable(unsupportedSystem)`,
        /// the switch on or off, as it does once a helper answered that.
        bool countersExist = true;
    };

    /// None in a measurement run.
    static std::unique_ptr<EnergyCountersController> make(bool isMeasurement, Parts parts);
    /// The application's: the energy helper registered with `helpers` and reached on its socket,
    /// the switch in `defaults`, this copy's version and signature, and whether the machine has
    /// energy counters (`countersExist`). None in a measurement run.
    static std::unique_ptr<EnergyCountersController> forApplication(bool isMeasurement,
                                                                    HelperRegistration& helpers,
                                                                    Defaults& defaults, Executor& main,
                                                                    std::string appVersion,
                                                                    bool countersExist);

    explicit EnergyCountersController(Parts parts);
    virtual ~EnergyCountersController();
    EnergyCountersController(const EnergyCountersController&) = delete;
    EnergyCountersController& operator=(const EnergyCountersController&) = delete;

    /// Installs the model's three actions (each holding this controller weakly) and keeps its
    /// state a copy of this one's.
    virtual void bind(EnergyCountersViewModel& model);
    /// Once at start, after `bind`: a switch that is on with the helper registered by another
    /// version registers it again.
    virtual void reregisterIfVersionChanged();
    /// The application's start: binds the model's energy counters (`bind`), registers the helper
    /// again after a version change, and lets the sensors read the counters.
    void start(DashboardModel& model);
    /// The user's switch.
    void setEnabled(bool enabled);
    /// Whether the figures are needed now; at each demand computation and each sampling batch.
    virtual void setWanted(bool wanted);
    /// Acts on `conditions` (set by the application when any of its six flags changed).
    void update();
    /// Once per sampling batch, after `setWanted`: renews the lease or reconnects when due.
    void tick();
    /// The application's steps (virtual, with `bind`, `reregisterIfVersionChanged` and `setWanted`,
    /// so that a test can record them): each sampling batch (`setWanted` then `tick`), and new sampling
    /// conditions (stored and acted on when any flag changed).
    virtual void afterBatch(bool wanted);
    virtual void setConditions(const SamplingConditions& next);
    /// Reads the helper's registration again, as the interface asks.
    void refreshStatus();

    SamplingConditions conditions{.isSessionActive = true};
    /// Instants of the continuous clock; the main executor's by default.
    std::function<ContinuousInstant()> now;
    /// The wait between unregistering and registering again; a cancelled wait just ends.
    std::function<Task<void>(Duration)> pause;

    const EnergyCountersState& state() const noexcept { return state_; }
    bool isEnabled() const noexcept { return isEnabled_; }
    bool hasSession() const noexcept { return session_ != nullptr; }
    std::int64_t generation() const noexcept { return generation_; }
    std::int64_t reconnects() const noexcept { return reconnects_; }
    std::optional<ContinuousInstant> reconnectAfter() const noexcept { return reconnectAfter_; }
    std::optional<Suppression> suppressed() const noexcept { return suppressed_; }
    std::optional<bool> approved() const noexcept { return approved_; }
    bool isRegistering() const noexcept { return static_cast<bool>(registering_); }
    EnergyHelperRegistration& registration() noexcept { return *registration_; }

    /// What a lost session is waited for, how often the lease is renewed, how many losses in a row
    /// are taken before giving up until the next use.
    static constexpr Duration reconnectDelay = std::chrono::seconds(10);
    static constexpr Duration renewalInterval = std::chrono::seconds(8);
    static constexpr std::int64_t lossesBeforeGivingUp = 4;
    static constexpr Duration registrationPause = std::chrono::seconds(1);

private:
    using Self = std::weak_ptr<EnergyCountersController*>;

    bool developerID();
    bool wantsSession();
    bool versionMatches() const;
    void setState(EnergyCountersState state);
    void suppress(Suppression suppression, EnergyCountersState::Unavailable reason);
    void ensureSession();
    void sendRequest();
    void handleReply(const EnergyHelperSession* session, EnergyHelperSession::Result result);
    void scheduleReconnect();
    void sessionClosed(std::int64_t generation);
    void closeSession();
    void ensureRegistered();
    void refreshApproval();
    /// Without approval: waiting for one, or refused it, as `status` says.
    void waitFor(HelperServiceStatus status);
    void startRegistration();
    void registerHelper();
    static Task<void> registrationTask(Self self, bool wasRegistered);

    std::unique_ptr<EnergyHelperRegistration> registration_;
    std::unique_ptr<EnergyHelperConnector> connector_;
    Defaults& defaults_;
    Executor& main_;
    std::string appVersion_;
    std::function<bool()> signedWithDeveloperID_;
    bool countersExist_ = true;

    EnergyCountersState state_;
    std::function<void(const EnergyCountersState&)> onChange_;
    std::optional<bool> developerID_;
    bool isEnabled_ = false;
    bool wants_ = false;
    std::shared_ptr<EnergyHelperSession> session_;
    std::int64_t generation_ = 0;
    std::optional<ContinuousInstant> lastSent_;
    std::optional<ContinuousInstant> reconnectAfter_;
    std::int64_t reconnects_ = 0;
    std::optional<bool> approved_;
    /// Where the approval stands while `approved_` is false.
    HelperApprovalState approval_ = HelperApprovalState::waiting;
    /// An administrator refused the registration itself in this run (turning the switch on again
    /// clears it).
    bool refusedWhenRegistering_ = false;
    std::optional<Suppression> suppressed_;
    /// The state a suppression shows.
    EnergyCountersState::Unavailable suppressedReason_ = EnergyCountersState::Unavailable::notNow;
    bool reregisteredForProtocol_ = false;
    TaskHandle registering_;
    bool reregisteredLostThisRun_ = false;
    std::shared_ptr<EnergyCountersController*> self_;
};

}  // namespace varnel
