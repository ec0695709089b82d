#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>
#include "Foundation/Observed.h"
#include "UI/Values/CPUHistory.h"
#include "UI/Values/CPUPerformance.h"
#include "UI/Values/CoreLevel.h"
#include "UI/Values/CoreLoad.h"
#include "UI/Values/HistoryRange.h"
#include "UI/Values/LoadAverage.h"
#include "UI/ViewModels/ProcessList.h"

namespace varnel {

class EnergyCountersViewModel;

/// What the interface shows of the processor: copies of the latest CPU sample, the top processes,
/// the chart series of each range, the frequency and power figures, the live chart's span and the
/// range the CPU dropdown shows. Plain data: it samples, formats, persists and schedules nothing.
///
/// Writers: the application core's dashboard adapter (each sampling batch), the sensors controller
/// (`performance`) and the dropdown's range selector (`selectedRange`). Main thread only.
///
/// Every stored property is observed (Foundation/ObservationRegistry.h): a getter registers the
/// read; a setter stores an equal value silently (keeping the newer value) and announces any other
/// value once, returning whether it announced. Doubles compare by IEEE `==`, so NaN always
/// announces; optionals are equal when both are none or both hold equal values; lists compare
/// element by element; `performance` compares frequencies by their shown value. `history` never
/// compares equal: setting it and every `modifyHistory` announce. Derived values register what they
/// read. Not copyable or movable: observations point into the model.
class CPUViewModel {
public:
    using History = std::map<HistoryRange, CPUHistory>;

    CPUViewModel() = default;
    CPUViewModel(const CPUViewModel&) = delete;
    CPUViewModel& operator=(const CPUViewModel&) = delete;

    /// True once the first CPU sample has been copied in.
    bool hasData() const { return hasData_.get(); }
    bool setHasData(bool value) { return hasData_.set(value); }

    /// Fraction (0 to 1) of all processor time spent in user code, as the sample gives it.
    double user() const { return user_.get(); }
    bool setUser(double value) { return user_.set(value); }

    /// Fraction (0 to 1) of all processor time spent in the kernel, as the sample gives it.
    double system() const { return system_.get(); }
    bool setSystem(double value) { return system_.set(value); }

    /// The performance levels (core clusters), in the order of the sample.
    const std::vector<CoreLevel>& levels() const { return levels_.get(); }
    bool setLevels(const std::vector<CoreLevel>& value) { return levels_.set(value); }
    bool setLevels(std::vector<CoreLevel>&& value) { return levels_.set(std::move(value)); }

    /// One entry per logical core: its id, its level's id and its usage (0 to 1).
    const std::vector<CoreLoad>& cores() const { return cores_.get(); }
    bool setCores(const std::vector<CoreLoad>& value) { return cores_.set(value); }
    bool setCores(std::vector<CoreLoad>&& value) { return cores_.set(std::move(value)); }

    const std::optional<LoadAverage>& loadAverage() const { return loadAverage_.get(); }
    bool setLoadAverage(std::optional<LoadAverage> value) { return loadAverage_.set(value); }

    /// Time since the machine started, in whole seconds.
    double uptime() const { return uptime_.get(); }
    bool setUptime(double value) { return uptime_.set(value); }

    /// The top processes by CPU use; null while no list is held.
    const ProcessList& processes() const { return processes_.get(); }
    bool setProcesses(ProcessList value) { return processes_.set(std::move(value)); }

    /// The user and system series of each range that has data.
    const History& history() const { return history_.get(); }
    bool setHistory(const History& value) { return history_.set(value); }
    bool setHistory(History&& value) { return history_.set(std::move(value)); }
    /// Edits the map in place with `edit(History&)` and announces the change, whatever the edit
    /// did: replacing one range's entry copies nothing else. Returns what `edit` returns.
    template <class Edit>
    decltype(auto) modifyHistory(Edit&& edit) {
        return history_.modify(std::forward<Edit>(edit));
    }

    /// The frequency rows, the CPU power and whether it is estimated; none while the sensors module
    /// is off.
    const std::optional<CPUPerformance>& performance() const { return performance_.get(); }
    bool setPerformance(const std::optional<CPUPerformance>& value) { return performance_.set(value); }
    bool setPerformance(std::optional<CPUPerformance>&& value) { return performance_.set(std::move(value)); }

    /// The energy-counter model, attached by the application; none before. Where it says the
    /// machine has no energy counters, the dropdown offers no frequency and power
    /// (`offersCPUFrequencyAndPower`). It must outlive this model or be detached first.
    EnergyCountersViewModel* energyCounters() const { return energyCounters_.get(); }
    void setEnergyCounters(EnergyCountersViewModel* value) { energyCounters_.set(value); }

    /// The span the live chart covers, in seconds.
    double liveWindow() const { return liveWindow_.get(); }
    bool setLiveWindow(double value) { return liveWindow_.set(value); }

    /// The range the CPU dropdown's history card shows.
    HistoryRange selectedRange() const { return selectedRange_.get(); }
    bool setSelectedRange(HistoryRange value) { return selectedRange_.set(value); }

    /// `user` + `system`, at most 1; 1 when the sum is not a number.
    double total() const;
    /// 1 − (`user` + `system`) when the sum is below 1 and the difference at least 0; else 0.
    double idle() const;
    /// The history stored under `live`; without one, two empty series (capacity 1, 2 s interval).
    CPUHistory live() const;
    /// The cores whose level is `level`, in stored order.
    std::vector<CoreLoad> cores(std::int64_t level) const;
    /// The mean usage of the cores of `level`, summed in stored order; none when it has no cores.
    std::optional<double> average(std::int64_t level) const;

private:
    Observed<bool> hasData_{false};
    Observed<double> user_{0};
    Observed<double> system_{0};
    Observed<std::vector<CoreLevel>> levels_;
    Observed<std::vector<CoreLoad>> cores_;
    Observed<std::optional<LoadAverage>> loadAverage_;
    Observed<double> uptime_{0};
    Observed<ProcessList, SameProcessList> processes_;
    Observed<History, NeverEqual> history_;
    Observed<std::optional<CPUPerformance>> performance_;
    Observed<EnergyCountersViewModel*, NeverEqual> energyCounters_{nullptr};
    Observed<double> liveWindow_{120};
    Observed<HistoryRange> selectedRange_{HistoryRange::live};
};

}  // namespace varnel
