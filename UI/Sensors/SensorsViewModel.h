#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/Executor.h"
#include "Foundation/Observed.h"
#include "UI/Sensors/SensorCardRow.h"
#include "UI/Sensors/SensorFanRow.h"
#include "UI/Sensors/SensorFrequencyRow.h"
#include "UI/Sensors/SensorOthersState.h"
#include "UI/Sensors/SensorPower.h"
#include "UI/Sensors/SensorRowInfo.h"
#include "UI/Sensors/SensorTemperatureRow.h"
#include "UI/Sensors/SensorsHistory.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/HistoryRange.h"
#include "UI/Values/TemperatureUnit.h"

namespace varnel {

class EnergyCountersViewModel;
class FanControlViewModel;
class GPUViewModel;
// Foundation/Task.h; not included here, as its `detail` namespace would clash with the sensors
// source texts' `detail` function wherever both are seen.
template <typename T>
class Task;

/// The observable model behind the sensors dropdown, its cards and the history panel beside it.
/// It reads no sensor: the sensors controller pushes every figure in after each pass, the views
/// read it and report pointer and click events back.
///
/// Publishing: every setter stores what it is given (the newer value is kept) but announces only a
/// change that shows on screen: rows compare by their shown equality, the power figures by their
/// shown keys, plain values by `==`. `history`, `historySeries`, `fanControl`, `hide` and
/// `incrementHistoryRevision` announce every time. A setter with follow-up work (the fan and
/// level title caches, closing the panel) does it in the same observation batch; a controller
/// that writes a whole pass opens one `MutationBatch` around its writes.
///
/// History panel: open while the pointer rests on a row, kept while the pointer is inside the
/// panel, closed 0.25 s after the pointer has left both, or later while the pointer is still on its
/// way to the panel (`setPanelApproach`); a click pins it until a second click or another close. The delayed
/// close is one cancellable task on the main executor
/// (`setMainExecutor`); a close still pending when the model goes is cancelled and does nothing.
///
/// Main thread only. Not copyable or movable.
class SensorsViewModel {
public:
    /// Supplies the chart series of a row id over a range; a null series means none.
    using HistorySeries = std::function<SharedSeries(std::string_view rowID, HistoryRange range)>;
    /// The wait of the delayed close: completes once `duration` has passed, or early when the
    /// task is cancelled (the close checks cancellation afterwards).
    using WaitBeforeClosing = std::function<Task<void>(Duration duration)>;
    using HiddenRowIDs = std::set<std::string, std::less<>>;
    using Histories = std::map<HistoryRange, SensorsHistory>;

    /// The pause between the pointer leaving both the row and the panel and the panel closing.
    static constexpr Duration closeDelay = std::chrono::milliseconds(250);
    /// How often, once the pause is over, the close asks again whether the pointer is still on its
    /// way to the panel.
    static constexpr Duration approachInterval = std::chrono::milliseconds(60);

    /// What the window side knows of the pointer between the row and the panel: `begin` when the
    /// pointer has left the row or the panel (the close's pause starts), `onItsWay` when the pause
    /// is over and again every `approachInterval` while it answers true, the close waiting on.
    struct PanelApproach {
        std::function<void()> begin;
        std::function<bool()> onItsWay;
    };

    SensorsViewModel();
    ~SensorsViewModel();
    SensorsViewModel(const SensorsViewModel&) = delete;
    SensorsViewModel& operator=(const SensorsViewModel&) = delete;

    // MARK: Figures delivered by the sensors controller

    /// Whether the application has delivered sensor data.
    bool hasData() const { return hasData_.get(); }
    bool setHasData(bool value) { return hasData_.set(value); }

    /// One row per temperature group.
    const std::vector<SensorTemperatureRow>& temperatures() const { return temperatures_.get(); }
    bool setTemperatures(std::vector<SensorTemperatureRow> value) {
        return temperatures_.set(std::move(value));
    }

    /// Whether the unidentified-sensors section is open (the controller searches for them only then).
    bool isOthersExpanded() const { return isOthersExpanded_.get(); }
    bool setIsOthersExpanded(bool value) { return isOthersExpanded_.set(value); }

