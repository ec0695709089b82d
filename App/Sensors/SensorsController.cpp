/*
 * Turns settings, visibility, hidden rows and the core's flags into a sensors demand and routes
 * each batch's sensors reading into the dashboard and the store's histories. `visibleDemand`
 * merges the parts for the menu bar, the dropdown and the CPU dropdown. `refresh` adds fan
 * control's detail and the background history demand: the whole demand when nothing is visible,
 * else only its unseen remainder. It then configures the extension and the store. `handle` records
 * a sample according to whether the batch is live-only, a background read or a visible read.
 * Posted deliveries and installed closures reach the controller only through the shared `Self`,
 * whose back pointer the destructor clears.
 */
#include "App/Sensors/SensorsController.h"
#include <any>
#include <unordered_set>
#include "App/Settings/StoredPreferences.h"

#include "App/Sensors/SensorHistorySeries.h"
#include "App/Sensors/SensorsViewValues.h"
#include "Foundation/Executor.h"
#include "Foundation/ObservationRegistry.h"
#include "Sensors/Access/SensorsPass.h"
#include "Sensors/Access/SensorsPassDemand.h"
#include "UI/Sensors/SensorRowID.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace {

// Copies the heterogeneous-lookup set into a plain `std::set<std::string>`, the type the
// `SensorsDemand` helpers take.
std::set<std::string> plainSet(const SensorsController::Hidden& hidden) {
    return std::set<std::string>(hidden.begin(), hidden.end());
}

// `Hidden` compares with `std::less<>`, so `contains` looks up a `string_view` without building a
// string.
bool isHidden(const SensorsController::Hidden& hidden, std::string_view id) { return hidden.contains(id); }

}  // namespace

SensorsController::SensorsController(SensorsSettings settings, DashboardModel& dashboard,
                                     SensorsEngine& engine, Executor& mainExecutor,
                                     SamplingExtensionFactory makeExtension)
    : backgroundDemand([](const Hidden& hidden) -> std::optional<SensorsDemand> {
          // The default background demand, formed from the hidden rows; `refresh` asks for no
          // background reading when this member is emptied or returns none.
          return SensorsDemand::background(plainSet(hidden), false);
      }),
      settings_(std::move(settings)),
      dashboard_(dashboard),
      engine_(engine),
      mainExecutor_(mainExecutor),
      makeExtension_(std::move(makeExtension)),
      self_(std::make_shared<Self>(Self{this})) {
    // The history panel's delayed close runs on the main executor; without it the panel would close
    // at once when the pointer leaves its row, before it can reach the panel.
    dashboard_.sensors.setMainExecutor(&mainExecutor_);
    // The GPU ring and the GPU source's notice follow what the GPU reader found.
    dashboard_.sensors.setGPU(&dashboard_.gpu);
    // The closure holds only a weak pointer to `Self`. After the controller is gone, `lock` fails
    // or finds a null controller, and the row gets no series.
    dashboard_.sensors.setHistorySeries(
        [self = std::weak_ptr<Self>(self_)](std::string_view rowID, HistoryRange range) -> SharedSeries {
            const std::shared_ptr<Self> alive = self.lock();
            if (!alive || alive->controller == nullptr) return nullptr;
            SensorsController& controller = *alive->controller;
            // An emptied `wallClock` falls back to the system clock.
            const Date now = controller.wallClock ? controller.wallClock() : std::chrono::system_clock::now();
            return sensorHistorySeries(rowID, range, controller.engine_.store(),
                                       controller.dashboard_.diskHistory.saved(), now);
        });
}

// Clears the back pointer instead of releasing `self_`, because posted tasks and closures may
// already hold a locked `shared_ptr`. They then see null and return.
SensorsController::~SensorsController() { self_->controller = nullptr; }

// For example, "cpu" gives "sensors.cpu".
std::string SensorsController::historyKey(std::string_view seriesKey) {
    std::string key(historyPrefix);
    key += seriesKey;
    return key;
}

