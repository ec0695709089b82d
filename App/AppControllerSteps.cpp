// The application's steps: each sampling batch, the demand it asks of the store, the system's
// conditions, sleep, wake and the shutdown, each calling its parts in their fixed order.
#include "App/AppController.h"

#include <set>

#include "App/DiskHistory/DiskHistoryController.h"
#include "App/Energy/EnergyCountersController.h"
#include "App/Fans/ApplicationFanControl.h"
#include "App/Sampling/BackgroundIntervalBridge.h"
#include "App/Sampling/MachineSampling.h"
#include "App/Sampling/OwnCPUUseReader.h"
#include "App/Sampling/PublicAddressController.h"
#include "App/Sensors/SensorsController.h"
#include "App/Sensors/SensorsHistorySidePanel.h"
#include "App/Settings/SettingsDefaults.h"
#include "App/StatusItems/MenuBarController.h"
#include "App/StatusItems/NotchWatcher.h"
#include "App/System/SleepWakeObserver.h"
#include "App/System/SystemConditionsObserver.h"
#include "App/Updates/ApplicationUpdates.h"
#include "App/Weather/WeatherController.h"
#include "App/Weather/WeatherRoom.h"
#include "App/Windows/PopoverController.h"
#include "App/Windows/SettingsWindowController.h"
#include "UI/MenuBar/BarRoundAdapter.h"
#include "UI/MenuBar/StatusItemGroup.h"

namespace varnel {

// Per batch.

void AppController::handle(const sampling::SampleBatch& batch) {
    if (shutDown_) return;
    if (batch.readsOnlyLiveParts()) {
        sensors_->handle(batch, store_);
        fans_->afterSensors();
        return;
    }
    ownCPU_->sample();
    const std::optional<bool> batteryBefore = model_.battery.isPresent();
    const bool gpuKnownBefore = model_.gpu.hasData();
    adapter_.apply(store_, batch);
    sensors_->handle(batch, store_);
    fans_->afterSensors();
    if (energy_) energy_->afterBatch(sensors_->wantsEnergyCounters());
    diskHistory_->afterBatch(conditions_);
    fans_->afterBatch(batch);
    if (sensors_->settings().isEnabled) {
        const double window = batch.expectedInterval * 60;
        if (model_.sensors.liveWindow() != window) model_.sensors.setLiveWindow(window);
    }
    if (model_.battery.isPresent() != batteryBefore) {
        relayoutMenuBar();
        updateDemand();
    } else if (model_.gpu.hasData() != gpuKnownBefore) {
        updateDemand();  // the sensors' question below is answered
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
    // Whether there is a graphics processor at all decides whether the sensors module and the CPU &
    // GPU page offer the GPU's figures. Where the CPU & GPU item shows no GPU nothing else reads it,
    // so the sensors module, and the settings window while it is open, ask for its use until the
    // first GPU sample has told (a headless run asks only for what it was told to).
    const bool askForTheGPU =
        !options_.headless && !model_.gpu.hasData() &&
        (model_.preferences.settings(ModuleKind::sensors).isEnabled || settingsWindow_->window() != nullptr);
    inputs.gpuUsage = (fans_ && fans_->needsGPUUsage()) || askForTheGPU;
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
    if (energy_) energy_->setWanted(sensors_->wantsEnergyCounters());
    weather().setVisibility(inputs.shownItems.contains(ModuleKind::weather),
                            inputs.openPopover == ModuleKind::weather);
}

void AppController::updateHistoryWanted(std::optional<DemandInputs> given) {
    DemandInputs inputs = given ? std::move(*given) : demandInputs();
    if (inputs.openPopover) inputs.openPopoverRange = model_.selectedRange(*inputs.openPopover);
    const bool settingsOpen = settingsWindow_->window() != nullptr;
    std::set<DashboardAdapter::TierKey> wanted = wantedHistoryTiers(inputs, settingsOpen, model_.preferences);
    if (wanted != adapter_.historyWanted) {
        adapter_.historyWanted = std::move(wanted);
        if (const std::optional<double> interval = adapter_.lastInterval())
            adapter_.publishHistories(store_, *interval);
    }
    diskHistory_->loadSavedSpans(inputs);
}

SamplingConfiguration AppController::samplingConfiguration() const {
    return varnel::samplingConfiguration(model_.preferences, options_,
                                         backgroundInterval_
                                             ? backgroundInterval_->applied()
                                             : model_.preferences.backgroundHistoryInterval());
}

// Conditions, sleep and shutdown.

void AppController::applyConditions(const SamplingConditions& conditions) {
    if (shutDown_) return;
    if (!conditions_.isUserAway() && conditions.isUserAway()) diskHistory_->userWentAway();
    conditions_ = conditions;
    ownCPU_->setUserAway(conditions.isUserAway());
    sampling_->setConditions(conditions);
    weather().setConditions(WeatherConditions{conditions.isUserAway(),
                                              conditions.isLowPowerMode || conditions.isBatteryLow,
                                              conditions.isBatteryCritical});
    if (sensors_->conditions != conditions) {
        sensors_->conditions = conditions;
        sensors_->refresh();
    }
    if (energy_) energy_->setConditions(conditions);
    fans_->setConditions(conditions);
    updateDemand();
    updates_->setConditions(conditions);
}

void AppController::systemWillSleep() {
    if (shutDown_) return;
    fans_->systemWillSleep();
    diskHistory_->willSleep();
    weather().willSleep();
}

void AppController::systemDidWake() {
    if (shutDown_) return;
    sampling_->systemDidWake();
    updates_->systemDidWake();
    fans_->systemDidWake();
}

void AppController::updateDotDidChange() {
    if (shutDown_ || isUserAway()) return;
    redraw();
    popovers_->refreshAnchor();
}

bool AppController::wantsUpdates() const { return updates_ != nullptr && updates_->offersUpdates(); }

void AppController::shutdown() {
    if (shutDown_) return;
    // Another process holding the settings lock does not hold up the end: neither the writer's
    // write under way nor the last writes below wait for it.
    if (endSettingsWaits_) endSettingsWaits_();
    // A change made in the event loop's last turn reaches preferencesDidChange only in a later one,
    // which a quit never runs: it is saved here, before anything stops.
    if (storesSettings()) {
        const StoredPreferences last = StoredPreferences::snapshot(model_.preferences);
        if (last != lastApplied_) (void)last.save(*defaults_);
        // Changes kept while the settings file refused them get a last try.
        if (settings_) settings_->saveWaiting();
    }
    shutDown_ = true;
    fans_->willTerminate();
    if (sleepWake_) sleepWake_->stop();
    if (conditionsObserver_) conditionsObserver_->stop();
    backgroundInterval_->cancel();
    diskHistory_->willTerminate();
    weather_->willTerminate();
    sampling_->stopForExit();
    // The sensors controller reaches the engine, which is gone now; it lets go of its side panel
    // first.
    sensors_->setSidePanel(nullptr);
    fans_.reset();
    sensors_.reset();
    sensorsPanel_.reset();
    publicAddress_.reset();
    notch_.reset();
    preferencesObservation_.cancel();
    rangesObservation_.cancel();
    // Releases the sleep inhibitor and the bus connections' slots.
    desktop_.events.reset();
    desktop_.appearance.reset();
    // Last: a downloaded update takes the bundle's place.
    updates_->installAtQuit();
}

}  // namespace varnel