    /// The unidentified-sensors section: collapsed until opened.
    const SensorOthersState& others() const { return others_.get(); }
    bool setOthers(SensorOthersState value) { return others_.set(std::move(value)); }

    /// The fan-control model shown in the fans card, attached by the application; none before.
    /// It must outlive this model or be detached first.
    FanControlViewModel* fanControl() const { return fanControl_.get(); }
    void setFanControl(FanControlViewModel* value) { fanControl_.set(value); }

    /// The exact power figures' model, attached by the application; none before. While its switch
    /// is off on a machine with energy counters, the CPU and memory power rows without a figure
    /// say that exact power would give it. It must outlive this model or be detached first.
    EnergyCountersViewModel* energyCounters() const { return energyCounters_.get(); }
    void setEnergyCounters(EnergyCountersViewModel* value) { energyCounters_.set(value); }

    /// The GPU reader's model, attached by the application; none before. Where it found no graphics
    /// processor (`offersGPU`), the header has no GPU ring and the GPU source's notice says so. It
    /// must outlive this model or be detached first.
    GPUViewModel* gpu() const { return gpu_.get(); }
    void setGPU(GPUViewModel* value) { gpu_.set(value); }

    /// One row per fan, by index. Every assignment refreshes the fan title cache.
    const std::vector<SensorFanRow>& fans() const { return fans_.get(); }
    bool setFans(std::vector<SensorFanRow> value);

    /// The power, voltage and current figures.
    const SensorPower& power() const { return power_.get(); }
    bool setPower(SensorPower value) { return power_.set(std::move(value)); }

    /// The GPU frequency row, if any.
    const std::optional<SensorFrequencyRow>& gpuFrequency() const { return gpuFrequency_.get(); }
    bool setGPUFrequency(std::optional<SensorFrequencyRow> value) {
        return gpuFrequency_.set(std::move(value));
    }

    /// One row per CPU cluster. Every assignment refreshes the level title cache.
    const std::vector<SensorFrequencyRow>& cpuFrequencies() const { return cpuFrequencies_.get(); }
    bool setCPUFrequencies(std::vector<SensorFrequencyRow> value);

    /// Whether the CPU, Neural Engine and memory power rows and the CPU frequency rows are shown.
    /// Turning it off closes a panel open on one of those rows.
    bool showsCPUPerformance() const { return showsCPUPerformance_.get(); }
    bool setShowsCPUPerformance(bool value);

    /// Source notices shown above the cards.
    const std::vector<std::string>& notices() const { return notices_.get(); }
    bool setNotices(std::vector<std::string> value) { return notices_.set(std::move(value)); }

    /// The unit of every temperature shown; at first the current region's.
    TemperatureUnit unit() const { return unit_.get(); }
    bool setUnit(TemperatureUnit value) { return unit_.set(value); }

    /// The fallback chart series of `series`, by range. Announces every assignment.
    const Histories& history() const { return history_.get(); }
    void setHistory(Histories value) { history_.set(std::move(value)); }

    /// The span the live chart range covers, in seconds.
    double liveWindow() const { return liveWindow_.get(); }
    bool setLiveWindow(double value) { return liveWindow_.set(value); }

    /// The row ids the user hid.
    const HiddenRowIDs& hiddenRowIDs() const { return hiddenRowIDs_.get(); }
    bool setHiddenRowIDs(HiddenRowIDs value) { return hiddenRowIDs_.set(std::move(value)); }

    /// The row whose history panel is open.
    const std::optional<std::string>& historyPanelRowID() const { return historyPanelRowID_.get(); }
    /// The row whose panel a click pinned; when set, it equals `historyPanelRowID`.
    const std::optional<std::string>& pinnedRowID() const { return pinnedRowID_.get(); }
    /// The anchor the panel is placed beside: "sensors." + the anchor key.
    const std::optional<std::string>& historyPanelAnchorID() const { return historyPanelAnchorID_.get(); }

    /// The range the panel's chart shows.
    HistoryRange historyPanelRange() const { return historyPanelRange_.get(); }
    bool setHistoryPanelRange(HistoryRange value) { return historyPanelRange_.set(value); }

