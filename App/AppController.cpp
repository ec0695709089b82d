#include "App/AppController.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "App/BackgroundIntervalBridge.h"
#include "App/Diagnostics.h"
#include "App/DiskHistoryBridge.h"
#include "App/DiskHistoryController.h"
#include "App/LaunchUptime.h"
#include "App/LinuxSystemEvents.h"
#include "App/MachineSampling.h"
#include "App/MenuBarController.h"
#include "App/NotchWatcher.h"
#include "App/OwnCPUUseReader.h"
#include "App/PopoverController.h"
#include "App/PopoverDismissal.h"
#include "App/ProcessMonitorLauncher.h"
#include "App/QtEventMonitoring.h"
#include "App/Sensors/SensorsController.h"
#include "App/Sensors/SensorsHistorySidePanel.h"
#include "App/SettingsWindowController.h"
#include "App/SidePanelController.h"
#include "App/SleepWakeObserver.h"
#include "App/StatusItemButton.h"
#include "App/StatusItemMenuPopup.h"
#include "App/StatusItemOrder.h"
#include "App/SystemConditionsObserver.h"
#include "Foundation/Executor.h"
#include "Platform/Linux/LinuxSensorsBackends.h"
#include "Sensors/SensorSeriesID.h"
#include "Sensors/SensorsExtension.h"
#include "UI/MenuBar/DashboardBarModel.h"
#include "UI/MenuBar/StatusItemGroup.h"
#include "UI/Qt/AppearancePalette.h"
#include "UI/Qt/Dropdown/ModuleDropdowns.h"
#include "UI/Qt/Dropdown/PopoverRoot.h"
#include "UI/Qt/QtClipboard.h"
#include "UI/Qt/QtScreens.h"
#include "UI/Qt/QtStripHost.h"
#include "UI/Qt/SettingsWindow.h"
#include "UI/Sensors/SensorRowID.h"
#include "UI/Settings/PreferencesPane.h"

