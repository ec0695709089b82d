#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "App/AppBundle.h"
#include "App/Fans/ApplicationFanControl.h"
#include "App/Launch/LaunchOptions.h"
#include "App/Sampling/DashboardAdapter.h"
#include "App/Sampling/DemandInputs.h"
#include "App/Sampling/PublicAddressController.h"
#include "App/Settings/StoredPreferences.h"
#include "App/StatusItems/MenuBarStack.h"
#include "App/System/LaunchAtLogin.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Foundation/DefaultsDocument.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Observation.h"
#include "Foundation/SamplingConditions.h"
#include "Foundation/SerialQueue.h"
#include "Platform/Desktop/Desktop.h"
#include "UI/Dropdown/ScreenSpace.h"
#include "UI/MenuBar/StatusBarHost.h"
#include "UI/Qt/Dropdown/ModulePopover.h"
#include "UI/Qt/QtClipboard.h"
#include "UI/Values/VNActions.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

class BackgroundIntervalBridge;
class BarRoundAdapter;
class Defaults;
class DiskHistoryController;
class EnergyCountersController;
class Executor;
class HelperRegistration;
class LaunchRequests;
class MachineSampling;
class MenuBarController;
class NotchWatcher;
class OwnCPUUseReader;
class PopoverController;
class PopoverDismissal;
class QtEventMonitoring;
class QtScreens;
class QtStripHost;
class SensorsController;
class SensorsHistorySidePanel;
class SettingsDefaults;
class SettingsWindowController;
class SidePanelController;
class SleepWakeObserver;
class SystemConditionsObserver;
class ApplicationUpdates;
class WeatherController;
class WeatherRoom;
struct PreferencesPane;

/// The single controller of the menu bar application. The constructor builds the whole object
/// graph (store, dashboard model and adapter, status items, dropdown, side panel, settings window,
/// sampling engine on this machine's readers, sensors, disk history, launch at login) with the
/// stored preferences migrated, loaded and overridden by the launch options; `start()` wires them
/// once and starts sampling; each batch is copied into the view models and drawn; the reactions
/// keep the per-module demand, the sampling configuration and the status items in step with the
/// preferences, the open dropdown and the system conditions; `shutdown()` ends it in order.
///
/// Parts that this machine does not have (energy counters, updates, forecast server) are absent
/// and their steps skipped; fan control is there outside measurement runs (and, helperless, for
/// `-openCurveEditor`); the conditions, sleep and wake come from the desktop's
/// system events. Every callback handed
/// to another object holds the controller weakly and does nothing once it is gone. Main thread
/// only.
class AppController {
public:
    /// Parts a test puts in place of the application's own; each absent one is the real part.
    struct Parts {
        /// Fan control, given what it reaches.
        std::function<std::unique_ptr<ApplicationFanControl>(const ApplicationFanControl::Parts&)> fanControl;
        /// The energy counters, made where the application makes its own: outside measurement runs,
        /// with settings.
        std::function<std::unique_ptr<EnergyCountersController>()> energy;
        /// A damaged settings file that the launch could not set aside (see `setAsideDamagedSettings`),
        /// done before any change is saved.
        std::function<std::optional<DefaultsRecovery>(bool patient, bool& deferred)> setAsideDamagedSettings;
        /// Ends the settings store's waits for its lock (the application's: `StandardDefaults::endWaits`),
        /// first thing at the shutdown, however the program quits (the event loop's end, or an update's
        /// install): the writer's wait ends at once, and the quit's last writes try the lock once.
        std::function<void()> endSettingsWaits;
    };

    /// `main` is the executor of the event loop; `desktop`: the desktop's services (on this machine
    /// `machineDesktop`), whose centres outlive the controller. `defaults`:
    /// the standard user defaults, none when there are none; never touched in a measurement run
    /// except for the saved item places under a suffixed bundle identifier (see
    /// `statusItemPositions`). `bundle`: the package's record (none of its keys by default).
    /// `makeUpdates`: the updates in place of this process's (tests); `parts`: other parts in
    /// place of the application's own (tests).
    AppController(LaunchOptions options, Executor& main, Desktop desktop, Defaults* defaults,
                  AppBundle bundle = {},
                  std::function<std::unique_ptr<ApplicationUpdates>()> makeUpdates = {}, Parts parts = {});
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    /// The one-time wiring, the first conditions, layout and demand, then sampling. Once only.
    void start();
    /// Ends in order: disk history written (reason quit), sampling stopped (at most 0.1 s),
    /// observations and watchers dropped. Once; later calls do nothing.
    void shutdown();

