/*
 * Builds and wires the application's controller. The constructor creates each subsystem in a fixed
 * order: launch requests, preferences, sampling, sensors, helpers, fan control, disk history,
 * weather and updates. start then connects their callbacks, starts them, and ends by observing
 * sleep and wake. Callbacks handed to subsystems go through weak, which holds a weak pointer to a
 * slot holding this controller; the destructor clears that slot, so late callbacks do nothing. The
 * preferences model is the shared state: observations fold its changes into one
 * preferencesDidChange per event-loop turn, which saves them, compares them with lastApplied_ and
 * passes on only what changed.
 */
#include "App/AppController.h"

#include <unistd.h>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "App/DiskHistory/DiskHistoryBridge.h"
#include "App/DiskHistory/DiskHistoryController.h"
#include "App/Energy/EnergyCountersController.h"
#include "App/Fans/ApplicationFanControl.h"
#include "App/Launch/LaunchRequests.h"
#include "App/Launch/LaunchUptime.h"
#include "App/LinuxMachine.h"
#include "App/Sampling/BackgroundIntervalBridge.h"
#include "App/Sampling/MachineSampling.h"
#include "App/Sampling/OwnCPUUseReader.h"
#include "App/Sensors/SensorsController.h"
#include "App/Sensors/SensorsHistorySidePanel.h"
#include "App/Settings/SettingsDefaults.h"
#include "App/Settings/SettingsRecovery.h"
#include "App/StatusItems/MenuBarController.h"
#include "App/StatusItems/NotchWatcher.h"
#include "App/StatusItems/StatusItemButton.h"
#include "App/StatusItems/StatusItemMenuPopup.h"
#include "App/StatusItems/StatusItemOrder.h"
#include "App/System/SleepWakeObserver.h"
#include "App/System/SystemConditionsObserver.h"
#include "App/Updates/ApplicationUpdates.h"
#include "App/Weather/WeatherController.h"
#include "App/Weather/WeatherRoom.h"
#include "App/Windows/PopoverController.h"
#include "App/Windows/PopoverDismissal.h"
#include "App/Windows/QtEventMonitoring.h"
#include "App/Windows/SettingsWindowController.h"
#include "App/Windows/SidePanelController.h"
#include "EnergyProtocol/EnergyHelperProtocol.h"
#include "FanHelperProtocol/FanHelperProtocol.h"
#include "Foundation/Executor.h"
#include "Platform/Service/HelperRegistration.h"
#include "Sensors/Access/SensorSeriesID.h"
#include "Sensors/SensorsExtension.h"
#include "UI/MenuBar/BarRoundAdapter.h"
#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/Qt/AppearancePalette.h"
#include "UI/Qt/Dropdown/AppIcon.h"
#include "UI/Qt/Dropdown/ModuleDropdowns.h"
#include "UI/Qt/Dropdown/PopoverRoot.h"
#include "UI/Qt/DropdownContent.h"
#include "UI/Qt/QtClipboard.h"
#include "UI/Qt/QtScreens.h"
#include "UI/Qt/QtStripHost.h"
#include "UI/Qt/Settings/AboutPane.h"
#include "UI/Qt/SettingsWindow.h"
#include "UI/Qt/Updates/UpdateCards.h"
#include "UI/Qt/Weather/WeatherSettingsView.h"
#include "UI/Sensors/SensorRowID.h"
#include "UI/Settings/PreferencesPane.h"
#include "UI/Updates/UpdateTexts.h"

