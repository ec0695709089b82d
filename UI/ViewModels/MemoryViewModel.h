#pragma once

#include <map>
#include <optional>
#include "Foundation/Observed.h"
#include "UI/Values/HistoryRange.h"
#include "UI/Values/MemoryHistory.h"
#include "UI/Values/PressureLevel.h"
#include "UI/ViewModels/ProcessList.h"

namespace varnel {

/// What the interface shows of the machine's memory: the byte figures of the latest sample, the
/// pressure and its level, swap use, the top processes by memory, the chart series of each range,
/// the live chart's span and the range the memory dropdown shows. Plain data: it samples, formats,
/// persists and schedules nothing.
///
/// Writers: the application core's dashboard adapter (which skips byte figures that would be shown
/// the same, so the stored figures may lag the sample by less than their shown precision) and the
/// dropdown's range selector. Main thread only. Observed properties follow the rules of
/// CPUViewModel: equal values are stored silently, NaN always announces, optionals are equal when
/// both are none or hold equal values, and `history` announces every write. Not copyable or
/// movable.
class MemoryViewModel {
public:
    using History = std::map<HistoryRange, MemoryHistory>;

    MemoryViewModel() = default;
    MemoryViewModel(const MemoryViewModel&) = delete;
    MemoryViewModel& operator=(const MemoryViewModel&) = delete;

    /// True once the first memory sample has been copied in.
    bool hasData() const { return hasData_.get(); }
    bool setHasData(bool value) { return hasData_.set(value); }

    /// Byte figures: physical memory, memory used by applications, wired memory, memory held by the
    /// compressor, cached files and free memory.
    double totalBytes() const { return totalBytes_.get(); }
    bool setTotalBytes(double value) { return totalBytes_.set(value); }
    double appBytes() const { return appBytes_.get(); }
    bool setAppBytes(double value) { return appBytes_.set(value); }
    double wiredBytes() const { return wiredBytes_.get(); }
    bool setWiredBytes(double value) { return wiredBytes_.set(value); }
    double compressedBytes() const { return compressedBytes_.get(); }
    bool setCompressedBytes(double value) { return compressedBytes_.set(value); }
    /// The system compresses memory; without a compressor there is no compressed figure to show.
    bool hasCompressor() const { return hasCompressor_.get(); }
    bool setHasCompressor(bool value) { return hasCompressor_.set(value); }
    double cachedBytes() const { return cachedBytes_.get(); }
    bool setCachedBytes(double value) { return cachedBytes_.set(value); }
    double freeBytes() const { return freeBytes_.get(); }
    bool setFreeBytes(double value) { return freeBytes_.set(value); }

    /// Memory pressure as a fraction (0 to 1).
    std::optional<double> pressure() const { return pressure_.get(); }
    bool setPressure(std::optional<double> value) { return pressure_.set(value); }

    /// The system's pressure level; keeps its last value while samples carry none.
    PressureLevel pressureLevel() const { return pressureLevel_.get(); }
    bool setPressureLevel(PressureLevel value) { return pressureLevel_.set(value); }

    /// Swap in use and swap allocated, in bytes.
    std::optional<double> swapUsedBytes() const { return swapUsedBytes_.get(); }
    bool setSwapUsedBytes(std::optional<double> value) { return swapUsedBytes_.set(value); }
    std::optional<double> swapTotalBytes() const { return swapTotalBytes_.get(); }
    bool setSwapTotalBytes(std::optional<double> value) { return swapTotalBytes_.set(value); }

    /// The top processes by memory; null while no list is held.
    const ProcessList& processes() const { return processes_.get(); }
    bool setProcesses(ProcessList value) { return processes_.set(std::move(value)); }

    /// The used and pressure series of each range that has data.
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

    /// The range the memory dropdown's history card shows.
    HistoryRange selectedRange() const { return selectedRange_.get(); }
    bool setSelectedRange(HistoryRange value) { return selectedRange_.set(value); }

    /// `appBytes` + `wiredBytes` + `compressedBytes`, added in that order; cached and free memory
    /// are not used memory.
    double usedBytes() const;
    /// `usedBytes` ÷ `totalBytes` when `totalBytes` is above 0; otherwise (also when it is not a
    /// number) 0.
    double usedFraction() const;
    /// The history stored under `live`; without one, two empty series (capacity 1, 2 s interval).
    MemoryHistory live() const;

private:
    Observed<bool> hasData_{false};
    Observed<double> totalBytes_{0};
    Observed<double> appBytes_{0};
    Observed<double> wiredBytes_{0};
    Observed<double> compressedBytes_{0};
    Observed<bool> hasCompressor_{true};
    Observed<double> cachedBytes_{0};
    Observed<double> freeBytes_{0};
    Observed<std::optional<double>> pressure_;
    Observed<PressureLevel> pressureLevel_{PressureLevel::normal};
    Observed<std::optional<double>> swapUsedBytes_;
    Observed<std::optional<double>> swapTotalBytes_;
    Observed<ProcessList, SameProcessList> processes_;
    Observed<History, NeverEqual> history_;
    Observed<double> liveWindow_{120};
    Observed<HistoryRange> selectedRange_{HistoryRange::live};
};

}  // namespace varnel
