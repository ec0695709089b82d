#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/AppBundle.h"
#include "Foundation/Defaults.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/Executor.h"
#include "Foundation/ExternalDeadline.h"
#include "Foundation/MemoryDefaults.h"
#include "Foundation/SamplingConditions.h"
#include "Platform/Desktop/UpdateProbes.h"
#include "UI/ViewModels/PreferencesViewModel.h"
#include "UI/ViewModels/UpdatesViewModel.h"
#include "Updates/UpdateBundleInfo.h"
#include "Updates/UpdateController.h"
#include "Updates/UpdateFrameworkDriver.h"
#include "Updates/UpdateValueStore.h"

namespace varnel {

class LoginItemService;
class UpdateWindows;

/// The application's updates: the update controller over the real updater and its windows, made
/// only for a bundle with a usable feed in a run that is not root's, and its steps as the
/// application takes them. Without a controller every step does nothing and the view model keeps
/// its initial values but the running version. The steps are virtual so that a test can stand in for them.
/// Main thread only.
class ApplicationUpdates {
public:
    /// What the application hands over. `main`, `model`, `preferences` and `defaults` (the
    /// standard defaults; none when there are none) outlive the controller.
    struct Environment {
        AppBundle bundle;
        /// The bundle's folder: where the run started, read once before any install.
        std::filesystem::path bundleFolder;
        /// The full record of "Info.json" as the updates read it.
        UpdateBundleInfo info;
        Executor& main;
        Defaults* defaults = nullptr;
        UpdatesViewModel& model;
        PreferencesViewModel& preferences;
        bool isMeasurement = false;
        /// The process's effective user id is 0.
        bool runsAsRoot = false;
        /// The home folder, for the install location.
        std::string home;
        /// The arguments of this run, for the relaunch.
        std::vector<std::string> arguments;
        /// The test build's own authority for the feed's server ("updateCAFile"); none otherwise.
        std::optional<std::filesystem::path> caFile;
        Diagnostics diagnostics;
        /// What the update check asks of the machine (the desktop's, `Desktop`); needed where the
        /// run gets an update controller.
        std::shared_ptr<UpdateProbes> probes;
    };

    /// Whether a run gets an update controller: a bundle whose feed begins with "https://" and
    /// has a key, in a process that is not root's (a bundle that updates itself must not be
    /// replaced with root's rights).
    static bool wanted(const AppBundle& bundle, bool runsAsRoot) {
        return bundle.hasUsableUpdateFeed() && !runsAsRoot;
    }

    explicit ApplicationUpdates(Environment environment);
    /// For this process: the bundle's folder (beside the executable), its full record, root or
    /// not, the home folder, the arguments of the run and, in test builds, the record's
    /// "updateCAFile". Reads nothing when the bundle has no usable feed.
    static std::unique_ptr<ApplicationUpdates> forThisProcess(const AppBundle& bundle, Executor& main,
                                                              Defaults* defaults, UpdatesViewModel& model,
                                                              PreferencesViewModel& preferences,
                                                              bool isMeasurement,
                                                              std::shared_ptr<UpdateProbes> probes);
    virtual ~ApplicationUpdates();
    ApplicationUpdates(const ApplicationUpdates&) = delete;
    ApplicationUpdates& operator=(const ApplicationUpdates&) = delete;

    /// The update controller; none in a run without updates.
    const std::shared_ptr<UpdateController>& controller() const { return controller_; }
    /// Whether this run offers updates: it has an update controller.
    virtual bool offersUpdates() const { return controller_ != nullptr; }

    /// Connects the controller (`onChange` copies the state into the view model and calls
    /// `dotChanged` when the bar dot changed; `onScheduleChange` calls `scheduleChanged`), binds
    /// the view model's actions, starts the controller and copies its first state.
    virtual void start(std::function<void()> dotChanged, std::function<void()> scheduleChanged);
    /// The deadline of the next automatic check; none without one.
    virtual std::optional<ExternalDeadline> externalDeadline() const;
    virtual void runDueWork();
    virtual void setConditions(const SamplingConditions& conditions);
    virtual void systemDidWake();
    virtual void popoverDidOpen();
    /// After an update, registers the login item again or asks the user to, as the controller
    /// decides from `service`'s status.
    virtual void repairLoginItemAfterUpdate(LoginItemService& service);
    /// Records whether launch at login is on, while launches are recorded, when it changed.
    virtual void recordLoginItemState(bool enabled);
    /// Installs a downloaded update, as the last step of the application's shutdown.
    virtual void installAtQuit();

    /// Runs the application's shutdown, then the install and relaunch; set by the application.
    std::function<void(std::function<void()> then)> quitThen;
    /// Sets `quitThen`: the application's `shutdown`, then the install and relaunch, then `quit`.
    void quitThrough(std::function<void()> shutdown, std::function<void()> quit);

private:
    Environment environment_;
    std::unique_ptr<UpdateWindows> windows_;
    std::unique_ptr<UpdaterUserDriver> windowsDriver_;
    MemoryDefaults memoryDefaults_;
    std::unique_ptr<DefaultsUpdateValueStore> store_;
    std::shared_ptr<UpdateController> controller_;
};

}  // namespace varnel
