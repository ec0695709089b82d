#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include "Foundation/Observed.h"
#include "UI/Values/BatteryChargeHold.h"
#include "UI/Values/BatteryCondition.h"
#include "UI/Values/BatteryState.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/HistoryRange.h"
#include "UI/ViewModels/ProcessList.h"

namespace varnel {

/// What the interface shows of the battery and the power supply: presence, charge, charging
/// state, charge hold, time remaining, cycle count, health and condition, the battery, adapter and
/// system power, the processes using the most power, the charge series of each range, the live
/// chart's span and the range the battery dropdown shows. Plain data: it samples, formats,
/// persists and schedules nothing.
///
/// Unlike the other module models, the live chart spans an hour from the start (`liveWindow`
/// 3600 s) and the dropdown opens on the hour range.
///
/// Writers: the application core's dashboard adapter and the dropdown's range selector. Main
/// thread only. Observed properties follow the rules of CPUViewModel: equal values are stored
/// silently, NaN always announces, optionals are equal when both are none or hold equal values,
/// `chargeHold` by case and limit, `condition` by case and text, and `history` announces every
/// write. Not copyable or movable.
class BatteryViewModel {
public:
    using History = std::map<HistoryRange, SharedSeries>;

    BatteryViewModel() = default;
    BatteryViewModel(const BatteryViewModel&) = delete;
    BatteryViewModel& operator=(const BatteryViewModel&) = delete;

    /// Whether the machine has a battery: none until known, true once a battery sample arrives,
    /// false while the battery module is reported unavailable.
    std::optional<bool> isPresent() const { return isPresent_.get(); }
    bool setIsPresent(std::optional<bool> value) { return isPresent_.set(value); }

    /// The charge as a fraction (0 to 1) of the full charge.
    std::optional<double> level() const { return level_.get(); }
    bool setLevel(std::optional<double> value) { return level_.set(value); }

    std::optional<BatteryState> state() const { return state_.get(); }
    bool setState(std::optional<BatteryState> value) { return state_.set(value); }

    /// Why a plugged-in battery is not charging; none otherwise.
    const std::optional<BatteryChargeHold>& chargeHold() const { return chargeHold_.get(); }
    bool setChargeHold(std::optional<BatteryChargeHold> value) { return chargeHold_.set(value); }

    /// Seconds until empty while discharging, until full otherwise; none without an estimate.
    std::optional<double> timeRemaining() const { return timeRemaining_.get(); }
    bool setTimeRemaining(std::optional<double> value) { return timeRemaining_.set(value); }

    std::optional<std::int64_t> cycleCount() const { return cycleCount_.get(); }
    bool setCycleCount(std::optional<std::int64_t> value) { return cycleCount_.set(value); }

    /// The full-charge capacity as a fraction of the design capacity, at most 1.
    std::optional<double> health() const { return health_.get(); }
    bool setHealth(std::optional<double> value) { return health_.set(value); }

    const std::optional<BatteryCondition>& condition() const { return condition_.get(); }
    bool setCondition(const std::optional<BatteryCondition>& value) { return condition_.set(value); }
    bool setCondition(std::optional<BatteryCondition>&& value) { return condition_.set(std::move(value)); }

    /// Watts: through the battery, the connected adapter's rating (none when not on external power
    /// or not told), and what the whole machine draws.
    std::optional<double> batteryPower() const { return batteryPower_.get(); }
    bool setBatteryPower(std::optional<double> value) { return batteryPower_.set(value); }
    std::optional<double> adapterWatts() const { return adapterWatts_.get(); }
    bool setAdapterWatts(std::optional<double> value) { return adapterWatts_.set(value); }
    std::optional<double> systemPower() const { return systemPower_.get(); }
    bool setSystemPower(std::optional<double> value) { return systemPower_.set(value); }

    /// The processes using the most power: `value` in milliwatts, no secondary value. Null while no
    /// list is held.
    const ProcessList& processes() const { return processes_.get(); }
    bool setProcesses(ProcessList value) { return processes_.set(std::move(value)); }

    /// The charge series (fraction 0 to 1) of each range that has data.
    const History& history() const { return history_.get(); }
    bool setHistory(const History& value) { return history_.set(value); }
    bool setHistory(History&& value) { return history_.set(std::move(value)); }
    /// Edits the map in place with `edit(History&)` and announces the change, whatever the edit
    /// did. Returns what `edit` returns.
    template <class Edit>
    decltype(auto) modifyHistory(Edit&& edit) {
        return history_.modify(std::forward<Edit>(edit));
    }

    /// The span the live chart covers, in seconds.
    double liveWindow() const { return liveWindow_.get(); }
    bool setLiveWindow(double value) { return liveWindow_.set(value); }

    /// The range the battery dropdown's history card shows.
    HistoryRange selectedRange() const { return selectedRange_.get(); }
    bool setSelectedRange(HistoryRange value) { return selectedRange_.set(value); }

    /// Whether `level` holds a value (every battery sample carries a charge).
    bool hasData() const { return level().has_value(); }

private:
    Observed<std::optional<bool>> isPresent_;
    Observed<std::optional<double>> level_;
    Observed<std::optional<BatteryState>> state_;
    Observed<std::optional<BatteryChargeHold>> chargeHold_;
    Observed<std::optional<double>> timeRemaining_;
    Observed<std::optional<std::int64_t>> cycleCount_;
    Observed<std::optional<double>> health_;
    Observed<std::optional<BatteryCondition>> condition_;
    Observed<std::optional<double>> batteryPower_;
    Observed<std::optional<double>> adapterWatts_;
    Observed<std::optional<double>> systemPower_;
    Observed<ProcessList, SameProcessList> processes_;
    Observed<History, NeverEqual> history_;
    Observed<double> liveWindow_{3600};
    Observed<HistoryRange> selectedRange_{HistoryRange::hour};
};

}  // namespace varnel
