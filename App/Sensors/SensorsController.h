#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "App/Sampling/SensorsEngine.h"

#include "App/Sampling/SensorsVisibility.h"
#include "App/Sensors/SensorsSettings.h"
#include "App/Sensors/SensorsSidePanel.h"
#include "Foundation/Defaults.h"
#include "Foundation/Observation.h"
#include "Foundation/SamplingConditions.h"
#include "Sensors/Access/FanReading.h"
#include "Sensors/Access/SensorsDemand.h"
#include "Sensors/Access/SensorsSample.h"
#include "UI/Sensors/SensorsSourceSetting.h"

namespace varnel {

class DashboardModel;
class Executor;

/// The application's side of the sensors module. From the settings, what is visible, the system
/// conditions and fan control's wishes it forms the sensors demand, configures the sampling
/// engine's sensors extension with it and stores the module's demand in the metrics store; from
/// every batch it copies the sensors reading into the dashboard (the sensors view model, the
/// status item's values, the CPU and GPU performance), records the sensor series as the store's
/// "sensors." histories and hands the fans to fan control. It never reads hardware itself.
///
/// The demand is formed only on events (`apply`, `setVisibility`, `refresh`, the hidden rows or
/// the unidentified-sensors section changing), never per batch. Every observable property is
/// written through its setter, which announces only a change that shows.
///
/// Main thread only; the model observation delivers on the main executor.
class SensorsController {
public:
    using Hidden = std::set<std::string, std::less<>>;
    using BackgroundDemand = std::function<std::optional<SensorsDemand>(const Hidden& hiddenRowIDs)>;

    /// Starts nothing; the extension is registered on the first `apply` with the module enabled.
    /// Installs the view model's `historySeries`: a row's history from the engine's store, joined
    /// with the dashboard's saved history (none once the controller is gone).
    /// `dashboard`, `engine` and `mainExecutor` must outlive the controller.
    SensorsController(SensorsSettings settings, DashboardModel& dashboard, SensorsEngine& engine,
                      Executor& mainExecutor, SamplingExtensionFactory makeExtension);
    ~SensorsController();
    SensorsController(const SensorsController&) = delete;
    SensorsController& operator=(const SensorsController&) = delete;

    /// Applies new settings: nothing once applied and equal; otherwise updates the view model's
    /// unit and CPU-performance flag, registers the extension (once) or clears everything and
    /// suspends it when the module is off, then refreshes.
    void apply(SensorsSettings settings);
    /// Stores a new visibility and refreshes; closes an open history panel when the sensors
    /// dropdown closes. Nothing when equal.
    void setVisibility(SensorsVisibility visibility);
    /// Takes the stored hidden row ids into the view model (only when they differ). No refresh.
    void setHiddenRowIDs(Hidden hiddenRowIDs);
    /// Forms the demand anew and hands it to the extension and the store.
    void refresh();
    /// The sensors pass of one batch ingested into `store`.
    void handle(const sampling::SampleBatch& batch, MetricsStore& store);
    /// Whether the energy counters are needed for what is visible.
    bool wantsEnergyCounters() const;
    /// Observes the view model's unidentified-sensors section and hidden rows: each change, on
    /// the main executor, stores changed hidden ids (calling `onHiddenChange`) and refreshes.
    /// Also observes the view model's history panel row and anchor, opening, moving and closing
    /// the side panel (when one is attached). Replaces running observations.
    void startObserving();

    /// The side panel the history panel shows in; none: no panel is ever shown. It must outlive
    /// the controller or be detached first.
    void setSidePanel(SensorsSidePanel* sidePanel) { sidePanel_ = sidePanel; }
    /// Takes the hidden rows stored in `defaults` and stores every later change of them there
    /// (through `onHiddenChange`). `defaults` outlives the controller.
    void keepHiddenRows(Defaults& defaults);
    /// Shows, moves or closes the side panel for the view model's panel row `row` at `anchor`.
    void updateSidePanel(const std::optional<std::string>& row, const std::optional<std::string>& anchor);
    /// The row whose history panel the controller shows.
    const std::optional<std::string>& showingHistoryRow() const noexcept { return showingHistoryRow_; }