void SensorsController::apply(SensorsSettings settings) {
    // `applied_` makes the first call run even when the settings equal the ones given to the
    // constructor.
    if (applied_ && settings == settings_) return;
    applied_ = true;
    settings_ = std::move(settings);
    SensorsViewModel& model = dashboard_.sensors;
    model.setShowsCPUPerformance(settings_.showsCPUPerformance);
    model.setUnit(settings_.bar.unit);
    if (settings_.isEnabled) {
        // Registration happens once. Turning the module off later suspends the extension, and
        // turning it on again does not register it anew; the `refresh` below configures it.
        if (!registered_) {
            engine_.registerExtension(makeExtension_);
            registered_ = true;
        }
        // Sets an empty CPU performance only when none is present, so figures already read are
        // kept.
        if (!dashboard_.cpu.performance()) dashboard_.cpu.setPerformance(CPUPerformance{});
        // Keeps the GPU figures already shown and changes only their temperature unit to the
        // bar's.
        GPUPerformance gpu = dashboard_.gpu.performance().value_or(GPUPerformance{});
        gpu.temperatureUnit = settings_.bar.unit;
        dashboard_.gpu.setPerformance(gpu);
    } else {
        // Clears before suspending, so the histories and every shown value are gone even when the
        // extension was never registered.
        clear();
        if (registered_) engine_.suspendExtension();
    }
    refresh();
}

void SensorsController::clear() {
    // Removes every store history whose key starts with "sensors.", so recorded series do not
    // survive turning the module off.
    engine_.store().removeExtensionHistories(historyPrefix);
    // Lives until the end of `clear`, spanning every view-model and dashboard change below.
    MutationBatch batch;
    SensorsViewModel& model = dashboard_.sensors;
    model.setHistory({});
    if (model.historyPanelRowID()) model.closeHistoryPanel();
    dashboard_.cpu.setPerformance(std::nullopt);
    dashboard_.gpu.setPerformance(std::nullopt);
    dashboard_.setSensorsBarValues(SensorsBarValues{});
    dashboard_.setSensorsFanFraction(std::nullopt);
    model.clearData();
}

void SensorsController::setVisibility(SensorsVisibility visibility) {
    if (visibility == visibility_) return;
    // Closes the history panel only when the dropdown goes from open to closed.
    if (visibility_.popover && !visibility.popover && dashboard_.sensors.historyPanelRowID())
        dashboard_.sensors.closeHistoryPanel();
    visibility_ = visibility;
    refresh();
}

void SensorsController::setHiddenRowIDs(Hidden hiddenRowIDs) {
    // `savedHidden_` is set first, so the view model's change matches it and `modelDidChange` does
    // not report the stored rows back through `onHiddenChange`.
    savedHidden_ = std::move(hiddenRowIDs);
    if (dashboard_.sensors.hiddenRowIDs() != savedHidden_) dashboard_.sensors.setHiddenRowIDs(savedHidden_);
}