    /// One batch after the store ingested it.
    void handle(const sampling::SampleBatch& batch);
    /// Recomputes and distributes all demand.
    void updateDemand();
    DemandInputs demandInputs() const;
    /// The wanted history tiers, then, while history is saved on disk, the saved spans of the
    /// shown charts whose in-memory history does not fill their range.
    void updateHistoryWanted(std::optional<DemandInputs> inputs = std::nullopt);
    SamplingConfiguration samplingConfiguration() const;

    void applyConditions(const SamplingConditions& conditions);
    /// Rebuilds the status items and, after the first batch and unless the user is away, redraws.
    void relayoutMenuBar();
    void systemWillSleep();
    void systemDidWake();

    /// False: `start()` leaves sampling stopped, so that only the batches a caller hands to
    /// `sampling().onSample` arrive (tests on virtual time).
    bool startsSampling = true;

    /// A plain left click on a module's status item.
    void togglePopover(ModuleKind kind, StatusItemID button, std::optional<Rect> zone);
    void popoverDidChange(std::optional<ModuleKind> open);
    /// Looks the public address up while the setting asks for it; made when first wanted.
    void updatePublicAddress(std::optional<ModuleKind> open);
    void preferencesDidChange(const StoredPreferences& snapshot);

    /// Applies the appearance preference (and, for "System", the desktop's) to the application's
    /// palette, the strip and the settings window.
    void appearanceDidChange();
    void openSettings(const PreferencesPane& pane);
    void openSettings();
    /// The side panel when it is the active window, else the active window; nothing without one.
    void closeFrontWindow();
    VNActions actions();

    DashboardModel& model() { return model_; }
    /// Says what was done with a damaged settings file (a line, and the notice of the settings
    /// window); `failure`: why the file could not be moved aside, when it could not.
    void settingsFileRecovered(const DefaultsRecovery& recovery, const std::string& failure);
    MetricsStore& store() { return store_; }
    const LaunchOptions& options() const noexcept { return options_; }
    const AppBundle& bundle() const noexcept { return bundle_; }
    /// Whether this run has an update controller: a package with a usable update feed, not run
    /// by root. This machine's builds carry no feed.
    bool wantsUpdates() const;
    ApplicationUpdates& updates() { return *updates_; }
    const SamplingConditions& conditions() const noexcept { return conditions_; }
    MenuBarController& menuBar() { return *bar_.controller; }
    QtStripHost& host() { return *bar_.host; }
    PopoverController& popovers() { return *popovers_; }
    SidePanelController& sidePanel() { return *sidePanel_; }
    SettingsWindowController& settingsWindow() { return *settingsWindow_; }
    DiskHistoryController& diskHistory() { return *diskHistory_; }
    WeatherController& weather();
    ApplicationFanControl& fanControl() { return *fans_; }
    LaunchRequests& launchRequests() { return *launchRequests_; }
    MachineSampling& sampling() { return *sampling_; }
    const StoredPreferences& lastApplied() const noexcept { return lastApplied_; }
    /// The quit action; by default the event loop's quit.
    std::function<void()> quit;