namespace varnel {

namespace {

// A measurement run keeps status item positions in defaults only when its bundle identifier
// extends this one by a dot and more; see statusItemPositions.
constexpr std::string_view applicationIdentifier = "com.ostrand.VarnelZuvuz";
// Keeps the modules' order, one kind per entry, with duplicates included.
std::vector<ModuleKind> kindsOf(const std::vector<ModuleSettings>& modules) {
    std::vector<ModuleKind> kinds;
    for (const ModuleSettings& settings : modules)
        kinds.push_back(settings.kind);
    return kinds;
}

// Where scripts/run wants the strip's picture saved (VARNEL_STRIP_SNAPSHOT); none by default.
std::string stripSnapshotFile() {
    const char* file = std::getenv("VARNEL_STRIP_SNAPSHOT");
    // An unset variable gives an empty path.
    return file != nullptr ? file : "";
}

// The host of the update server the update views name: none for a bundle without a usable feed, which
// gets no update controller and contacts no server.
std::optional<std::string> updateDomain(const AppBundle& bundle) {
    return bundle.hasUsableUpdateFeed() ? UpdateTexts::updateDomain(bundle.updateFeed) : std::nullopt;
}

// What the About page reads from the bundle record. The updates fill `updates` where the build has a
// feed; without one the page offers no check and the privacy sheet no updates row.
AboutPaneInputs aboutPaneInputs(const AppBundle& bundle, Clipboard& clipboard, Executor& main,
                                bool offersUpdates) {
    AboutPaneInputs inputs;
    inputs.info = appInfo(bundle.shortVersion, bundle.build);
    inputs.credit = bundle.credit;
    inputs.addresses = {bundle.productPage, bundle.spanishPage};
    // bundleFolder stays empty when the executable cannot be resolved, and then no icon path is
    // set either.
    if (const auto record = AppBundle::besideExecutable()) inputs.bundleFolder = record->parent_path();
    if (!inputs.bundleFolder.empty()) inputs.icon = inputs.bundleFolder / "AppIcon.png";
    // A bundle without a usable feed gives an empty domain here; offersUpdates is the value at the
    // moment these inputs are built.
    inputs.updates = {updateDomain(bundle).value_or(""), offersUpdates};
    inputs.clipboard = &clipboard;
    inputs.executor = &main;
    return inputs;
}

// The settings window's pages: the standard ones, and the weather form with its locations sections.
SettingsPageBuilders settingsPages(MenuBarRenderer& renderer, Executor& main, Executor& background,
                                   const AppBundle& bundle, Clipboard& clipboard,
                                   std::function<bool()> offersUpdates) {
    SettingsPageBuilders pages = SettingsPageBuilders::standard(updateDomain(bundle));
    pages.weatherForm = weatherSettingsForm(renderer, main, background);
    // The About page is made each time the page is built, so offersUpdates is asked then and not
    // once at startup. The lambda holds references to bundle, clipboard and main, which must
    // outlive the settings window.
    pages.pages[SettingsPage::about] = [&bundle, &clipboard, &main, offersUpdates](
                                           const PreferencesPane&, const SettingsPageContext& context) {
        return new AboutPane(aboutPaneInputs(bundle, clipboard, main, offersUpdates()), context);
    };
    return pages;
}

// Each dropdown's content over the controller's own, non-const model: the dropdown changes
// selections and settings on it.
PopoverContentMaker popoverContent(DashboardModel& model, const ModuleViewBuilders& dropdowns) {
    // model and dropdowns are captured by reference, so every content this maker builds works on
    // the live model and must not outlive either.
    return [&model, &dropdowns](const PopoverContentRequest& r) -> std::unique_ptr<DropdownContent> {
        return std::make_unique<PopoverRoot>(r.kind, model, r.actions, r.maxHeight, r.switcher,
                                             r.showsSwitcherRow, r.onSwitch, dropdowns);
    };
}

// The folder the sensors are read under: "/" by default; VARNEL_SENSORS_ROOT names a captured tree
// instead (a machine's /sys copied for a developer or the end-to-end tests).
std::string sensorsRoot() {
    const char* root = std::getenv("VARNEL_SENSORS_ROOT");
    // An empty value counts as unset: VARNEL_SENSORS_ROOT= still gives "/".
    return root != nullptr && *root != '\0' ? root : "/";
}

}  // namespace

// A callback that runs `body` with the controller while it lives, and otherwise does nothing and
// answers the result type's empty value.
template <class Body>
auto AppController::weak(Body body) {
    // The callback locks a weak pointer to the slot in self_. The lock fails once the controller's
    // shared slot is gone, and the pointer inside is null from the destructor on, so both are
    // checked before body runs.
    return [self = std::weak_ptr<AppController*>(self_), body = std::move(body)](auto&&... arguments) {
        using Result = decltype(body(std::declval<AppController&>(), arguments...));
        if (const auto held = self.lock(); held && *held) return body(**held, arguments...);
        // A non-void body answers its default when the controller is gone, e.g. false for the
        // window predicates or none for a zone lookup.
        if constexpr (!std::is_void_v<Result>) return Result{};
    };
}

void AppController::settingsFileRecovered(const DefaultsRecovery& recovery, const std::string& failure) {
    // The recovery is reported through the model to standard error. An empty copy path means the
    // damaged file was not moved aside, and the write failure, when there is one, says why.
    reportSettingsRecovery(recovery, model_, Diagnostics::standardError());
    if (recovery.copy.empty() && !failure.empty())
        Diagnostics::standardError().warning("the damaged settings file stays in place: " + failure);
}

void AppController::setAsideDamagedSettings(
    std::function<std::optional<DefaultsRecovery>(bool patient, bool& deferred)> setAside) {
    // Without defaults there is no settings store and nothing to set aside.
    if (!settings_) return;
    settings_->doFirst(
        [setAside = std::move(setAside), settings = settings_.get(), &main = main_,
         report = weak([](AppController& app, const DefaultsRecovery& recovery, const std::string& failure) {
             app.settingsFileRecovered(recovery, failure);
         })](bool patient) {
            bool deferred = false;
            const std::optional<DefaultsRecovery> done = setAside(patient, deferred);
            // setAside can defer when it is not patient; answering false tells doFirst this step
            // is not done, and nothing is reported yet.
            if (deferred) return false;
            // The report goes through main.post and weak, so it reaches the controller on the main
            // executor and only while it lives. The failure text is taken now, at the time of the
            // step, and only when no copy was made.
            if (done)
                main.post([report, recovery = *done,
                           failure = done->copy.empty() ? settings->lastWriteFailure() : std::string()] {
                    report(recovery, failure);
                });
            return true;
        });
}

Defaults* AppController::statusItemPositions(bool isMeasurement, std::string_view identifier,
                                             Defaults* defaults) {
    // Ordinary runs always keep positions in defaults. A measurement run keeps them only when its
    // identifier is longer than the application's identifier plus a dot and starts with that
    // prefix. The bare application identifier, an empty one or any other gets nullptr.
    if (!isMeasurement) return defaults;
    const std::string prefix = std::string(applicationIdentifier) + ".";
    if (identifier.size() > prefix.size() && identifier.starts_with(prefix)) return defaults;
    return nullptr;
}

// Member initializers run in declaration order, and several use earlier ones: settings_ needs
// settingsWriter_, events_ needs screens_, dismissal_ needs events_, and the settings window needs
// bar_'s renderer. The pages callback captures this, so wantsUpdates is asked only when the About
// page is made, after updates_ exists.
AppController::AppController(LaunchOptions options, Executor& main, Desktop desktop, Defaults* defaults,
                             AppBundle bundle,
                             std::function<std::unique_ptr<ApplicationUpdates>()> makeUpdates, Parts parts)
    : options_(std::move(options)),
      bundle_(std::move(bundle)),
      main_(main),
      desktop_(std::move(desktop)),
      settingsWriter_(defaults != nullptr ? std::make_unique<SerialQueue>("Varnel settings") : nullptr),
      settings_(defaults != nullptr
                    ? std::make_unique<SettingsDefaults>(*defaults, Diagnostics(), settingsWriter_.get())
                    : nullptr),
      defaults_(settings_.get()),
      screens_(std::make_unique<QtScreens>()),
      events_(std::make_unique<QtEventMonitoring>(*screens_)),
      dismissal_(std::make_unique<PopoverDismissal>(
          *events_, desktop_.centers.workspace, desktop_.centers.distributed,
          static_cast<int>(QCoreApplication::applicationPid()), &main)),
      popovers_(std::make_unique<PopoverController>(
          *dismissal_, *screens_, [&main] { return main.now(); }, popoverContent(model_, dropdowns_))),
      sidePanel_(std::make_unique<SidePanelController>(*screens_, main)),
      bar_(main, desktop_.centers.process,
           statusItemPositions(options_.isMeasurement(), bundle_.identifier.value_or(""), defaults_),
           options_.logClicks, "Varnel", Diagnostics::standardError(), stripSnapshotFile()),
      settingsWindow_(std::make_unique<SettingsWindowController>(
          *bar_.renderer, settingsPages(*bar_.renderer, main, locationsQueue_, bundle_, clipboard_,
                                        [this] { return wantsUpdates(); }))),
      round_(std::make_shared<BarRoundAdapter>(model_)),
      adapter_(model_, processDesktopIDs()),
      launchAtLogin_(*desktop_.loginItem),
      self_(std::make_shared<AppController*>(this)) {
    // Before anything writes a setting: a write would set the damaged file aside unsaid.
    if (parts.setAsideDamagedSettings) setAsideDamagedSettings(std::move(parts.setAsideDamagedSettings));
    endSettingsWaits_ = std::move(parts.endSettingsWaits);
    installMenuPopup(*bar_.controller, *bar_.host);
    makeLaunchRequests();
    loadPreferences();
    // Later steps use earlier results: makeSensors reads sampling_'s sensors, makeFanControl needs
    // sensors_, sampling_ and helpers_ (null where settings are not stored), and makeWeather takes
    // diskHistory_.
    makeSampling();
    makeSensors();
    makeHelpers(std::move(parts.energy));
    makeFanControl(std::move(parts.fanControl));
    makeDiskHistory();
    makeWeather();
    makeApplicationUpdates(std::move(makeUpdates));
}

// Clearing the slot after shutdown makes every weak callback still held by a subsystem a no-op
// from here on.
AppController::~AppController() {
    shutdown();
    *self_ = nullptr;
}

// Must follow the constructor, which made every subsystem these steps dereference; the order of
// the steps below is part of the contract.
void AppController::start() {
    wireDropdowns();
    wireAppearance();
    wireStatusItems();
    wirePopovers();
    wireSettingsWindow();
    wireSampling();
    launchRequests_->start();
    // Energy counters, then disk history, then weather, whose observations it records.
    if (energy_) energy_->start(model_);
    diskHistory_->connect(model_.diskHistory);
    weather().apply(model_.preferences.weather());
    // The first callback follows the update dot; the second tells sampling that its external
    // deadlines may have moved, as weather's event does.
    updates_->start(weak([](AppController& app) { app.updateDotDidChange(); }), weak([](AppController& app) {
                        if (!app.shutDown_) app.sampling_->externalScheduleChanged();
                    }));
    wireConditions();
    backgroundInterval_->start();
    wirePanelAndNotch();
    // Layout comes after wirePanelAndNotch, because relayoutMenuBar reads the notch watcher made
    // there.
    relayoutMenuBar();
    wireSensorsAndFans();
    updateDemand();
    if (startsSampling) sampling_->start();
    wireLoginItem();
    // A range given as an option is selected before startObservations, so the ranges observation's
    // first reading already includes it.
    if (options_.popoverRange) model_.selectRange(*options_.popoverRange);
    startObservations();
    // Last: sleep writes the disk history, wake restarts sampling.
    sleepWake_ = std::make_unique<SleepWakeObserver>(
        desktop_.centers.workspace, weak([](AppController& app) { app.systemDidWake(); }),
        weak([](AppController& app) { app.systemWillSleep(); }), main_);
}

// Construction, one subsystem a step.

void AppController::makeLaunchRequests() {
    launchRequests_ = std::make_unique<LaunchRequests>(
        LaunchRequests::Parts{options_, main_, model_, *bar_.controller, *bar_.host, *popovers_, *sidePanel_,
                              *settingsWindow_},
        weak([](AppController& app, ModuleKind kind, StatusItemID item, std::optional<Rect> zone) {
            app.togglePopover(kind, item, zone);
        }));
}

void AppController::loadPreferences() {
    // Outside measurement runs the stored preferences, migrated first; then the options on top,
    // which are not saved until the user changes something.
    if (storesSettings()) migrateAndLoadPreferences(*defaults_, model_.preferences);
    applyPreferenceOverrides(options_, model_.preferences);
    // The snapshot is taken after the overrides, so the first preferencesDidChange sees option
    // values as already applied and does not save them.
    lastApplied_ = StoredPreferences::snapshot(model_.preferences);
}

void AppController::makeSampling() {
    const bool measurement = options_.isMeasurement();
    // The background-history interval lives in its own key (none in a measurement run, where the
    // option gives it); a change rebuilds the sampling configuration.
    backgroundInterval_ = std::make_unique<BackgroundIntervalBridge>(
        model_.preferences, measurement ? nullptr : defaults_, options_.backgroundInterval,
        weak([](AppController& app, double) {
            // The interval argument is not used; the whole configuration is rebuilt. sampling_ is
            // checked because this bridge exists before sampling_ is made below.
            if (!app.shutDown_ && app.sampling_) app.sampling_->setConfiguration(app.samplingConfiguration());
        }),
        main_);
    // The process's uptime since launch, when launchUptime can tell it, else
    // OwnCPUUsage::uptime(); the second argument is false in measurement runs.
    ownCPU_ = std::make_unique<OwnCPUUseReader>(launchUptime().value_or(OwnCPUUsage::uptime()), !measurement);
    sampling_ =
        std::make_unique<MachineSampling>(store_, main_, samplingConfiguration(), &machineSamplingReaders);
}

void AppController::makeSensors() {
    sensors_ = std::make_unique<SensorsController>(
        SensorsSettings::from(model_.preferences), model_, *sampling_->sensors(), main_,
        SensorsExtension::factory([] { return machineSensorsBackends(sensorsRoot()); }));
    // The CPU and GPU sources' notices name what stands between this run and the energy counters.
    sensors_->energyCounters = [this, exist = energyCountersExist(sensorsRoot())] {
        return energyCounterAccess(exist, geteuid() == 0, model_.energyCounters.state());
    };
}

void AppController::makeHelpers(std::function<std::unique_ptr<EnergyCountersController>()> energy) {
    // Only where settings are stored: the helpers' registration, and the energy helper's controller.
    if (!storesSettings()) return;
    helpers_ = desktop_.helperRegistration(main_);
    // The approval texts name the road, the service and, where root approves on the supervisor's
    // command line, that command as it runs here.
    const HelperApprovalRoad road =
        helpers_->approvesOnCommandLine() ? HelperApprovalRoad::supervisor : HelperApprovalRoad::systemd;
    const auto approval = [&](std::string service) {
        std::vector<std::string> command = helpers_->approveCommand(service);
        return HelperApproval{road, std::move(service), std::move(command)};
    };
    model_.energyCounters.approval = approval(std::string(EnergyHelperProtocol::serviceName));
    model_.fanControl.approval = approval(std::string(FanHelperProtocol::serviceName));
    model_.fanControl.loginManagerRuns = desktop_.loginManagerRuns;
    // A factory given in the parts replaces the default controller. energy_ stays null where
    // settings are not stored, which is why start checks it.
    energy_ = energy ? energy()
                     : EnergyCountersController::forApplication(options_.isMeasurement(), *helpers_,
                                                                *defaults_, main_, bundle_.shortVersion,
                                                                energyCountersExist(sensorsRoot()));
}

void AppController::makeFanControl(
    std::function<std::unique_ptr<ApplicationFanControl>(const ApplicationFanControl::Parts&)> fanControl) {
    const ApplicationFanControl::Parts fanParts{main_, model_, store_, *sensors_, *sidePanel_, *sampling_};
    // A supplied factory wins; otherwise make receives helpers_.get(), which is null where
    // makeHelpers returned early.
    fans_ = fanControl ? fanControl(fanParts)
                       : std::make_unique<ApplicationFanControl>(
                             fanParts, ApplicationFanControl::make(
                                           options_, main_, defaults_, helpers_.get(), bundle_.shortVersion,
                                           [] { return fanHardwareOf(sensorsRoot()); }));
}

void AppController::makeDiskHistory() {
    // Measurement runs pass no defaults, so the disk history is neither read from nor written to
    // stored settings there.
    diskHistory_ = std::make_unique<DiskHistoryController>(
        store_, options_, options_.isMeasurement() ? nullptr : defaults_, main_);
    diskHistory_->setSensors(model_.sensors, weak([](AppController& app) {
                                 // Once the controller is gone the weak wrapper answers false, as
                                 // it does when sensors are missing or off.
                                 return app.sensors_ && app.sensors_->settings().isEnabled;
                             }));
}

void AppController::makeWeather() {
    // Both weather events stop acting once shutDown_ is set; scheduleChanged moves sampling's
    // external deadlines, and dataChanged redraws the bar.
    weather_ = std::make_unique<WeatherRoom>(
        WeatherRoom::Parts{main_, model_, *popovers_, *sidePanel_, *diskHistory_},
        WeatherRoom::Run{options_.isMeasurement(), options_.usesWeatherSample(), bundle_.identifier,
                         desktop_.networkCost, desktop_.networkChanges},
        WeatherRoom::Events{.scheduleChanged = weak([](AppController& app) {
                                if (!app.shutDown_) app.sampling_->externalScheduleChanged();
                            }),
                            .dataChanged = weak([](AppController& app) {
                                if (!app.shutDown_) app.redraw();
                            })});
}

void AppController::makeApplicationUpdates(std::function<std::unique_ptr<ApplicationUpdates>()> makeUpdates) {
    // A factory given by the caller takes precedence over the one built for this process.
    updates_ = makeUpdates ? makeUpdates()
                           : ApplicationUpdates::forThisProcess(bundle_, main_, defaults_, model_.updates,
                                                                model_.preferences, options_.isMeasurement(),
                                                                desktop_.updateProbes);
    // The updates get two callbacks: one that shuts the controller down and one that quits through
    // quitApplication.
    updates_->quitThrough(weak([](AppController& app) { app.shutdown(); }),
                          weak([](AppController& app) { app.quitApplication(); }));
}

// Start, one subsystem a step.

void AppController::wireDropdowns() {
    // The module dropdowns, with this machine's clipboard and the event loop.
    installModuleDropdowns(dropdowns_, clipboard_, main_);
    // The update cards around every dropdown's cards, in a build with updates.
    if (const std::optional<std::string> domain = updateDomain(bundle_)) {
        // The dropdown builders and the popover container's standard cards get the same builders;
        // a bundle without a usable feed skips both.
        dropdowns_.updateCards = updateCardBuilders(*domain);
        PopoverContainer::setStandardUpdateCards(dropdowns_.updateCards);
    }
    // The process lists' icons, from this session's desktop entries.
    AppIcon::setSource(desktop_.appIcons);
}

void AppController::wireAppearance() {
    // "System" follows the desktop's preference, live; the strip and the settings window change at
    // once, dropdowns and panels at their next opening.
    desktop_.appearance->onChange = weak([](AppController& app) { app.appearanceDidChange(); });
    // Applied once now, so the current desktop preference is in place before any change arrives.
    appearanceDidChange();
}

void AppController::wireStatusItems() {
    bar_.controller->onClick = weak([](AppController& app, ModuleKind kind, StatusItemID item,
                                       std::optional<Rect> zone) { app.togglePopover(kind, item, zone); });
    bar_.controller->onUserReorder = weak([](AppController& app, const std::vector<ModuleKind>& order) {
        PreferencesViewModel& preferences = app.model_.preferences;
        // applyOrder rearranges the stored modules by the dragged order; setModules runs only on a
        // real change, so a drop in place sets off no preferences pass.
        std::vector<ModuleSettings> modules = StatusItemOrder::applyOrder(order, preferences.modules());
        if (modules != preferences.modules()) preferences.setModules(std::move(modules));
    });
    // actions() makes a fresh set each call, and every member that needs the controller goes
    // through weak.
    bar_.controller->actions = actions();
    // The item menu offers updates only when the application does (this machine's builds do not).
    bar_.controller->updates = wantsUpdates() ? &model_.updates : nullptr;
}

void AppController::wirePopovers() {
    popovers_->isStatusItemWindow = weak([](AppController& app, const void* window) {
        return app.bar_.controller->isStatusItemWindow(window);
    });
    popovers_->isStatusItemPoint =
        weak([](AppController& app, Point point) { return app.bar_.controller->isStatusItemPoint(point); });
    if (options_.logClicks) dismissal_->clickLog = Diagnostics::standardError();
    popovers_->isCompanionWindow = weak([](AppController& app, const void* window) {
        const QWidget* panel = app.sidePanel_->window();
        // The side panel counts as the companion only while it is the window asked about and
        // visible.
        return panel != nullptr && panel == window && panel->isVisible();
    });
    popovers_->closeCompanionOnEscape = weak([](AppController& app) {
        // Answers false when there is no panel window, and true after closing it.
        if (app.sidePanel_->window() == nullptr) return false;
        app.sidePanel_->close();
        return true;
    });
    popovers_->onChange =
        weak([](AppController& app, std::optional<ModuleKind> open) { app.popoverDidChange(open); });
    // Needs no weak wrapper because it captures nothing from the controller.
    popovers_->releaseCaches = [] { releasePopoverCaches(); };
}

void AppController::wireSettingsWindow() {
    // Settings window: the on-screen report while it is open.
    bar_.controller->barReport().show =
        weak([](AppController& app, const auto& report) { app.model_.showBarOnScreen(report); });
    settingsWindow_->onClose = weak([](AppController& app) {
        // Closing the window turns the on-screen report off, then updateDemand runs again with it
        // off.
        app.bar_.controller->barReport().isOn = false;
        app.updateDemand();
    });
}

void AppController::wireSampling() {
    // Sampling: each batch, then the next step of a launch request while it stands.
    sampling_->onSample = weak([](AppController& app, const sampling::SampleBatch& batch) {
        app.handle(batch);
        // handle may lead to shutdown, and then the launch requests are left alone.
        if (app.shutDown_) return;
        app.launchRequests_->afterBatch();
    });
    sampling_->externalSchedule = weak([](AppController& app) {
        // Weather, fans and updates may each name a deadline or none; earliest picks the soonest
        // among those present.
        const std::optional<ExternalDeadline> wishes[] = {
            app.weather().nextDeadline(), app.fans_->nextDeadline(), app.updates_->externalDeadline()};
        return ExternalDeadline::earliest(wishes);
    });
    sampling_->onExternalDeadline = weak([](AppController& app) {
        // All three are asked on every deadline, whichever of them set it.
        app.weather().runDueWork();
        app.updates_->runDueWork();
        app.fans_->runDueWork();
    });
}

void AppController::wireConditions() {
    // Conditions: forced by an option, else the observer's over the system's events (which
    // answer "present" where a bus or service is missing).
    if (options_.forcedConditions) {
        // A forced set replaces the observer entirely: none is made, and the conditions never
        // change during the run.
        applyConditions(*options_.forcedConditions);
    } else {
        conditionsObserver_ = std::make_unique<SystemConditionsObserver>(
            desktop_.centers, desktop_.events->readers(),
            weak([](AppController& app, const SamplingConditions& conditions) {
                app.applyConditions(conditions);
            }),
            main_);
        // The observer's current conditions are applied at once, without waiting for its first
        // event.
        applyConditions(conditionsObserver_->conditions());
    }
}

void AppController::wirePanelAndNotch() {
    // The Menu Bar page says why the items are in the strip where a panel shows them too small.
    model_.setPanelRemedy(bar_.host->trayRemedy());
    // The callback keeps the remedy and the kept-from-panel flag in step on every later refusal or
    // its end.
    model_.setItemsKeptFromPanel(bar_.host->trayRefusal().has_value());
    bar_.host->onTrayRefusal = weak([](AppController& app, const std::optional<std::string>& refusal) {
        app.model_.setPanelRemedy(app.bar_.host->trayRemedy());
        app.model_.setItemsKeptFromPanel(refusal.has_value());
    });
    // The module pages show the picture a panel that fits items into squares is given.
    model_.setPanelSquare(bar_.host->traySquare());
    bar_.host->onTraySquare = weak([](AppController& app, const std::optional<PanelSquare>& square) {
        app.model_.setPanelSquare(square);
    });
    // And the figures the items drew, steadied as shown, which those pictures show.
    bar_.controller->group().onDrawn = weak(
        [](AppController& app) { app.model_.setPanelFigures(app.bar_.controller->group().shownFigures()); });

    // Notch.
    notch_ = std::make_unique<NotchWatcher>(*bar_.host, desktop_.centers.process, options_.assumeNotch);
    // notch_ is first made here, so any earlier layout saw no notch; each later change relayouts
    // and recomputes demand.
    model_.setScreensMayHaveNotch(notch_->hasNotch());
    notch_->onChange = weak([](AppController& app, bool notched) {
        app.model_.setScreensMayHaveNotch(notched);
        app.relayoutMenuBar();
        app.updateDemand();
    });
}

void AppController::wireSensorsAndFans() {
    // Sensors, and their history panel beside the open sensors dropdown.
    if (storesSettings()) sensors_->keepHiddenRows(*defaults_);
    sensorsPanel_ = SensorsHistorySidePanel::besideDropdown(*sidePanel_, *screens_, model_, *popovers_);
    sensors_->setSidePanel(sensorsPanel_.get());
    sensors_->apply(sensors_->settings());
    sensors_->startObserving();
    // The first callback opens the curve editor through the launch requests; the second recomputes
    // demand.
    fans_->start(options_.isMeasurement(),
                 weak([](AppController& app) { app.launchRequests_->openCurveEditor(); }),
                 weak([](AppController& app) { app.updateDemand(); }));
}

void AppController::wireLoginItem() {
    // Login item: the switch follows the system's state, outside measurement runs only.
    if (!options_.isMeasurement()) {
        const bool on = launchAtLogin_.isEnabled();
        // The system's login-item state wins over the stored preference at start.
        if (model_.preferences.launchAtLogin() != on) model_.preferences.setLaunchAtLogin(on);
        // Setting lastApplied_ as well keeps preferencesDidChange from taking the system's state
        // for a user change and calling setEnabled.
        lastApplied_.launchAtLogin = on;
        updates_->repairLoginItemAfterUpdate(*desktop_.loginItem);
        // The state is read again, because repairLoginItemAfterUpdate may have changed it.
        updates_->recordLoginItemState(launchAtLogin_.isEnabled());
        lastApplied_.launchAtLogin = model_.preferences.launchAtLogin();
    }
}

void AppController::startObservations() {
    // Each observation takes the current value now, then delivers at most once per turn of the
    // event loop, however many properties changed in that turn.
    preferencesObservation_ = Observation::rearming(
        [this] { (void)StoredPreferences::snapshot(model_.preferences); },
        [this] {
            // preferencesPending_ folds several changes in one turn into one posted call, e.g.
            // three toggles before the loop runs give one preferencesDidChange with the final
            // snapshot.
            if (preferencesPending_) return;
            preferencesPending_ = true;
            main_.post(weak([](AppController& app) {
                app.preferencesPending_ = false;
                if (!app.shutDown_)
                    app.preferencesDidChange(StoredPreferences::snapshot(app.model_.preferences));
            }));
        });
    // Run once by hand for the starting values; with lastApplied_ from loadPreferences and
    // wireLoginItem, this usually finds nothing new.
    preferencesDidChange(StoredPreferences::snapshot(model_.preferences));
    updatePublicAddress(popovers_->openKind());
    // Watches each module's selected range and the sensors history panel's range and row; any
    // change calls updateHistoryWanted once per turn.
    rangesObservation_ = Observation::rearming(
        [this] {
            (void)model_.cpu.selectedRange();
            (void)model_.memory.selectedRange();
            (void)model_.network.selectedRange();
            (void)model_.disks.selectedRange();
            (void)model_.battery.selectedRange();
            (void)model_.sensors.historyPanelRange();
            (void)model_.sensors.historyPanelRowID();
        },
        [this] {
            if (rangesPending_) return;
            rangesPending_ = true;
            main_.post(weak([](AppController& app) {
                app.rangesPending_ = false;
                if (!app.shutDown_) app.updateHistoryWanted();
            }));
        });
}

// Layout.

void AppController::relayoutMenuBar() {
    if (shutDown_) return;
    std::vector<ModuleSettings> visible;
    // Headless runs lay out with no visible modules.
    if (!options_.headless) visible = model_.visibleModules();
    const bool notched = notch_ != nullptr && notch_->hasNotch();
    const BarLayoutResult wanted = barLayout(model_.preferences, kindsOf(visible), notched);
    const bool changed =
        bar_.controller->apply(MenuBarController::Layout{wanted.items, visible, wanted.combinedAll});
    // A changed layout closes any open popover, whose anchor item may have moved or gone.
    if (changed && popovers_->openKind()) popovers_->close();
    // Redraw waits until the store has a sample, unless a weather item is shown.
    if (!store_.lastUpdate() && !bar_.controller->shownModules().contains(ModuleKind::weather)) return;
    redraw();
}

// Reactions.

void AppController::togglePopover(ModuleKind kind, StatusItemID item, std::optional<Rect> zone) {
    // The switcher lists the modules this item's dropdown can switch between; showsSwitcherRow
    // decides from the visible kinds and the notch whether its row shows.
    std::optional<std::vector<ModuleKind>> switcher = bar_.controller->dropdownModules(kind);
    std::vector<ModuleKind> visible;
    if (!options_.headless) visible = kindsOf(model_.visibleModules());
    const bool notched = notch_ != nullptr && notch_->hasNotch();
    const bool switcherRow = model_.preferences.showsSwitcherRow(visible, notched);
    // Each toggle wraps the clicked item in a fresh button, shared with the popover controller.
    auto button = std::make_shared<StatusItemButton>(*bar_.host, item, &bar_.host->window());
    PopoverController::ZoneFunction zones =
        weak([](AppController& app, ModuleKind module) -> std::optional<Rect> {
            const std::optional<MenuBarController::ItemFrame> frame = app.bar_.controller->itemFrame(module);
            return frame ? std::optional<Rect>(frame->zone) : std::nullopt;
        });
    popovers_->toggle(kind, std::move(button), zone, std::move(switcher), switcherRow, std::move(zones),
                      model_, actions());
}

void AppController::popoverDidChange(std::optional<ModuleKind> open) {
    if (shutDown_) return;
    bar_.controller->setActive(open);
    // The side panel closes on every change, whether a popover opened, switched or closed.
    sidePanel_->close();
    diskHistory_->dropdownChanged();
    fans_->popoverDidOpen(open == ModuleKind::sensors);
    updateDemand();
    updatePublicAddress(open);
    // Updates hear only of openings, not of closings.
    if (open) updates_->popoverDidOpen();
}

void AppController::updatePublicAddress(std::optional<ModuleKind> open) {
    if (shutDown_) return;
    const bool enabled = model_.preferences.lookUpPublicAddress();
    // The controller is made lazily, the first time the preference is on; once made it is kept,
    // and later told when the preference goes off.
    if (!publicAddress_) {
        if (!enabled) return;
        publicAddress_ = std::make_unique<PublicAddressController>(
            model_.network, main_, realPublicAddressResolve(), [] { return ContinuousClock::now(); },
            PublicAddressController::sleepOnExecutor, rtnetlinkPathMonitors(main_));
    }
    // It is told whether looking up is on and whether the network dropdown is the open one.
    publicAddress_->update(enabled, open == ModuleKind::network);
}

void AppController::preferencesDidChange(const StoredPreferences& next) {
    if (shutDown_) return;
    // An equal snapshot does nothing, so the pass at start and changes that revert within a turn
    // cost nothing.
    if (next == lastApplied_) return;
    // next becomes the applied state before any step below runs, so a change these steps make to
    // the model is compared with it on the next turn.
    const StoredPreferences old = std::exchange(lastApplied_, next);
    // A save that fails is kept by the settings defaults and made with the next write.
    if (storesSettings()) (void)next.save(*defaults_);
    // Only module, bar mode or notch module changes relayout the bar.
    if (next.modules != old.modules || next.barMode != old.barMode || next.notchModules != old.notchModules) {
        relayoutMenuBar();
        updateDemand();
    }
    const SensorsSettings sensors = SensorsSettings::from(model_.preferences);
    // Sensors settings come from the live model, not the snapshot, and are applied only when they
    // differ from the controller's.
    if (sensors != sensors_->settings()) {
        sensors_->apply(sensors);
        redraw();
    }
    fans_->setTemperatureUnit(model_.sensors.unit());
    // The sampling configuration is rebuilt on every applied change, unlike the steps around it.
    sampling_->setConfiguration(samplingConfiguration());
    if (next.appearance != old.appearance) appearanceDidChange();
    if (next.launchAtLogin != old.launchAtLogin && !options_.isMeasurement()) {
        launchAtLogin_.setEnabled(next.launchAtLogin);
        const bool state = launchAtLogin_.isEnabled();
        updates_->recordLoginItemState(state);
        // When the system keeps a different state, the preference is set back to it, e.g. a
        // refused switch-on sets it false again, which starts another pass.
        if (model_.preferences.launchAtLogin() != state) model_.preferences.setLaunchAtLogin(state);
    }
    if (next.barPrecision != old.barPrecision || next.networkUnit != old.networkUnit) redraw();
    if (next.lookUpPublicAddress != old.lookUpPublicAddress) updatePublicAddress(popovers_->openKind());
    // The model's weather settings are compared with the controller's, not with the snapshot's.
    if (model_.preferences.weather() != weather().settings()) {
        weather().apply(model_.preferences.weather());
        updateDemand();
    }
}

void AppController::appearanceDidChange() {
    if (shutDown_) return;
    // prefersDark counts as false when the desktop has no appearance source.
    followDesktop(desktop_.appearance && desktop_.appearance->prefersDark());
    const AppearancePreference appearance = model_.preferences.appearance();
    bar_.host->setDark(showsDark(appearance));
    // The strip follows the panel's own look only under the system preference.
    bar_.host->setFollowsPanel(appearance == AppearancePreference::system);
    if (SettingsWindow* window = settingsWindow_->window()) window->applyAppearancePreference(appearance);
}

void AppController::openSettings(const PreferencesPane& pane) {
    // The dropdown that asked (its footer, a "Turn On…") closes first.
    popovers_->close();
    settingsWindow_->open(model_, pane, actions());
    if (SettingsWindow* window = settingsWindow_->window())
        window->applyAppearancePreference(model_.preferences.appearance());
    // The on-screen report stays on until the window's onClose turns it off.
    bar_.controller->barReport().isOn = true;
    updateDemand();
}

void AppController::openSettings() { openSettings(PreferencesPane::general()); }

void AppController::closeFrontWindow() {
    QWidget* window = QApplication::activeWindow();
    if (window == nullptr) return;
    // The side panel is closed through its controller; any other active window is closed as a
    // widget.
    if (sidePanel_->window() != nullptr && window == sidePanel_->window()) {
        sidePanel_->close();
        return;
    }
    window->close();
}

WeatherController& AppController::weather() { return weather_->controller(); }

void AppController::quitApplication() {
    // A quit callback set on the controller replaces Qt's quit.
    if (quit)
        quit();
    else
        QCoreApplication::quit();
}

VNActions AppController::actions() {
    VNActions actions;
    actions.openPreferences = weak([](AppController& app, std::optional<ModuleKind> kind) {
        app.openSettings(kind ? PreferencesPane::module(*kind) : PreferencesPane::general());
    });
    // The process monitor is captured by copy, not through weak, so these two keep working even
    // after the controller is gone.
    actions.openActivityMonitor = [monitor = desktop_.processMonitor] { (void)monitor->open(); };
    actions.hasActivityMonitor = [monitor = desktop_.processMonitor] { return monitor->isAvailable(); };
    actions.refreshPublicAddress = weak([](AppController& app) {
        if (app.publicAddress_) app.publicAddress_->refresh();
    });
    // Answers the reading type's default when the controller is gone.
    actions.readOwnCPUUse = weak([](AppController& app) { return app.ownCPU_->read(); });
    actions.readPanelSettings = weak([](AppController& app) { app.bar_.host->readPanelSettings(); });
    actions.quit = weak([](AppController& app) { app.quitApplication(); });
    return actions;
}

}  // namespace varnel