// Empty when the module is off; otherwise each visible surface adds its own part through `merged`.
SensorsDemand SensorsController::visibleDemand() const {
    SensorsDemand demand;
    if (!settings_.isEnabled) return demand;
    const SensorsViewModel& model = dashboard_.sensors;
    const Hidden& hidden = model.hiddenRowIDs();
    using CPU = SensorsDemand::CPUPerformance;

    if (visibility_.menuBar) {
        const SensorsBarReadings& readings = settings_.barReadings;
        SensorsDemand bar;
        for (SensorTemperatureKind kind : readings.temperatures) {
            // A temperature kind whose name is not a sensor group adds nothing.
            if (const std::optional<SensorGroup> group = sensorGroupFromString(toString(kind)))
                bar.groups.insert(*group);
        }
        bar.fans = readings.fans ? SensorsDemand::FanDetail::speed : SensorsDemand::FanDetail::none;
        bar.setSystemPower(readings.systemPower);
        bar.cpuPerformance = readings.cpuPerformance ? CPU::menuBar : CPU::none;
        bar.gpuPerformance = readings.gpuPerformance;
        demand = demand.merged(bar);
    }
    if (visibility_.popover) {
        SensorsDemand popover = SensorsDemand::popover();
        popover.others = model.isOthersExpanded();
        popover.cpuPerformance = settings_.showsCPUPerformance ? CPU::detail : CPU::none;
        // Drops each group whose row "temperature." + group name is hidden. The CPU and GPU groups
        // are always kept.
        std::erase_if(popover.groups, [&hidden](SensorGroup group) {
            if (group == SensorGroup::cpu || group == SensorGroup::gpu) return false;
            return isHidden(hidden, "temperature." + std::string(toString(group)));
        });
        // GPU figures are dropped only when both the GPU frequency and GPU power rows are hidden.
        if (isHidden(hidden, SensorRowID::gpuFrequency) && isHidden(hidden, SensorRowID::gpuPower))
            popover.gpuPerformance = false;
        const std::vector<SensorsDemand::PowerReading> power = SensorsDemand::visible(plainSet(hidden));
        popover.power = std::set<SensorsDemand::PowerReading>(power.begin(), power.end());
        demand = demand.merged(popover);
    }
    // The CPU dropdown always asks for the GPU group and the GPU figures.
    if (visibility_.cpuPopover) {
        SensorsDemand cpu;
        cpu.groups = {SensorGroup::gpu};
        cpu.cpuPerformance = settings_.cpuModuleShowsCPUPerformance ? CPU::detail : CPU::none;
        cpu.gpuPerformance = true;
        demand = demand.merged(cpu);
    }
    // Where the system reports no graphics processor nothing gives its frequency and power: not asked
    // for, no source says it found none.
    if (!offersGPU(&dashboard_.gpu)) demand.gpuPerformance = false;
    // The power constraint and disabled sources are set after all merges, so they hold for the
    // whole demand.
    demand.isPowerConstrained = conditions.isEnergyConstrained();
    demand.disabledSources = settings_.disabledSources;
    return demand;
}

// Starts from the background demand and removes what the visible demand already reads. `others`
// and CPU performance are always removed. Fans are removed when any fan detail is visible. The CPU
// power estimate is removed when any CPU performance or the estimate is visible.
SensorsDemand SensorsController::unseenPart(const SensorsDemand& background, const SensorsDemand& visible) {
    SensorsDemand unseen = background;
    for (SensorGroup group : visible.groups)
        unseen.groups.erase(group);
    unseen.others = false;
    if (visible.fans != SensorsDemand::FanDetail::none) unseen.fans = SensorsDemand::FanDetail::none;
    for (SensorsDemand::PowerReading reading : visible.power)
        unseen.power.erase(reading);
    unseen.cpuPerformance = SensorsDemand::CPUPerformance::none;
    if (visible.cpuPerformance != SensorsDemand::CPUPerformance::none || visible.cpuPowerEstimate)
        unseen.cpuPowerEstimate = false;
    if (visible.gpuPerformance) unseen.gpuPerformance = false;
    return unseen;
}

