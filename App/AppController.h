#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "App/SamplingSide.h"
// (the sampling side first, see SamplingSide.h)
#include "App/DashboardAdapter.h"
#include "App/LaunchAtLogin.h"
#include "Foundation/DefaultsValue.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

class Executor;
class MachineSampling;

/// The application controller, its first road only: the metrics store, the dashboard model and
/// adapter, the sampling engine on this machine's readers, and the menu bar demand of every
/// visible module; each batch is copied into the view models and then `onBatchApplied` runs (the
/// status items redraw there). Main thread only.
class AppController {
public:
    /// `arguments`: the argument domain (option name without "-" to value); `main`: the executor of
    /// the Qt event loop.
    AppController(DefaultsDictionary arguments, Executor& main);
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    /// Builds the sampling side and starts sampling. Once only.
    void start();
    /// Stops sampling, letting a pass in progress end; the last work of the application.
    void shutdown();
    /// Reconciles the launch-at-login switch with the preferences; the settings window is not
    /// built yet.
    void openSettings();
    /// Closes the active window of the application, if any.
    void closeFrontWindow();

    DashboardModel& model() { return model_; }
    MetricsStore& store() { return store_; }
    /// Run after every batch that reached the view models.
    std::function<void()> onBatchApplied;

private:
    void updateDemand();
    void syncLaunchAtLogin();

    DefaultsDictionary arguments_;
    Executor& main_;
    MetricsStore store_;
    DashboardModel model_;
    DashboardAdapter adapter_;
    XDGAutostartService loginItem_;
    LaunchAtLogin launchAtLogin_;
    std::unique_ptr<MachineSampling> sampling_;
};

}  // namespace varnel
