#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/Observed.h"
#include "UI/Values/FlowHistory.h"
#include "UI/Values/HistoryRange.h"
#include "UI/Values/VolumeInfo.h"
#include "UI/ViewModels/ProcessList.h"

namespace varnel {

/// What the interface shows of the disks: the mounted volumes with their size and free space, the
/// total read and write rates, the busiest processes by disk traffic, the chart series of each
/// range (`inbound` the read rate, `outbound` the write rate), the live chart's span and the range
/// the disks dropdown shows. Plain data: it samples, formats, persists and schedules nothing.
///
/// Writers: the application core's dashboard adapter and the dropdown's range selector. Main
/// thread only. Observed properties follow the rules of CPUViewModel: equal values are stored
/// silently, NaN always announces, optionals are equal when both are none or hold equal values,
/// `volumes` compares every field of every volume, and `history` announces every write. Not
/// copyable or movable.
class DisksViewModel {
public:
    using History = std::map<HistoryRange, FlowHistory>;

    DisksViewModel() = default;
    DisksViewModel(const DisksViewModel&) = delete;
    DisksViewModel& operator=(const DisksViewModel&) = delete;

    /// True once the first disks sample has been copied in.
    bool hasData() const { return hasData_.get(); }
    bool setHasData(bool value) { return hasData_.set(value); }

    /// The mounted volumes, in the order of the sample.
    const std::vector<VolumeInfo>& volumes() const { return volumes_.get(); }
    bool setVolumes(const std::vector<VolumeInfo>& value) { return volumes_.set(value); }
    bool setVolumes(std::vector<VolumeInfo>&& value) { return volumes_.set(std::move(value)); }

    /// The total read and write rates, bytes per second; none without a complete total.
    std::optional<double> readRate() const { return readRate_.get(); }
    bool setReadRate(std::optional<double> value) { return readRate_.set(value); }
    std::optional<double> writeRate() const { return writeRate_.get(); }
    bool setWriteRate(std::optional<double> value) { return writeRate_.set(value); }

    /// The busiest processes by disk traffic: `value` is the read rate, `secondaryValue` the write
    /// rate. Null while no list is held.
    const ProcessList& processes() const { return processes_.get(); }
    bool setProcesses(ProcessList value) { return processes_.set(std::move(value)); }

    /// The read and write series of each range that has data.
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

    /// The range the disks dropdown's history card shows.
    HistoryRange selectedRange() const { return selectedRange_.get(); }
    bool setSelectedRange(HistoryRange value) { return selectedRange_.set(value); }

    /// The first volume marked as the boot volume; without a mark, the first volume; none when
    /// there are none.
    std::optional<VolumeInfo> bootVolume() const;
    /// `bootVolume` for no id; otherwise the first volume whose id is `id` (whole, exact), and none
    /// when no volume has it: a chosen volume that is gone does not fall back to the boot volume.
    std::optional<VolumeInfo> volume(const std::optional<std::string>& id) const;
    /// The history stored under `live`; without one, two empty series (capacity 1, 2 s interval).
    FlowHistory live() const;

private:
    Observed<bool> hasData_{false};
    Observed<std::vector<VolumeInfo>> volumes_;
    Observed<std::optional<double>> readRate_;
    Observed<std::optional<double>> writeRate_;
    Observed<ProcessList, SameProcessList> processes_;
    Observed<History, NeverEqual> history_;
    Observed<double> liveWindow_{120};
    Observed<HistoryRange> selectedRange_{HistoryRange::live};
};

}  // namespace varnel