namespace varnel {

namespace {

constexpr std::string_view applicationIdentifier = "com.ostrand.VarnelZuvuz";
// The side panel id, and anchor, of the fan curve editor.
constexpr std::string_view curveEditorID = "fans.curveEditor";

std::vector<ModuleKind> kindsOf(const std::vector<ModuleSettings>& modules) {
    std::vector<ModuleKind> kinds;
    for (const ModuleSettings& settings : modules)
        kinds.push_back(settings.kind);
    return kinds;
}

// Where scripts/run wants the strip's picture saved (VARNEL_STRIP_SNAPSHOT); none by default.
std::string stripSnapshotFile() {
    const char* file = std::getenv("VARNEL_STRIP_SNAPSHOT");
    return file != nullptr ? file : "";
}

// Whether the in-memory ring of `history` for `range` is full; the live range never reads saved
// spans, so it counts as full.
template <class Value>
bool isFull(const TieredHistory<Value>& history, HistoryRange range) {
    switch (range) {
        case HistoryRange::hour:
            return history.hour().count() >= history.hour().capacity();
        case HistoryRange::day:
            return history.day().count() >= history.day().capacity();
        case HistoryRange::live:
            break;
    }
    return true;
}

// Whether the store's ring of the module `kind` for `range` is full; modules without a ring count
// as full.
bool isModuleRingFull(const MetricsStore& store, ModuleKind kind, HistoryRange range) {
    switch (kind) {
        case ModuleKind::cpu:
            return isFull(store.cpuHistory(), range);
        case ModuleKind::memory:
            return isFull(store.memoryHistory(), range);
        case ModuleKind::network:
            return isFull(store.networkHistory(), range);
        case ModuleKind::disks:
            return isFull(store.diskHistory(), range);
        case ModuleKind::battery:
            return isFull(store.batteryHistory(), range);
        default:
            return true;
    }
}

}  // namespace

template <class Body>
std::function<void()> AppController::weak(Body body) {
    return [self = std::weak_ptr<AppController*>(self_), body = std::move(body)] {
        if (const auto held = self.lock()) body(**held);
    };
}

Defaults* AppController::statusItemPositions(bool isMeasurement, std::string_view identifier,
                                             Defaults* defaults) {
    if (!isMeasurement) return defaults;
    const std::string prefix = std::string(applicationIdentifier) + ".";
    if (identifier.size() > prefix.size() && identifier.starts_with(prefix)) return defaults;
    return nullptr;
}

AppController::AppController(LaunchOptions options, Executor& main, SystemCenters centers, Defaults* defaults,
                             AppBundle bundle)
    : options_(std::move(options)),
      bundle_(std::move(bundle)),
      main_(main),
      centers_(centers),
      defaults_(defaults),
      screens_(std::make_unique<QtScreens>()),
      events_(std::make_unique<QtEventMonitoring>(*screens_)),
      dismissal_(std::make_unique<PopoverDismissal>(*events_, centers.workspace, centers.distributed,
                                                    static_cast<int>(QCoreApplication::applicationPid()),
                                                    &main)),
      popovers_(std::make_unique<PopoverController>(
          *dismissal_, *screens_, [&main] { return main.now(); },
          // The content reaches the model through the controller's own, non-const one: the dropdown
          // changes selections and settings on it.
          [&model = model_](const PopoverContentRequest& r) -> std::unique_ptr<DropdownContent> {
              return std::make_unique<PopoverRoot>(r.kind, model, r.actions, r.maxHeight, r.switcher,
                                                   r.showsSwitcherRow, r.onSwitch);
          })),
      settingsWindow_(std::make_unique<SettingsWindowController>()),
      sidePanel_(std::make_unique<SidePanelController>(*screens_, main)),
      bar_(
          main, centers_.process,
          statusItemPositions(options_.isMeasurement(), bundle_.identifier.value_or(""), defaults),
          options_.logClicks, "Varnel", [](std::string_view line) { writeDiagnostic(line); },
          stripSnapshotFile()),
      round_(std::make_shared<DashboardBarModel>(model_)),
      adapter_(model_),
      loginItem_(XDGAutostartService::standardFolder(), &XDGAutostartService::currentExecutable),
      launchAtLogin_(loginItem_),
      self_(std::make_shared<AppController*>(this)) {
    diagnostic = [](std::string_view line) { writeDiagnostic(line); };
    const bool measurement = options_.isMeasurement();
    installMenuPopup(*bar_.controller, *bar_.host);

    // Outside measurement runs the stored preferences, migrated first; then the options on top,
    // which are not saved until the user changes something.
    if (!measurement && defaults_ != nullptr) migrateAndLoadPreferences(*defaults_, model_.preferences);
    applyPreferenceOverrides(options_, model_.preferences);
    lastApplied_ = StoredPreferences::snapshot(model_.preferences);
    // The background-history interval lives in its own key (none in a measurement run, where the
    // option gives it); a change rebuilds the sampling configuration.
    backgroundInterval_ = std::make_unique<BackgroundIntervalBridge>(
        model_.preferences, measurement ? nullptr : defaults_, options_.backgroundInterval,
        [self = std::weak_ptr(self_)](double) {
            const auto held = self.lock();
            if (!held || !*held || (*held)->shutDown_ || !(*held)->sampling_) return;
            (*held)->sampling_->setConfiguration((*held)->samplingConfiguration());
        },
        main_);
    ownCPU_ = std::make_unique<OwnCPUUseReader>(launchUptime().value_or(OwnCPUUsage::uptime()), !measurement);

    sampling_ = std::make_unique<MachineSampling>(store_, main_, samplingConfiguration());
    sensors_ = std::make_unique<SensorsController>(
        SensorsSettings::from(model_.preferences), model_, *sampling_->sensors(), main_,
        SensorsExtension::factory([] { return linuxSensorsBackends("/", PSVRCalibrationStore::none()); }));
    diskHistory_ =
        std::make_unique<DiskHistoryController>(store_, options_, measurement ? nullptr : defaults_, main_);
}

AppController::~AppController() {
    shutdown();
    *self_ = nullptr;
}

void AppController::start() {
    // The module dropdowns that need this machine's clipboard and the event loop. The shared builders
    // outlive any controller, so the clipboard they hold is the process's own.
    static QtClipboard clipboard;
    installModuleDropdowns(ModuleViewBuilders::shared(), clipboard, main_);

    // Status items.
    bar_.controller->onClick = [self = std::weak_ptr(self_)](ModuleKind kind, StatusItemID item,
                                                             std::optional<Rect> zone) {
        if (const auto held = self.lock(); held && *held) (*held)->togglePopover(kind, item, zone);
    };
    bar_.controller->onUserReorder = [self = std::weak_ptr(self_)](const std::vector<ModuleKind>& order) {
        const auto held = self.lock();
        if (!held || !*held) return;
        PreferencesViewModel& preferences = (*held)->model_.preferences;
        std::vector<ModuleSettings> modules = StatusItemOrder::applyOrder(order, preferences.modules());
        if (modules != preferences.modules()) preferences.setModules(std::move(modules));
    };
    bar_.controller->actions = actions();
    bar_.controller->updates = &model_.updates;

    // Dropdown.
    popovers_->isStatusItemWindow = [self = std::weak_ptr(self_)](const void* window) {
        const auto held = self.lock();
        return held && *held && (*held)->bar_.controller->isStatusItemWindow(window);
    };
    popovers_->isStatusItemPoint = [self = std::weak_ptr(self_)](Point point) {
        const auto held = self.lock();
        return held && *held && (*held)->bar_.controller->isStatusItemPoint(point);
    };
    if (options_.logClicks) dismissal_->logEvent = [](const std::string& line) { writeDiagnostic(line); };
    popovers_->isCompanionWindow = [self = std::weak_ptr(self_)](const void* window) {
        const auto held = self.lock();
        if (!held || !*held) return false;
        const QWidget* panel = (*held)->sidePanel_->window();
        return panel != nullptr && panel == window && panel->isVisible();
    };
    popovers_->closeCompanionOnEscape = [self = std::weak_ptr(self_)] {
        const auto held = self.lock();
        if (!held || !*held) return false;
        SidePanelController& panel = *(*held)->sidePanel_;
        if (panel.window() == nullptr) return false;
        panel.close();
        return true;
    };
    popovers_->onChange = [self = std::weak_ptr(self_)](std::optional<ModuleKind> open) {
        if (const auto held = self.lock(); held && *held) (*held)->popoverDidChange(open);
    };

    // Settings window: the on-screen report while it is open.
    bar_.controller->barReport().show = [self = std::weak_ptr(self_)](const auto& report) {
        if (const auto held = self.lock(); held && *held) (*held)->model_.showBarOnScreen(report);
    };
    settingsWindow_->onClose = weak([](AppController& app) {
        app.bar_.controller->barReport().isOn = false;
        app.updateDemand();
    });

    // Sampling: each batch, then the next step of a launch request while it stands.
    sampling_->onSample = [self = std::weak_ptr(self_)](const SampleBatch& batch) {
        const auto held = self.lock();
        if (!held || !*held) return;
        AppController& app = **held;
        app.handle(batch);
        if (app.launchRequest_ && !app.shutDown_) app.followLaunchRequest(*app.launchRequest_);
    };
    if (options_.openPopover) installLaunchRequest(*options_.openPopover);
    sampling_->externalSchedule = [] { return std::optional<ExternalDeadline>(); };

    // Disk history: the sensor series' units and the columns every new day file gets; the bridge
    // connects the controller to the model's settings, actions and chart reads.
    diskHistory_->expireOncePerDay();
    diskHistory_->setSensorUnit([](std::string_view key) { return SensorSeriesID::historyUnit(key); });
    diskHistory_->setExpectedColumns([self = std::weak_ptr(self_)] {
        const auto held = self.lock();
        return held && *held ? (*held)->expectedHistoryColumns() : std::vector<DiskHistoryFormat::Column>{};
    });
    diskHistoryBridge_ = DiskHistoryBridge::make(model_.diskHistory, *diskHistory_, main_);
    diskHistoryBridge_->start();

    // Conditions: forced by an option, else the observer's over the system's events (which
    // answer "present" where a bus or service is missing).
    systemEvents_ = std::make_unique<LinuxSystemEvents>(centers_, QDBusConnection::systemBus(),
                                                        QDBusConnection::sessionBus());
    if (options_.forcedConditions) {
        applyConditions(*options_.forcedConditions);
    } else {
        conditionsObserver_ = std::make_unique<SystemConditionsObserver>(
            centers_, systemEvents_->readers(),
            [self = std::weak_ptr(self_)](const SamplingConditions& conditions) {
                if (const auto held = self.lock(); held && *held) (*held)->applyConditions(conditions);
            },
            main_);
        applyConditions(conditionsObserver_->conditions());
    }
    backgroundInterval_->start();

    // Notch.
    notch_ = std::make_unique<NotchWatcher>(*bar_.host, centers_.process, options_.assumeNotch);
    notch_->onChange = [self = std::weak_ptr(self_)](bool) {
        const auto held = self.lock();
        if (!held || !*held) return;
        (*held)->relayoutMenuBar();
        (*held)->updateDemand();
    };

    relayoutMenuBar();

    // Sensors.
    if (!options_.isMeasurement() && defaults_ != nullptr) {
        const std::set<std::string> hidden = loadHiddenSensorRows(*defaults_);
        sensors_->setHiddenRowIDs(SensorsController::Hidden(hidden.begin(), hidden.end()));
    }
    sensors_->onHiddenChange = [self = std::weak_ptr(self_)](const SensorsController::Hidden& hidden) {
        const auto held = self.lock();
        if (!held || !*held) return;
        AppController& app = **held;
        if (app.options_.isMeasurement() || app.defaults_ == nullptr) return;
        saveHiddenSensorRows(std::set<std::string>(hidden.begin(), hidden.end()), *app.defaults_);
    };
    // The sensor history panel beside the open sensors dropdown, through the side panel controller.
    sensorsPanel_ = std::make_unique<SensorsHistorySidePanel>(*sidePanel_, *screens_, model_.sensors);
    sensorsPanel_->popoverAnchor = [self = std::weak_ptr(self_)]() -> QWidget* {
        const auto held = self.lock();
        if (!held || !*held) return nullptr;
        const PopoverController& popovers = *(*held)->popovers_;
        if (popovers.openKind() != ModuleKind::sensors) return nullptr;
        return popovers.popover();
    };
    sensorsPanel_->popoverAnchors = [self = std::weak_ptr(self_)]() -> std::shared_ptr<SidePanelAnchors> {
        const auto held = self.lock();
        if (!held || !*held) return nullptr;
        return (*held)->popovers_->sidePanelAnchors();
    };
    sensorsPanel_->appearance = [self = std::weak_ptr(self_)]() -> std::optional<AppearancePreference> {
        const auto held = self.lock();
        if (!held || !*held) return std::nullopt;
        return (*held)->model_.preferences.appearance();
    };
    sensors_->setSidePanel(sensorsPanel_.get());
    sensors_->apply(sensors_->settings());
    sensors_->startObserving();

    updateDemand();
    if (startsSampling) sampling_->start();

    // Login item: the switch follows the system's state, outside measurement runs only.
    if (!options_.isMeasurement()) {
        const bool on = launchAtLogin_.isEnabled();
        if (model_.preferences.launchAtLogin() != on) model_.preferences.setLaunchAtLogin(on);
        lastApplied_.launchAtLogin = on;
    }

    if (options_.popoverRange) {
        model_.cpu.setSelectedRange(*options_.popoverRange);
        model_.memory.setSelectedRange(*options_.popoverRange);
        model_.network.setSelectedRange(*options_.popoverRange);
        model_.disks.setSelectedRange(*options_.popoverRange);
        model_.battery.setSelectedRange(*options_.popoverRange);
        model_.sensors.setHistoryPanelRange(*options_.popoverRange);
    }
    startObservations();

    // Last: sleep writes the disk history, wake restarts sampling.
    sleepWake_ = std::make_unique<SleepWakeObserver>(
        centers_.workspace, weak([](AppController& app) { app.systemDidWake(); }),
        weak([](AppController& app) { app.systemWillSleep(); }), main_);
}

void AppController::startObservations() {
    // Each observation takes the current value now, then delivers at most once per turn of the
    // event loop, however many properties changed in that turn.
    preferencesObservation_ = Observation::rearming(
        [this] { (void)StoredPreferences::snapshot(model_.preferences); },
        [this] {
            if (preferencesPending_) return;
            preferencesPending_ = true;
            main_.post(weak([](AppController& app) {
                app.preferencesPending_ = false;
                if (!app.shutDown_)
                    app.preferencesDidChange(StoredPreferences::snapshot(app.model_.preferences));
            }));
        });
    preferencesDidChange(StoredPreferences::snapshot(model_.preferences));
    updatePublicAddress(popovers_->openKind());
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

// Per batch.

void AppController::handle(const SampleBatch& batch) {
    if (shutDown_) return;
    if (batch.readsOnlyLiveParts()) {
        sensors_->handle(batch, store_);
        return;
    }
    ownCPU_->sample();
    const std::optional<bool> batteryBefore = model_.battery.isPresent();
    adapter_.apply(store_, batch);
    sensors_->handle(batch, store_);
    diskHistory_->expireOncePerDay();
    if (DiskHistory* history = diskHistory_->history()) {
        history->collect(store_);
        history->flushIfDue(conditions_);
    }
    if (sensors_->settings().isEnabled) {
        const double window = batch.expectedInterval * 60;
        if (model_.sensors.liveWindow() != window) model_.sensors.setLiveWindow(window);
    }
    if (model_.battery.isPresent() != batteryBefore) {
        relayoutMenuBar();
        updateDemand();
    }
    if (isUserAway()) return;
    redraw();
}

void AppController::redraw() {
    if (isUserAway()) return;
    bar_.controller->group().updateAll(round_);
    popovers_->refreshAnchor();
}

// Demand.

DemandInputs AppController::demandInputs() const {
    DemandInputs inputs;
    inputs.shownItems = bar_.controller->shownModules();
    inputs.openPopover = popovers_->openKind();
    inputs.frozen = frozenModules(conditions_, inputs.openPopover);
    inputs.batteryPresent = model_.battery.isPresent();
    inputs.gpuUsage = false;  // no fan control on this machine
    if (options_.headless) {
        std::set<ModuleKind> listed;
        if (options_.modules) listed.insert(options_.modules->begin(), options_.modules->end());
        inputs.headless = DemandInputs::Headless{std::move(listed), options_.headlessDemand};
    }
    return inputs;
}

void AppController::updateDemand() {
    if (shutDown_) return;
    const DemandInputs inputs = demandInputs();
    for (const auto& [module, demand] : moduleDemands(inputs, model_.preferences))
        store_.setDemand(demand, module);
    updateHistoryWanted(inputs);
    const VisibilityFlags flags = visibilityFlags(inputs);
    sensors_->setVisibility(flags.sensors);
}

void AppController::updateHistoryWanted(std::optional<DemandInputs> given) {
    DemandInputs inputs = given ? std::move(*given) : demandInputs();
    if (inputs.openPopover) {
        switch (*inputs.openPopover) {
            case ModuleKind::cpu:
                inputs.openPopoverRange = model_.cpu.selectedRange();
                break;
            case ModuleKind::memory:
                inputs.openPopoverRange = model_.memory.selectedRange();
                break;
            case ModuleKind::network:
                inputs.openPopoverRange = model_.network.selectedRange();
                break;
            case ModuleKind::disks:
                inputs.openPopoverRange = model_.disks.selectedRange();
                break;
            case ModuleKind::battery:
                inputs.openPopoverRange = model_.battery.selectedRange();
                break;
            default:
                break;
        }
    }
    const bool settingsOpen = settingsWindow_->window() != nullptr;
    std::set<DashboardAdapter::TierKey> wanted = wantedHistoryTiers(inputs, settingsOpen, model_.preferences);
    if (wanted != adapter_.historyWanted) {
        adapter_.historyWanted = std::move(wanted);
        if (const std::optional<double> interval = adapter_.lastInterval())
            adapter_.publishHistories(store_, *interval);
    }
    if (model_.diskHistory.isEnabled() && diskHistoryBridge_) {
        const std::vector<std::string> ids = savedSeriesToRead(inputs);
        if (!ids.empty()) diskHistoryBridge_->loadSaved(ids, std::chrono::system_clock::now());
    }
}

std::vector<std::string> AppController::savedSeriesToRead(const DemandInputs& inputs) const {
    std::vector<std::string> ids;
    if (!inputs.openPopover) return ids;
    const auto readsSaved = [](HistoryRange range) {
        return range == HistoryRange::hour || range == HistoryRange::day;
    };
    // The open module's chart, while its range's memory does not reach back over the whole range.
    if (inputs.openPopoverRange && readsSaved(*inputs.openPopoverRange) &&
        !isModuleRingFull(store_, *inputs.openPopover, *inputs.openPopoverRange)) {
        for (std::string_view id : DiskHistoryViewModel::seriesIDs(*inputs.openPopover))
            ids.emplace_back(id);
        if (*inputs.openPopover == ModuleKind::cpu) ids.emplace_back(DiskHistoryViewModel::gpuSeriesID);
    }
    // The sensors history side panel's row, under the same rule; the day files name it in lower case.
    const std::optional<std::string>& row = model_.sensors.historyPanelRowID();
    const HistoryRange panelRange = model_.sensors.historyPanelRange();
    if (row && readsSaved(panelRange)) {
        // The store keeps the row's history under its own name; the saved spans are asked for, and
        // come back, under the folded name the panel joins them by.
        const std::string key = "sensors." + *row;
        if (const std::optional<HistorySeriesID> id = HistorySeriesID::fromRawValue(key)) {
            const auto& extensions = store_.extensionHistories();
            const auto held = extensions.find(key);
            if (held == extensions.end() || !isFull(held->second, panelRange))
                ids.emplace_back(id->rawValue());
        }
    }
    return ids;
}

SamplingConfiguration AppController::samplingConfiguration() const {
    return varnel::samplingConfiguration(model_.preferences, options_,
                                         backgroundInterval_
                                             ? backgroundInterval_->applied()
                                             : model_.preferences.backgroundHistoryInterval());
}

std::vector<DiskHistoryFormat::Column> AppController::expectedHistoryColumns() const {
    std::vector<DiskHistoryFormat::Column> columns;
    if (!sensors_ || !sensors_->settings().isEnabled) return columns;
    const auto add = [&columns](std::string_view key) {
        if (const std::optional<HistorySeriesID> id = HistorySeriesID::sensors(key))
            columns.push_back({*id, SensorSeriesID::historyUnit(key)});
    };
    for (SensorGroup group : allSensorGroups)
        add(SensorSeriesID::temperature(group));
    const int fans = std::max(2, static_cast<int>(model_.sensors.fans().size()));
    for (int index = 0; index < fans; ++index)
        add(SensorSeriesID::fan(index));
    for (std::string_view key :
         {SensorSeriesID::systemPower, SensorSeriesID::adapterPower, SensorSeriesID::batteryPower,
          SensorSeriesID::cpuPower, SensorSeriesID::gpuPower, SensorSeriesID::neuralEnginePower,
          SensorSeriesID::memoryPower, SensorSeriesID::displayPower, SensorSeriesID::adapterVoltage,
          SensorSeriesID::busVoltage, SensorSeriesID::adapterCurrent, SensorSeriesID::gpuFrequency})
        add(key);
    const std::vector<SensorFrequencyRow>& clusters = model_.sensors.cpuFrequencies();
    if (clusters.empty()) {
        for (std::string_view type : {"P", "M", "E"})
            add(SensorSeriesID::cpuFrequency(type));
    } else {
        for (const SensorFrequencyRow& row : clusters)
            add(SensorSeriesID::cpuFrequency(row.id));
    }
    return columns;
}

// Conditions, layout, sleep and shutdown.

void AppController::applyConditions(const SamplingConditions& conditions) {
    if (shutDown_) return;
    const bool wasAway = conditions_.isUserAway();
    if (DiskHistory* history = diskHistory_->history();
        history != nullptr && !wasAway && conditions.isUserAway()) {
        history->collect(store_);
        history->flush(DiskHistory::Reason::away);
    }
    conditions_ = conditions;
    ownCPU_->setUserAway(conditions.isUserAway());
    sampling_->setConditions(conditions);
    if (sensors_->conditions != conditions) {
        sensors_->conditions = conditions;
        sensors_->refresh();
    }
    updateDemand();
}

void AppController::relayoutMenuBar() {
    if (shutDown_) return;
    std::vector<ModuleSettings> visible;
    if (!options_.headless) visible = model_.visibleModules();
    const bool notched = notch_ != nullptr && notch_->hasNotch();
    const BarLayoutResult wanted = barLayout(model_.preferences, kindsOf(visible), notched);
    const bool changed =
        bar_.controller->apply(MenuBarController::Layout{wanted.items, visible, wanted.combinedAll});
    if (changed && popovers_->openKind()) popovers_->close();
    if (!store_.lastUpdate() && !bar_.controller->shownModules().contains(ModuleKind::weather)) return;
    redraw();
}

void AppController::systemWillSleep() {
    if (shutDown_) return;
    if (DiskHistory* history = diskHistory_->history()) {
        history->collect(store_);
        history->flush(DiskHistory::Reason::sleep);
        // The machine suspends once this returns (the sleep delay is let go): the write first.
        (void)diskHistory_->waitForWrites(std::chrono::seconds(2));
    }
}

void AppController::systemDidWake() {
    if (!shutDown_) sampling_->systemDidWake();
}

void AppController::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    if (sleepWake_) sleepWake_->stop();
    if (conditionsObserver_) conditionsObserver_->stop();
    backgroundInterval_->cancel();
    if (DiskHistory* history = diskHistory_->history()) {
        history->collect(store_);
        history->flush(DiskHistory::Reason::quit);
        // The write runs on the read worker, which lives on after the event loop: the process
        // must not end in the middle of it.
        (void)diskHistory_->waitForWrites(std::chrono::seconds(2));
    }
    // After the last write: no read or size task outlives the controller's store.
    if (diskHistoryBridge_) diskHistoryBridge_->stop();
    sampling_->stopForExit();
    // The sensors controller reaches the engine, which is gone now; it lets go of its side panel
    // first.
    sensors_->setSidePanel(nullptr);
    sensors_.reset();
    sensorsPanel_.reset();
    publicAddress_.reset();
    notch_.reset();
    preferencesObservation_.cancel();
    rangesObservation_.cancel();
    // Releases the sleep inhibitor and the bus connections' slots.
    systemEvents_.reset();
}

// Reactions.

void AppController::togglePopover(ModuleKind kind, StatusItemID item, std::optional<Rect> zone) {
    std::optional<std::vector<ModuleKind>> switcher = bar_.controller->dropdownModules(kind);
    std::vector<ModuleKind> visible;
    if (!options_.headless) visible = kindsOf(model_.visibleModules());
    const bool notched = notch_ != nullptr && notch_->hasNotch();
    const bool switcherRow = model_.preferences.showsSwitcherRow(visible, notched);
    auto button = std::make_shared<StatusItemButton>(*bar_.host, item, &bar_.host->window());
    PopoverController::ZoneFunction zones =
        [self = std::weak_ptr(self_)](ModuleKind module) -> std::optional<Rect> {
        const auto held = self.lock();
        if (!held || !*held) return std::nullopt;
        const std::optional<MenuBarController::ItemFrame> frame = (*held)->bar_.controller->itemFrame(module);
        if (!frame) return std::nullopt;
        return frame->zone;
    };
    popovers_->toggle(kind, std::move(button), zone, std::move(switcher), switcherRow, std::move(zones),
                      model_, actions());
}

void AppController::popoverDidChange(std::optional<ModuleKind> open) {
    if (shutDown_) return;
    bar_.controller->setActive(open);
    if (open) adapter_.clearProcessLists();
    sidePanel_->close();
    model_.diskHistory.closeCharts();
    if (diskHistoryBridge_) diskHistoryBridge_->cancelSavedReads();
    updateDemand();
    updatePublicAddress(open);
}

void AppController::updatePublicAddress(std::optional<ModuleKind> open) {
    if (shutDown_) return;
    const bool enabled = model_.preferences.lookUpPublicAddress();
    if (!publicAddress_) {
        if (!enabled) return;
        publicAddress_ = std::make_unique<PublicAddressController>(
            model_.network, main_, realPublicAddressResolve(), [] { return ContinuousClock::now(); },
            PublicAddressController::sleepOnExecutor, rtnetlinkPathMonitors(main_));
    }
    publicAddress_->update(enabled, open == ModuleKind::network);
}

void AppController::preferencesDidChange(const StoredPreferences& next) {
    if (shutDown_) return;
    if (next == lastApplied_) return;
    const StoredPreferences old = std::exchange(lastApplied_, next);
    if (!options_.isMeasurement() && defaults_ != nullptr) next.save(*defaults_);
    if (next.modules != old.modules || next.barMode != old.barMode || next.notchModules != old.notchModules) {
        relayoutMenuBar();
        updateDemand();
    }
    const SensorsSettings sensors = SensorsSettings::from(model_.preferences);
    if (sensors != sensors_->settings()) {
        sensors_->apply(sensors);
        redraw();
    }
    sampling_->setConfiguration(samplingConfiguration());
    if (next.appearance != old.appearance) {
        if (SettingsWindow* window = settingsWindow_->window()) applyAppearance(*window, next.appearance);
    }
    if (next.launchAtLogin != old.launchAtLogin && !options_.isMeasurement()) {
        launchAtLogin_.setEnabled(next.launchAtLogin);
        const bool state = launchAtLogin_.isEnabled();
        if (model_.preferences.launchAtLogin() != state) model_.preferences.setLaunchAtLogin(state);
    }
    if (next.barPrecision != old.barPrecision || next.networkUnit != old.networkUnit) redraw();
    if (next.lookUpPublicAddress != old.lookUpPublicAddress) updatePublicAddress(popovers_->openKind());
}

void AppController::openSettings(const PreferencesPane& pane) {
    settingsWindow_->open(model_, pane, actions());
    if (SettingsWindow* window = settingsWindow_->window())
        applyAppearance(*window, model_.preferences.appearance());
    bar_.controller->barReport().isOn = true;
    updateDemand();
}

void AppController::openSettings() { openSettings(PreferencesPane::general()); }

void AppController::closeFrontWindow() {
    QWidget* window = QApplication::activeWindow();
    if (window == nullptr) return;
    if (sidePanel_->window() != nullptr && window == sidePanel_->window()) {
        sidePanel_->close();
        return;
    }
    window->close();
}

// Launch requests of measurement runs.

void AppController::installLaunchRequest(ModuleKind kind) {
    popovers_->keepsOpen = true;
    popovers_->onClosedByAppKit = [self = std::weak_ptr(self_)](ModuleKind closed) {
        if (const auto held = self.lock(); held && *held)
            (*held)->diagnostic("-openPopover " + std::string(toString(closed)) +
                                ": AppKit closed the popover");
    };
    launchRequest_ = kind;
}

void AppController::giveUpLaunchRequest(ModuleKind kind, const std::string& reason) {
    diagnostic("-openPopover " + std::string(toString(kind)) + ": " + reason +
               ". THIS RUN DID NOT MEASURE THE POPOVER");
    popovers_->closeIfHidden();
    // Never followed again.
    launchRequest_.reset();
}

void AppController::followLaunchRequest(ModuleKind kind) {
    if (shutDown_) return;
    constexpr std::int64_t maximumOpens = 10;
    constexpr Duration givingUpAfter = std::chrono::seconds(30);
    std::optional<MenuBarController::ItemFrame> item;
    if (!options_.headless) item = bar_.controller->itemFrame(kind);
    const ContinuousInstant now = main_.now();
    const bool isOpen = popovers_->isVisible() && popovers_->openKind() == kind;
    if (isOpen)
        requestedPopoverMissingSince_.reset();
    else if (!requestedPopoverMissingSince_)
        requestedPopoverMissingSince_ = now;
    const Duration missing =
        requestedPopoverMissingSince_ ? now - *requestedPopoverMissingSince_ : Duration(0);
    const std::string name(toString(kind));

    if (!isOpen) {
        if (!item) {
            giveUpLaunchRequest(kind, "the module has no item in the menu bar; nothing opened");
            return;
        }
        if (requestedPopoverOpens_ < maximumOpens && missing < givingUpAfter) {
            popovers_->closeIfHidden();
            const std::optional<Rect> window = bar_.host->screenFrame(item->button);
            if (!window || !(window->width > 0) || !(window->height > 0)) return;
            togglePopover(kind, item->button, item->zone);
            if (popovers_->openKind() != kind) return;
            if (popovers_->isVisible()) {
                ++requestedPopoverOpens_;
                requestedPopoverMissingSince_.reset();
                std::string line = "-openPopover " + name + ": opened";
                if (requestedPopoverOpens_ >= 2)
                    line += " again (" + std::to_string(requestedPopoverOpens_) + ")";
                diagnostic(line + "; " + popovers_->visibilityDescription());
            } else {
                diagnostic("-openPopover " + name + ": not on screen yet, trying again; " +
                           popovers_->visibilityDescription());
            }
            return;
        }
        if (requestedPopoverOpens_ < maximumOpens) {
            const auto whole = std::chrono::duration_cast<std::chrono::seconds>(missing).count();
            giveUpLaunchRequest(kind, "not on screen after " + std::to_string(whole) + " s; " +
                                          popovers_->visibilityDescription());
        } else {
            giveUpLaunchRequest(
                kind, "closed again after " + std::to_string(requestedPopoverOpens_) + " opens; left closed");
        }
        return;
    }
    if (options_.openSidePanel) followSidePanelRequest(kind);
    if (options_.openCurveEditor) followCurveEditorRequest();
}

namespace {

// A date in the form "2026-12-12 15:37:08 +0000", in UTC.
std::string utcDateText(Date date) {
    const std::time_t seconds =
        static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count());
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return std::string(text, length);
}

// The anchor id of a forecast day: "weather.day." + the day ("2026-12-12") at the place's offset.
std::string weatherDayAnchor(Date date, std::chrono::seconds utcOffset) {
    const std::chrono::year_month_day day(std::chrono::floor<std::chrono::days>(date + utcOffset));
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return "weather.day." + std::string(text);
}

}  // namespace