void SensorsController::refresh() {
    demand_ = visibleDemand();

    // When something is visible, fan control's detail joins the visible demand. Otherwise it is
    // kept aside, to join the background demand below.
    std::optional<SensorsDemand> fans;
    if (fanDetail) {
        SensorsDemand detail;
        detail.fans = *fanDetail;
        if (!demand_.isEmpty())
            demand_ = demand_.merged(detail);
        else
            fans = detail;
    }

    // Both are reset on every refresh, so a background demand that is no longer wanted is dropped.
    readsInBackground_ = false;
    unseenDemand_.reset();
    // Background reading needs the module on, background history kept, and `backgroundDemand` set
    // and returning a demand.
    if (settings_.isEnabled && settings_.keepsBackgroundHistory && backgroundDemand) {
        if (std::optional<SensorsDemand> background = backgroundDemand(dashboard_.sensors.hiddenRowIDs())) {
            background->disabledSources = settings_.disabledSources;
            background->isPowerConstrained = conditions.isEnergyConstrained();
            // Nothing is visible: the background demand becomes the whole demand, and
            // `storeDemand` then reports it as background.
            if (demand_.isEmpty()) {
                if (fans) *background = background->merged(*fans);
                demand_ = std::move(*background);
                readsInBackground_ = true;
            } else {
                // Something is visible: only the part of the background demand the visible read
                // lacks is asked for, and only when that part is not empty.
                SensorsDemand unseen = unseenPart(*background, demand_);
                if (!unseen.isEmpty()) unseenDemand_ = std::move(unseen);
            }
        }
    }

    // Before the first enabled `apply` there is no extension to configure, but the store still
    // receives the module's demand.
    if (registered_) {
        if (unseenDemand_)
            engine_.configureExtension(SensorsPassDemand{demand_, unseenDemand_});
        else
            engine_.configureExtension(demand_);
    }
    engine_.store().setDemand(storeDemand(), ModuleID::sensors);
}

Demand SensorsController::storeDemand() const {
    if (!settings_.isEnabled) return Demand();
    // An open curve editor adds `live` in every enabled state. Example: with the editor closed,
    // menu bar and dropdown visible, and an unseen part present, the result is `menuBar | detail |
    // background`.
    Demand demand = curveEditorOpen ? Demand::live : Demand();
    if (demand_.isEmpty()) return demand;
    if (readsInBackground_) return demand | Demand::background;
    if (visibility_.menuBar) demand = demand | Demand::menuBar;
    if (visibility_.popover || visibility_.cpuPopover) demand = demand | Demand::detail;
    if (unseenDemand_) demand = demand | Demand::background;
    return demand;
}

void SensorsController::record(std::string_view seriesKey, double value, Date date, MetricsStore& store,
                               double interval) {
    // Reuses `historyKey_`; `assign` keeps its capacity, so recording builds no new strings once
    // it has grown.
    historyKey_.assign(historyPrefix);
    historyKey_ += seriesKey;
    store.recordExtensionHistory(historyKey_, value, date, interval);
}

void SensorsController::record(const SensorsSample& sample, MetricsStore& store, double interval) {
    for (const SensorSeriesValue& series : sample.seriesValues())
        record(series.key, series.value, sample.timestamp, store, interval);
}