    /// The source of a row's chart series, installed by the application; empty until then.
    /// Announces every assignment.
    const HistorySeries& historySeries() const { return historySeries_.get(); }
    void setHistorySeries(HistorySeries value) { historySeries_.set(std::move(value)); }

    /// Counts sensors passes while a panel is open, so that its chart is rebuilt.
    std::int64_t historyRevision() const { return historyRevision_.get(); }
    bool setHistoryRevision(std::int64_t value) { return historyRevision_.set(value); }
    /// Adds one (wrapping rather than overflowing) and announces.
    void incrementHistoryRevision();

    /// Merges the rows of a pass that reads only live temperatures and fans (an empty list leaves
    /// its field alone); stores the result only when it shows something new. Fans given without a
    /// target speed or manual flag keep the ones known.
    void applyLive(std::span<const SensorTemperatureRow> temperatures, std::span<const SensorFanRow> fans);

    /// Empties every figure: no data, no rows, every power figure missing, others collapsed, no
    /// notices, no history; an open panel is closed. One batch.
    void clearData();

    // MARK: Derived reads (computed on each read)

    /// The row `id` resolved for the history panel: title, current figure and unit; none for an id
    /// naming no current row.
    std::optional<SensorRowInfo> row(std::string_view id) const;
    /// The chart series of `id` over `range`: the installed `historySeries`' answer when there is
    /// one installed, else the stored `history` of the range for "temperature.cpu",
    /// "temperature.gpu" and "power.system"; null for none.
    SharedSeries series(std::string_view id, HistoryRange range) const;

    struct PanelHeader {
        std::string title{};
        std::string subtitle{};
        friend bool operator==(const PanelHeader&, const PanelHeader&) = default;
    };
    /// The open panel's title and subtitle; none when no panel is open or its row has no title.
    std::optional<PanelHeader> historyPanelHeader() const;

    /// The title of a row id; none for an id naming no row.
    std::optional<std::string> rowTitle(std::string_view id) const;
    /// The title of a series id: `rowTitle`, else a CPU level known from earlier frequency rows
    /// ("<level> cores"), else "CPU (<level>)" for any other "frequency." id.
    std::optional<std::string> title(std::string_view id) const;

    struct PowerAndAdapterRows {
        std::vector<SensorCardRow> power{};
        /// The power adapter card: its rows when two or three are shown, else empty.
        std::vector<SensorCardRow> adapter{};
        friend bool operator==(const PowerAndAdapterRows&, const PowerAndAdapterRows&) = default;
    };
    /// The rows of the power card and of the power adapter card; a lone adapter row goes to the
    /// power card under its long title.
    PowerAndAdapterRows powerAndAdapterRows() const;
    /// The voltage card: the internal bus voltage when it has a figure and is not hidden.
    std::vector<SensorCardRow> voltageRows() const;

    /// The fan's title: its cached name, else by position, else "Fan" for a lone fan, else
    /// "Fan <index + 1>".
    std::string fanTitle(const SensorFanRow& fan) const;
    /// The largest place of a fan's speed between its limits (a stopped fan counts 0), or none
    /// when no fan has a speed and usable limits.
    std::optional<double> fanFraction() const;
    /// Whether the frequency card has a row to show.
    bool hasFrequencyRows() const;
    bool isHidden(std::string_view id) const;
    /// Whether the energy counter behind the power row `id` stalled / is estimated.
    bool isNotUpdating(std::string_view id) const;
    bool isEstimated(std::string_view id) const;
    bool isHistoryPanelPinned() const { return pinnedRowID_.get().has_value(); }

    // MARK: Events from the views

    /// The pointer entered (`inside`) or left a row or header ring; `anchorKey` none means the
    /// row id itself.
    void rowHover(std::string_view id, bool inside, std::optional<std::string_view> anchorKey = std::nullopt);
    /// A click on a row: pins its panel, or closes it when it is the pinned one.
    void rowClick(std::string_view id, std::optional<std::string_view> anchorKey = std::nullopt);
    /// The pointer entered or left the history panel.
    void panelHover(bool inside);
    /// A click on the dropdown outside the rows: closes an open panel.
    void backgroundClick();
    /// Hides the row `id` (always announced); closes its panel when open.
    void hide(std::string_view id);
    /// Shows the hidden row `id` again; nothing when it is not hidden.
    void showAgain(std::string_view id);
    /// Closes the panel at once, unpinned, and forgets the pointer.
    void closeHistoryPanel();

