#pragma once

#include <map>
#include <optional>
#include <string>
#include "Foundation/Observed.h"
#include "UI/Values/ChartSeries.h"
#include "UI/Values/GPUPerformance.h"
#include "UI/Values/HistoryRange.h"

namespace varnel {

/// What the interface shows of the graphics processor: copies of the latest GPU sample, the chart
/// series of each range, the frequency, power and temperature figures and the live chart's span.
/// It has no range of its own (the CPU dropdown's range serves both). Plain data: it samples,
/// formats, persists and schedules nothing.
///
/// Writers: the application core's dashboard adapter and the sensors controller (`performance`).
/// Main thread only. Observed properties follow the rules of CPUViewModel: equal values are stored
/// silently, NaN always announces, optionals are equal when both are none or hold equal values,
/// `performance` compares every field, and `history` announces every write. Not copyable or
/// movable.
class GPUViewModel {
public:
    using History = std::map<HistoryRange, SharedSeries>;

    GPUViewModel() = default;
    GPUViewModel(const GPUViewModel&) = delete;
    GPUViewModel& operator=(const GPUViewModel&) = delete;

    /// True once the first GPU sample has been copied in.
    bool hasData() const { return hasData_.get(); }
    bool setHasData(bool value) { return hasData_.set(value); }

    /// True once sampled without a device behind the figures: no model name and none of them.
    bool hasNoDevice() const {
        return hasData() && !name() && !deviceUtilization() && !rendererUtilization() &&
               !tilerUtilization() && !memoryInUseBytes();
    }

    /// The graphics processor's model name.
    const std::optional<std::string>& name() const { return name_.get(); }
    bool setName(const std::optional<std::string>& value) { return name_.set(value); }
    bool setName(std::optional<std::string>&& value) { return name_.set(std::move(value)); }

    /// Fractions (0 to 1) of time the device, the renderer and the tiler are busy.
    std::optional<double> deviceUtilization() const { return deviceUtilization_.get(); }
    bool setDeviceUtilization(std::optional<double> value) { return deviceUtilization_.set(value); }
    std::optional<double> rendererUtilization() const { return rendererUtilization_.get(); }
    bool setRendererUtilization(std::optional<double> value) { return rendererUtilization_.set(value); }
    std::optional<double> tilerUtilization() const { return tilerUtilization_.get(); }
    bool setTilerUtilization(std::optional<double> value) { return tilerUtilization_.set(value); }

    /// Memory in use by the GPU, in bytes.
    std::optional<double> memoryInUseBytes() const { return memoryInUseBytes_.get(); }
    bool setMemoryInUseBytes(std::optional<double> value) { return memoryInUseBytes_.set(value); }

    /// One series for each range that has data.
    const History& history() const { return history_.get(); }
    bool setHistory(const History& value) { return history_.set(value); }
    bool setHistory(History&& value) { return history_.set(std::move(value)); }
    /// Edits the map in place with `edit(History&)` and announces the change, whatever the edit
    /// did. Returns what `edit` returns.
    template <class Edit>
    decltype(auto) modifyHistory(Edit&& edit) {
        return history_.modify(std::forward<Edit>(edit));
    }

    /// The GPU frequency, power, highest temperature and its unit; none while the sensors module
    /// is off.
    const std::optional<GPUPerformance>& performance() const { return performance_.get(); }
    bool setPerformance(std::optional<GPUPerformance> value) { return performance_.set(value); }

    /// The span the live chart covers, in seconds.
    double liveWindow() const { return liveWindow_.get(); }
    bool setLiveWindow(double value) { return liveWindow_.set(value); }

    /// The series stored under `live`; without one, an empty series (capacity 1, 2 s interval).
    SharedSeries live() const;

private:
    Observed<bool> hasData_{false};
    Observed<std::optional<std::string>> name_;
    Observed<std::optional<double>> deviceUtilization_;
    Observed<std::optional<double>> rendererUtilization_;
    Observed<std::optional<double>> tilerUtilization_;
    Observed<std::optional<double>> memoryInUseBytes_;
    Observed<History, NeverEqual> history_;
    Observed<std::optional<GPUPerformance>> performance_;
    Observed<double> liveWindow_{120};
};

/// The one rule by which every place that offers the GPU's figures (the CPU dropdown's GPU card, the
/// Sensors page's GPU power and GPU source) offers them: unless the GPU reader found no graphics
/// processor (`hasNoDevice`). Without a model, or before the first GPU sample, they are offered.
/// Registers the reads of the figures `hasNoDevice` reads.
bool offersGPU(const GPUViewModel* gpu);

/// The one line every place that keeps a GPU figure shows where none can be read: why.
std::string gpuUnavailableText();
/// The same line for the GPU figures kept in the sensors item: its temperature, its power or both
/// (the power alone gives `gpuUnavailableText()`).
std::string gpuUnavailableText(bool temperature, bool power);
/// The same line for the GPU's usage, which the CPU & GPU item shows beside or instead of the CPU's.
std::string gpuUsageUnavailableText();

}  // namespace varnel