void SensorsController::handle(const sampling::SampleBatch& batch, MetricsStore& store) {
    if (!settings_.isEnabled) return;
    const sampling::ExtensionPayload& payload = batch.extensions[ModuleID::sensors];
    if (!payload) return;
    const SensorsSample* sample = nullptr;
    const SensorsSample* unseen = nullptr;
    // The payload is either a pass, holding the visible sample and an optional unseen one, or a
    // bare sample. `any_cast` on a pointer yields null on a type mismatch.
    if (const auto* pass = std::any_cast<SensorsPass>(payload.get())) {
        sample = &pass->sample;
        if (pass->unseen) unseen = &*pass->unseen;
    } else {
        sample = std::any_cast<SensorsSample>(payload.get());
    }
    // A payload of any other type is ignored.
    if (sample == nullptr) return;
    std::optional<SensorsSample> withFansElsewhere;
    // The sample is copied into a local only when fans from elsewhere replace its empty list. The
    // batch is left untouched, and `sample` points at the local until the end of `handle`.
    if (sample->fans.empty() && fansElsewhere) {
        if (std::vector<FanReading> fans = fansElsewhere(); !fans.empty()) {
            withFansElsewhere = *sample;
            withFansElsewhere->fans = std::move(fans);
            sample = &*withFansElsewhere;
        }
    }

    // Comes before the live-only return, so fan control also receives the fans of live-only
    // samples.
    if (!sample->fans.empty() && onFans) onFans(sample->fans);

    SensorsViewModel& model = dashboard_.sensors;
    // Live-only batches refresh the temperature and fan rows only; nothing is recorded and no
    // dashboard figure changes.
    if (batch.liveOnly.contains(ModuleID::sensors)) {
        const std::vector<SensorTemperatureRow> temperatures = SensorsViewValues::temperatureRows(*sample);
        const std::vector<SensorFanRow> fans = SensorsViewValues::fanRows(*sample);
        model.applyLive(temperatures, fans);
        return;
    }

    // Falls back to the expected interval when the batch gives no background interval.
    const double backgroundInterval = batch.backgroundInterval.value_or(batch.expectedInterval);
    // A background read only records histories, at the background interval, and bumps the revision
    // so an open history panel redraws.
    if (batch.backgroundReads.contains(ModuleID::sensors)) {
        record(*sample, store, backgroundInterval);
        if (model.historyPanelRowID()) model.incrementHistoryRevision();
        return;
    }

    // Spans the dashboard updates below.
    MutationBatch mutation;
    SensorsViewValues::updateModel(*sample, model,
                                   energyCounters ? energyCounters() : EnergyCounterAccess::readable);
    dashboard_.setSensorsFanFraction(model.fanFraction());
    SensorsBarValues barValues = SensorsViewValues::barValues(model);
    barValues.withoutGPU = !offersGPU(&dashboard_.gpu);
    dashboard_.setSensorsBarValues(std::move(barValues));
    SensorsViewValues::PerformanceFigures figures =
        SensorsViewValues::performanceFigures(*sample, settings_.bar.unit);
    dashboard_.cpu.setPerformance(std::move(figures.cpu));
    dashboard_.gpu.setPerformance(figures.gpu);

    const std::vector<SensorSeriesValue> values = sample->seriesValues();
    for (const SensorSeriesValue& series : values)
        record(series.key, series.value, sample->timestamp, store, batch.expectedInterval);
    // Records the unseen sample's series only for keys the visible sample lacked, with the unseen
    // timestamp and the background interval. Example: visible keys a and b with unseen keys b and
    // c record only c from the unseen sample. The `string_view`s point into `values`, which
    // outlives the set.
    if (unseen != nullptr) {
        std::unordered_set<std::string_view> recorded;
        recorded.reserve(values.size());
        for (const SensorSeriesValue& series : values)
            recorded.insert(series.key);
        for (const SensorSeriesValue& series : unseen->seriesValues()) {
            if (recorded.contains(series.key)) continue;
            record(series.key, series.value, unseen->timestamp, store, backgroundInterval);
        }
    }
    if (model.historyPanelRowID()) model.incrementHistoryRevision();
}

// The dropdown needs the counters only when CPU performance is shown and the CPU or memory power
// row is visible.
bool SensorsController::wantsEnergyCounters() const {
    if (!settings_.isEnabled) return false;
    const Hidden& hidden = dashboard_.sensors.hiddenRowIDs();
    // The Neural Engine's row is never shown on Linux: it does not keep the counters wanted.
    const bool cpuRowsHidden =
        isHidden(hidden, SensorRowID::cpuPower) && isHidden(hidden, SensorRowID::memoryPower);
    if (visibility_.popover && settings_.showsCPUPerformance && !cpuRowsHidden) return true;
    if (visibility_.cpuPopover && settings_.cpuModuleShowsCPUPerformance) return true;
    return visibility_.menuBar && settings_.barShowsCPUPower;
}

// The pending flag in `Self` coalesces calls, so any number of changes in one turn give one
// handler run. The flag is cleared before the handler runs, so changes made during it post again.
// `self->controller` must be set when this is called.
void SensorsController::deliver(const std::shared_ptr<Self>& self, bool Self::*pending,
                                void (SensorsController::*handler)()) {
    // Coalesced: one delivery per turn of the main executor, reading the latest values.
    if ((*self).*pending) return;
    (*self).*pending = true;
    self->controller->mainExecutor_.post([weak = std::weak_ptr<Self>(self), pending, handler] {
        const std::shared_ptr<Self> alive = weak.lock();
        if (!alive || alive->controller == nullptr) return;
        (*alive).*pending = false;
        (alive->controller->*handler)();
    });
}