    // MARK: Wiring

    /// The main executor the delayed close runs on; it must outlive this model. Until one is set,
    /// a close that would wait happens at once.
    void setMainExecutor(Executor* executor) { mainExecutor_ = executor; }
    /// Replaces the wait of the delayed close (by default a sleep on the executor's continuous
    /// clock); an empty function restores the default.
    void setWaitBeforeClosing(WaitBeforeClosing wait);
    /// Lets the delayed close wait for a pointer on its way to the panel; an empty one (the
    /// default) closes after the pause whatever the pointer does.
    void setPanelApproach(PanelApproach approach) { approach_ = std::move(approach); }

    /// The "Fan <n>" title of an unpositioned fan among several.
    static std::string numberedFanTitle(std::int64_t number);

private:
    void updateFanNames();
    void updateLevelTitles();
    void closeIfCPUPerformanceRow();
    void showHistoryPanel(std::string_view id, std::optional<std::string_view> anchorKey);
    void cancelClose();
    void scheduleClose();
    /// The end of the delayed close: closes unless something holds the panel open again.
    void finishDelayedClose();
    /// Whether the close, due now, waits on for the pointer on its way to the panel.
    bool waitsForApproach() const;
    bool isCPUPerformanceRow(std::string_view id) const;
    const SensorTemperatureRow* temperatureRow(std::string_view id) const;
    std::optional<SensorCardRow> powerRow(std::string_view id, const std::string& label,
                                          std::optional<double> figure) const;
    std::vector<SensorCardRow> adapterRows() const;

    static Task<void> closeAfterWait(std::weak_ptr<SensorsViewModel*> model, WaitBeforeClosing wait);

    /// The pending delayed close (its task handle), kept out of this header.
    struct CloseTask;

    Observed<bool> hasData_{false};
    Observed<std::vector<SensorTemperatureRow>> temperatures_;
    Observed<bool> isOthersExpanded_{false};
    Observed<SensorOthersState> others_{SensorOthersState::collapsed()};
    Observed<FanControlViewModel*, NeverEqual> fanControl_{nullptr};
    Observed<EnergyCountersViewModel*, NeverEqual> energyCounters_{nullptr};
    Observed<GPUViewModel*, NeverEqual> gpu_{nullptr};
    Observed<std::vector<SensorFanRow>> fans_;
    Observed<std::map<std::int64_t, std::string>> fanNames_;
    Observed<SensorPower> power_;
    Observed<std::optional<SensorFrequencyRow>> gpuFrequency_;
    Observed<std::vector<SensorFrequencyRow>> cpuFrequencies_;
    Observed<std::map<std::string, std::string, std::less<>>> levelTitles_;
    Observed<bool> showsCPUPerformance_{false};
    Observed<std::vector<std::string>> notices_;
    Observed<TemperatureUnit> unit_;
    Observed<Histories, NeverEqual> history_;
    Observed<double> liveWindow_{120};
    Observed<HiddenRowIDs> hiddenRowIDs_;
    Observed<std::optional<std::string>> historyPanelRowID_;
    Observed<std::optional<std::string>> pinnedRowID_;
    Observed<std::optional<std::string>> historyPanelAnchorID_;
    Observed<HistoryRange> historyPanelRange_{HistoryRange::live};
    Observed<HistorySeries, NeverEqual> historySeries_;
    Observed<std::int64_t> historyRevision_{0};
    Observed<std::optional<std::string>> hoveredRowID_;
    Observed<bool> isPanelHovered_{false};

    std::unique_ptr<CloseTask> closeTask_;
    WaitBeforeClosing waitBeforeClosing_;
    PanelApproach approach_;
    Executor* mainExecutor_ = nullptr;
    /// What the close task holds weakly: points at this model while it lives.
    std::shared_ptr<SensorsViewModel*> self_;
};

}  // namespace varnel