    /// Where a measurement run keeps saved status item places: the standard defaults only when
    /// the bundle identifier is the application's followed by "." and at least one more
    /// character; none otherwise.
    static Defaults* statusItemPositions(bool isMeasurement, std::string_view bundleIdentifier,
                                         Defaults* defaults);

private:
    void redraw();
    /// The update dot went on or off: redrawn at once while the user is present.
    void updateDotDidChange();
    bool isUserAway() const { return conditions_.isUserAway(); }
    /// Whether settings are read and written: outside measurement runs, with a defaults store.
    bool storesSettings() const { return !options_.isMeasurement() && defaults_ != nullptr; }
    /// The quit action's work: `quit`, else the event loop's quit.
    void quitApplication();
    // The constructor's steps, one subsystem each, in this order.
    void makeLaunchRequests();
    void loadPreferences();
    void makeSampling();
    void makeSensors();
    void makeHelpers(std::function<std::unique_ptr<EnergyCountersController>()> energy);
    void makeFanControl(
        std::function<std::unique_ptr<ApplicationFanControl>(const ApplicationFanControl::Parts&)>
            fanControl);
    void makeDiskHistory();
    void makeWeather();
    void makeApplicationUpdates(std::function<std::unique_ptr<ApplicationUpdates>()> makeUpdates);
    // The wiring `start()` does, one subsystem each.
    void wireDropdowns();
    void wireAppearance();
    void wireStatusItems();
    void wirePopovers();
    void wireSettingsWindow();
    void wireSampling();
    void wireConditions();
    void wirePanelAndNotch();
    void wireSensorsAndFans();
    void wireLoginItem();
    void startObservations();
    template <class Body>
    auto weak(Body body);
    // Where a damaged settings file could not be set aside at launch (another process holds the
    // settings lock): `setAside` (`patient`: whether it may wait for the lock; nullopt and
    // `deferred` set when the lock was not had) is done on the settings writer once the lock is
    // free, before any change is saved, and what it did is said on the main thread then.
    void setAsideDamagedSettings(
        std::function<std::optional<DefaultsRecovery>(bool patient, bool& deferred)> setAside);

    LaunchOptions options_;
    AppBundle bundle_;
    Executor& main_;
    /// The desktop's services, the only ones the application takes from the machine.
    Desktop desktop_;
    /// The thread that waits for the settings file when it cannot be written at once (another
    /// process holds its lock), so that no wait of it holds up the event loop.
    std::unique_ptr<SerialQueue> settingsWriter_;
    /// Every write of the application's settings, over the given store; none without one.
    std::unique_ptr<SettingsDefaults> settings_;
    Defaults* defaults_;
    /// See `Parts::endSettingsWaits`.
    std::function<void()> endSettingsWaits_;
    MetricsStore store_;
    DashboardModel model_;
    // Each module's dropdown, filled at start; the dropdowns copy text to the clipboard.
    QtClipboard clipboard_;
    ModuleViewBuilders dropdowns_;
    std::unique_ptr<QtScreens> screens_;
    std::unique_ptr<QtEventMonitoring> events_;
    std::unique_ptr<PopoverDismissal> dismissal_;
    std::unique_ptr<PopoverController> popovers_;
    std::unique_ptr<SidePanelController> sidePanel_;
    MenuBarStack bar_;
    // Where the weather settings' city index is made and searched.
    SerialQueue locationsQueue_{"Varnel weather locations"};
    // After the status items' stack, whose renderer draws the settings window's item pictures.
    std::unique_ptr<SettingsWindowController> settingsWindow_;
    std::shared_ptr<const BarRoundAdapter> round_;
    StoredPreferences lastApplied_;
    DashboardAdapter adapter_;
    std::unique_ptr<MachineSampling> sampling_;
    std::unique_ptr<SensorsController> sensors_;
    std::unique_ptr<SensorsHistorySidePanel> sensorsPanel_;
    // The helpers' registration with what starts them, and the energy helper's controller (none
    // in a measurement run); after the model, whose energy counters it keeps current.
    std::unique_ptr<HelperRegistration> helpers_;
    std::unique_ptr<EnergyCountersController> energy_;
    std::unique_ptr<ApplicationFanControl> fans_;
    std::unique_ptr<DiskHistoryController> diskHistory_;
    std::unique_ptr<WeatherRoom> weather_;
    std::unique_ptr<ApplicationUpdates> updates_;
    LaunchAtLogin launchAtLogin_;
    std::unique_ptr<NotchWatcher> notch_;
    std::unique_ptr<BackgroundIntervalBridge> backgroundInterval_;
    std::unique_ptr<OwnCPUUseReader> ownCPU_;
    std::unique_ptr<SystemConditionsObserver> conditionsObserver_;
    std::unique_ptr<SleepWakeObserver> sleepWake_;
    std::unique_ptr<PublicAddressController> publicAddress_;
    SamplingConditions conditions_{.isSessionActive = true};
    Observation preferencesObservation_;
    Observation rangesObservation_;
    bool preferencesPending_ = false;
    bool rangesPending_ = false;
    bool shutDown_ = false;
    std::unique_ptr<LaunchRequests> launchRequests_;
    std::shared_ptr<AppController*> self_;
};

}  // namespace varnel
