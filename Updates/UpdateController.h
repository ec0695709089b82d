#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Clock.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/Executor.h"
#include "Foundation/ExternalDeadline.h"
#include "Foundation/LoginItemStatus.h"
#include "Foundation/SamplingConditions.h"
#include "Foundation/Task.h"
#include "Foundation/TaskHandle.h"
#include "Platform/Desktop/UpdateProbes.h"
#include "Updates/InstallLocation.h"
#include "Updates/LoginItemAfterUpdate.h"
#include "Updates/UpdateSchedule.h"
#include "Updates/UpdateState.h"
#include "Updates/UpdateStateStore.h"
#include "Updates/UpdaterDriver.h"
#include "Updates/UpdaterEvents.h"

namespace varnel {

/// The clocks of the update controller: the wall clock its schedule works in, and the continuous
/// clock of the deadline it hands the sampling loop. The system's by default; tests move both.
struct UpdateClocks {
    std::function<Date()> now = [] { return std::chrono::system_clock::now(); };
    std::function<ContinuousInstant()> continuousNow = [] { return ContinuousClock::now(); };
};

/// The application's one owner of update checking. It plans the next automatic check (which the
/// sampling loop wakes for as an external deadline: the controller keeps no timer), runs it
/// through the updater's driver after asking the battery and network probes, reacts to what the
/// updater reports (`UpdaterEvents`), handles the user's actions, records the launches, and
/// publishes all the interface sees as one `UpdateState`. Main executor only.
class UpdateController final : public UpdaterEvents {
public:
    /// What the controller is made of. `defaults` and `main` outlive it.
    struct Parts {
        std::unique_ptr<UpdaterDriver> driver;
        std::shared_ptr<UpdateProbes> probes;
        UpdateValueStore& defaults;
        UpdateStateKeys keys;
        Executor& main;
        /// The bundle's "shortVersion" and "build" ("" when absent).
        std::string currentVersion;
        std::string currentBuild;
        InstallLocation location = InstallLocation::elsewhere;
        /// A measurement run: no settings loaded or saved, no launches recorded, no automatic checks.
        bool isMeasurement = false;
        UpdateClocks clocks;
        /// Default-level lines are written at `info`, debug-level ones at `debug`.
        Diagnostics diagnostics;
    };

    /// Builds the state from the stored settings (a measurement run's: not asked, daily, downloads
    /// on) and registers as the driver's event receiver; touches no updater.
    explicit UpdateController(Parts parts);
    ~UpdateController() override;
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    /// Called with the new state whenever the published state changes.
    std::function<void(const UpdateState&)> onChange;
    /// Called whenever the next automatic check date changes.
    std::function<void()> onScheduleChange;
    /// Called at the end of every update cycle, with its error.
    std::function<void(const ErrorInfo*)> onCheckFinished;

    const UpdateState& state() const { return state_; }
    UpdaterDriver& driver() const { return *driver_; }

    /// Once: records the launch (outside measurement runs, from an Applications folder), decides
    /// the consent question, reads the last check and plans. Answers the version recorded at the
    /// previous counted launch; none on a second call.
    std::optional<std::string> start();
    /// Whether launches are recorded: not a measurement run, and from an Applications folder.
    bool recordsLaunches() const;
    /// What to do about the login item after an update, given its status now.
    LoginItemAfterUpdate loginItemAfterUpdate(LoginItemStatus status) const;

    /// New conditions: a change of any flag clears a postponement and plans again.
    void setConditions(const SamplingConditions& conditions);
    /// The machine woke: no check within the settle delay; a postponement stays.
    void systemDidWake();
    /// The deadline of the next automatic check on the continuous clock, with a tolerance of
    /// 3600 s; the identical instant while the plan is unchanged. None when nothing is planned.
    std::optional<ExternalDeadline> externalDeadline();
    /// The external deadline fell due: when a check is due, asks the battery, then (in a task on
    /// the main executor) the network, and begins a background check when it is still due.
    void runDueWork();
    /// A dropdown opened: the bar dot goes off, and a waiting update is announced again once its
    /// postponement is over.
    void popoverDidOpen();

    /// The consent question's answer: accepted or declined, frequency and downloads unchanged.
    void answerConsent(bool accepted);
    /// New settings; a decline while not asked stays not asked.
    void apply(const UpdateSettings& settings);
    /// The user's "check for updates".
    void checkNow();
    /// Shows an announced update through a user-initiated check.
    void showUpdate();
    /// Installs the waiting update at once and relaunches; nothing without one.
    void installAndRelaunch();
    /// Hides a waiting (not critical) update's notice for a while; it is still installed at quit.
    void remindLater();

    // UpdaterEvents
    InstallLocation location() const override { return location_; }
    UpdateConsent consent() const override { return state_.settings.consent; }
    bool hasUpdateInProgress() const override { return foundThisCycle_ || found_ || pending_; }
    void setFoundThisCycle() override { foundThisCycle_ = true; }
    void updateFound(const UpdateInfo& update) override;
    void attentionReceived() override;
    void updateReady(const UpdateInfo& update, std::function<void()> install) override;
    void updateSessionWillFinish() override;
    void updateCycleDidFinish(const ErrorInfo* error) override;
    void recordProblem(const UpdateOutcome& outcome, const ErrorInfo* error) override;
    UpdateErrorText explainError(const ErrorInfo& error) override;

private:
    void publish(UpdateState state);
    UpdateSchedule::Inputs scheduleInputs() const;
    std::optional<Date> plannedCheck() const;
    void reschedule();
    void commit(const UpdateSettings& settings);
    void refreshManualCheck();
    bool ensureUpdater();
    void beginBackgroundCheck();
    void scheduleUpdaterRelease();
    void applyDownloadWish(const UpdateSettings& settings);
    void networkAnswered(UpdateProbes::NetworkCost cost);
    /// The due work's wait for the network: touches the controller only while its handle is not
    /// cancelled (the controller cancels it when it goes).
    static Task<void> awaitNetwork(UpdateController* controller, std::shared_ptr<UpdateProbes> probes);

    std::unique_ptr<UpdaterDriver> driver_;
    std::shared_ptr<UpdateProbes> probes_;
    UpdateStateStore store_;
    Executor& main_;
    UpdateClocks clocks_;
    InstallLocation location_;
    Diagnostics log_;
    bool isMeasurement_;
    std::string currentBuild_;
    std::optional<std::string> previousBuild_;
    UpdateState state_;
    bool started_ = false;
    bool driverFailed_ = false;
    bool releaseScheduled_ = false;
    SamplingConditions conditions_{.isSessionActive = true};
    Date settledSince_;
    std::optional<Date> postponedUntil_;
    bool isChecking_ = false;
    bool recordedErrorThisCycle_ = false;
    std::optional<UpdateInfo> pending_;
    std::function<void()> install_;
    std::optional<UpdateInfo> found_;
    bool foundThisCycle_ = false;
    std::optional<Date> lastScheduledDeadline_;
    std::optional<std::pair<Date, ContinuousInstant>> lastDeadline_;
    std::optional<Date> lastCheck_;
    /// The due work's wait for the network, cancelled when the controller goes.
    TaskHandle dueWork_;
    /// Lets queued work find out whether the controller still exists.
    std::shared_ptr<UpdateController*> self_;
};

}  // namespace varnel