void AppController::followSidePanelRequest(ModuleKind kind) {
    switch (kind) {
        case ModuleKind::weather: {
            if (model_.weather.highlightedDay()) return;
            const WeatherSettings& settings = model_.preferences.weather();
            const WeatherLocation* primary = nullptr;
            for (const WeatherLocation& location : settings.locations)
                if (settings.primaryLocationID == location.id) primary = &location;
            if (primary == nullptr && !settings.locations.empty()) primary = &settings.locations.front();
            if (primary == nullptr || !firstForecastDay || !model_.weather.showDay()) return;
            const std::optional<ForecastDay> day = firstForecastDay(*primary);
            if (!day) return;
            (*model_.weather.showDay())(
                primary->id.text(), day->date,
                weatherDayAnchor(day->date, day->utcOffset.value_or(std::chrono::seconds(0))));
            diagnostic("-openSidePanel: weather, " + utcDateText(day->date));
            return;
        }
        case ModuleKind::sensors: {
            if (model_.sensors.historyPanelRowID()) return;
            const std::vector<SensorTemperatureRow>& rows = model_.sensors.temperatures();
            if (rows.empty()) return;
            const std::string row = SensorRowID::temperature(rows.front().kind);
            model_.sensors.rowClick(row);
            diagnostic("-openSidePanel: " + row);
            return;
        }
        default:
            return;
    }
}