void SensorsController::startObserving() {
    const SensorsViewModel& model = dashboard_.sensors;
    // Each observation reads the listed properties to track them and calls `deliver` on a change.
    // Assigning replaces any earlier observation.
    modelObservation_ = Observation::rearming(
        [&model] {
            model.isOthersExpanded();
            model.hiddenRowIDs();
        },
        [this] { deliver(self_, &Self::modelPending, &SensorsController::modelDidChange); });
    panelObservation_ = Observation::rearming(
        [&model] {
            model.historyPanelRowID();
            model.historyPanelAnchorID();
        },
        [this] { deliver(self_, &Self::panelPending, &SensorsController::panelDidChange); });
}

void SensorsController::panelDidChange() {
    updateSidePanel(dashboard_.sensors.historyPanelRowID(), dashboard_.sensors.historyPanelAnchorID());
}

void SensorsController::updateSidePanel(const std::optional<std::string>& row,
                                        const std::optional<std::string>& anchor) {
    // The panel is shown only for a row while the dropdown is visible and the module is on; any
    // other state closes a shown panel.
    if (row && visibility_.popover && settings_.isEnabled) {
        if (showingHistoryRow_ == row && shownAnchor_ == anchor) return;
        shownAnchor_ = anchor;
        // A panel already open is only moved to the new anchor, not reopened.
        if (showingHistoryRow_ && sidePanel_ != nullptr && sidePanel_->hasPanel()) {
            // The content follows the view model by itself; only the place changes.
            showingHistoryRow_ = row;
            if (anchor && sidePanel_->hasAnchors()) sidePanel_->follow(*anchor);
            return;
        }
        showingHistoryRow_ = row;
        // Without an attached side panel the row is still noted as shown, so a later identical
        // update does nothing.
        if (sidePanel_ == nullptr) return;
        // Weakly bound like the other closures, so a panel closing after the controller is gone
        // does nothing.
        std::function<void()> onClose = [self = std::weak_ptr<Self>(self_)] {
            const std::shared_ptr<Self> alive = self.lock();
            if (alive && alive->controller != nullptr) alive->controller->sidePanelDidClose();
        };
        if (anchor && sidePanel_->hasAnchors())
            sidePanel_->show(*anchor, std::move(onClose));
        else
            sidePanel_->showUnanchored(std::move(onClose));
        return;
    }
    if (showingHistoryRow_) {
        showingHistoryRow_.reset();
        shownAnchor_.reset();
        if (sidePanel_ != nullptr) sidePanel_->close();
    }
}

// The panel was closed from its own side. The view model's panel is closed to match; the resulting
// update finds no shown row and calls no `close`.
void SensorsController::sidePanelDidClose() {
    showingHistoryRow_.reset();
    shownAnchor_.reset();
    if (dashboard_.sensors.historyPanelRowID()) dashboard_.sensors.closeHistoryPanel();
}

void SensorsController::modelDidChange() {
    const Hidden& hidden = dashboard_.sensors.hiddenRowIDs();
    // Compared with `savedHidden_`, so rows taken in through `setHiddenRowIDs` are not reported
    // back.
    if (hidden != savedHidden_) {
        savedHidden_ = hidden;
        if (onHiddenChange) onHiddenChange(savedHidden_);
    }
    refresh();
}

void SensorsController::keepHiddenRows(Defaults& defaults) {
    // The stored rows are loaded before the callback is installed; `setHiddenRowIDs` never calls
    // it either way. `defaults` is held by reference.
    const std::set<std::string> hidden = loadHiddenSensorRows(defaults);
    setHiddenRowIDs(Hidden(hidden.begin(), hidden.end()));
    onHiddenChange = [&defaults](const Hidden& rows) {
        saveHiddenSensorRows(std::set<std::string>(rows.begin(), rows.end()), defaults);
    };
}

}  // namespace varnel