    /// The history key of a sensor series: "sensors." + the series key.
    static std::string historyKey(std::string_view seriesKey);
    static constexpr std::string_view historyPrefix = "sensors.";

    /// The unseen part of background demand `background` given visible demand `visible`: what the
    /// background history needs that the visible read does not give.
    static SensorsDemand unseenPart(const SensorsDemand& background, const SensorsDemand& visible);

    const SensorsSettings& settings() const noexcept { return settings_; }
    const SensorsVisibility& visibility() const noexcept { return visibility_; }
    bool isRegistered() const noexcept { return registered_; }
    bool isApplied() const noexcept { return applied_; }
    /// The visible demand last formed (the background demand while `readsInBackground`).
    const SensorsDemand& demand() const noexcept { return demand_; }
    bool readsInBackground() const noexcept { return readsInBackground_; }
    const std::optional<SensorsDemand>& unseenDemand() const noexcept { return unseenDemand_; }
    /// The module's demand for the store, from the current state.
    Demand storeDemand() const;

    // Set by the application core; `conditions`, `fanDetail` and `curveEditorOpen` take effect
    // at the next `refresh` (which the core runs after changing them, the latter two once
    // applied).
    SamplingConditions conditions{.isSessionActive = true};
    std::optional<SensorsDemand::FanDetail> fanDetail;
    bool curveEditorOpen = false;
    /// The wall clock the history panel's series are joined with the saved history against.
    std::function<Date()> wallClock = [] { return std::chrono::system_clock::now(); };
    /// Receives the fans of every sample that has fans, live-only ones included.
    std::function<void(const std::vector<FanReading>&)> onFans;
    /// The fans a sample without fans of its own shows instead (those fan control's helper drives
    /// on a machine without fans); none or empty: it shows none.
    std::function<std::vector<FanReading>()> fansElsewhere;
    /// What this machine and run give of the energy counters, for the CPU and GPU sources' notices;
    /// asked at each visible read. None: readable.
    std::function<EnergyCounterAccess()> energyCounters;
    /// Receives the hidden row ids whenever the user changes them.
    std::function<void(const Hidden&)> onHiddenChange;
    /// The demand for background history given the hidden rows; by default the background demand
    /// without graphics figures.
    BackgroundDemand backgroundDemand;

private:
    struct Self {
        SensorsController* controller;
        bool modelPending = false;
        bool panelPending = false;
    };

    SensorsDemand visibleDemand() const;
    void clear();
    void record(const SensorsSample& sample, MetricsStore& store, double interval);
    void record(std::string_view seriesKey, double value, Date date, MetricsStore& store, double interval);
    void modelDidChange();
    void sidePanelDidClose();
    /// Posts `deliver` to the main executor once per turn; it runs while the controller exists.
    static void deliver(const std::shared_ptr<Self>& self, bool Self::*pending,
                        void (SensorsController::*handler)());
    void panelDidChange();

    SensorsSettings settings_;
    DashboardModel& dashboard_;
    SensorsEngine& engine_;
    Executor& mainExecutor_;
    SamplingExtensionFactory makeExtension_;
    bool registered_ = false;
    bool applied_ = false;
    SensorsVisibility visibility_;
    SensorsDemand demand_;
    bool readsInBackground_ = false;
    std::optional<SensorsDemand> unseenDemand_;
    Hidden savedHidden_;
    Observation modelObservation_;
    Observation panelObservation_;
    SensorsSidePanel* sidePanel_ = nullptr;
    std::optional<std::string> showingHistoryRow_;
    std::optional<std::string> shownAnchor_;
    /// The history key being recorded, reused so that a pass builds no key strings.
    std::string historyKey_;
    /// What posted deliveries reach the controller through; cleared when it goes.
    std::shared_ptr<Self> self_;
};

}  // namespace varnel