void AppController::followCurveEditorRequest() {
    if (requestedCurveClosed_ || !options_.openCurveEditor) return;
    const LaunchOptions::CurveEditorRequest request = *options_.openCurveEditor;
    const ContinuousInstant now = main_.now();
    if (request.kind == LaunchOptions::CurveEditorRequest::Kind::closeAfter && requestedCurveOpenedAt_ &&
        now - *requestedCurveOpenedAt_ >= std::chrono::milliseconds(request.milliseconds)) {
        requestedCurveClosed_ = true;
        sidePanel_->close();
        diagnostic("-openCurveEditor: closed");
        return;
    }
    if (curveEditorOpen()) return;
    openCurveEditor();
    if (!curveEditorOpen()) return;
    if (!requestedCurveOpenedAt_) requestedCurveOpenedAt_ = main_.now();
    diagnostic("-openCurveEditor: opened");
}

bool AppController::curveEditorOpen() const {
    return sidePanel_->window() != nullptr && sidePanel_->shownID == curveEditorID;
}

void AppController::openCurveEditor() {
    // Fan control does not exist on this machine: the editor is an empty panel under the editor's
    // id, so that the side panel's placement, following and closing run as they would with it.
    const SidePanelController::ContentMaker content = [](double maxHeight) {
        auto panel = std::make_unique<DropdownContent>();
        panel->setFixedSize(320, static_cast<int>(std::min(240.0, std::max(maxHeight, 1.0))));
        return panel;
    };
    const std::optional<AppearancePreference> appearance = model_.preferences.appearance();
    QWidget* dropdown = popovers_->openKind() == ModuleKind::sensors ? popovers_->popover() : nullptr;
    if (dropdown != nullptr) {
        if (const std::shared_ptr<SidePanelAnchors> anchors = popovers_->sidePanelAnchors())
            sidePanel_->show(*dropdown, std::string(curveEditorID), anchors, appearance,
                             std::string(curveEditorID), {}, content);
        else
            sidePanel_->show(*dropdown, std::nullopt, appearance, std::string(curveEditorID), {}, content);
        return;
    }
    if (QWidget* settings = settingsWindow_->window())
        sidePanel_->show(*settings, std::nullopt, appearance, std::string(curveEditorID), {}, content);
}

VNActions AppController::actions() {
    VNActions actions;
    std::weak_ptr<AppController*> self = self_;
    actions.openPreferences = [self](std::optional<ModuleKind> kind) {
        if (const auto held = self.lock(); held && *held)
            (*held)->openSettings(kind ? PreferencesPane::module(*kind) : PreferencesPane::general());
    };
    actions.openActivityMonitor = [] { ProcessMonitorLauncher::open(); };
    actions.refreshPublicAddress = [self] {
        if (const auto held = self.lock(); held && *held && (*held)->publicAddress_)
            (*held)->publicAddress_->refresh();
    };
    actions.quit = [self] {
        const auto held = self.lock();
        if (!held || !*held) return;
        if ((*held)->quit)
            (*held)->quit();
        else
            QCoreApplication::quit();
    };
    return actions;
}

}  // namespace varnel
