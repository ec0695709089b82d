#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Samples/DemandMap.h"
#include "Core/Samples/HistoryValue.h"
#include "Core/Samples/SampleBatch.h"
#include "Core/Samples/TieredHistory.h"
#include "Foundation/Observed.h"

namespace varnel {

/// The one store of the current measurements: the latest sample of each module, the three-tier
/// history of each built-in series, up to 64 named extension histories, the latest extension
/// payloads, the unavailable modules, the time of the last batch and each module's demand.
///
/// Main thread only, no locks. Samples, payloads, unavailable modules, lastUpdate and demand are
/// observed: reading them registers interest, and assigning them notifies only on a change (the
/// extension payloads notify on every assignment). The histories and onDemandChange are not
/// observed; a consumer that draws histories takes its cue from lastUpdate. One operation
/// (ingest, setDemand, reset) is one notification batch, delivered before it returns.
class MetricsStore {
public:
    /// The most extension histories the store keeps; a further key is refused.
    static constexpr std::size_t maximumExtensionHistories = 64;

    MetricsStore() = default;
    MetricsStore(const MetricsStore&) = delete;
    MetricsStore& operator=(const MetricsStore&) = delete;

    const std::optional<sampling::CPUSample>& cpu() const { return cpu_.get(); }
    const std::optional<sampling::MemorySample>& memory() const { return memory_.get(); }
    const std::optional<sampling::NetworkSample>& network() const { return network_.get(); }
    const std::optional<sampling::DisksSample>& disks() const { return disks_.get(); }
    const std::optional<sampling::BatterySample>& battery() const { return battery_.get(); }
    const std::optional<sampling::ProcessSample>& processes() const { return processes_.get(); }
    const std::optional<sampling::NetworkProcessSample>& networkProcesses() const {
        return networkProcesses_.get();
    }
    bool networkProcessesUnavailable() const { return networkProcessesUnavailable_.get(); }
    const std::optional<sampling::GPUSample>& gpu() const { return gpu_.get(); }
    const sampling::ExtensionPayloads& extensions() const { return extensions_.get(); }
    ModuleSet unavailableModules() const { return unavailableModules_.get(); }
    const std::optional<Date>& lastUpdate() const { return lastUpdate_.get(); }
    /// Every module with a non-empty demand.
    const DemandMap& demand() const { return demand_.get(); }

    const TieredHistory<sampling::CPUUsage>& cpuHistory() const noexcept { return cpuHistory_; }
    const TieredHistory<sampling::MemoryHistoryValue>& memoryHistory() const noexcept {
        return memoryHistory_;
    }
    const TieredHistory<sampling::TransferRates>& networkHistory() const noexcept { return networkHistory_; }
    const TieredHistory<sampling::DiskIORates>& diskHistory() const noexcept { return diskHistory_; }
    const TieredHistory<sampling::BatteryHistoryValue>& batteryHistory() const noexcept {
        return batteryHistory_;
    }
    const TieredHistory<sampling::GPUHistoryValue>& gpuHistory() const noexcept { return gpuHistory_; }
    /// Named extension histories of plain numbers, by key (the sensors use "sensors.<series>").
    const std::map<std::string, TieredHistory<double>, std::less<>>& extensionHistories() const noexcept {
        return extensionHistories_;
    }

    /// The module's demand, or the empty demand when it has none. Observed.
    Demand demandFor(ModuleID module) const { return demand_.get().valueOr(module); }
    /// False exactly when the module is in unavailableModules. Observed.
    bool isAvailable(ModuleID module) const { return !unavailableModules_.get().contains(module); }

    /// Stores a module's demand; an empty demand removes its entry. Setting the demand it already
    /// has changes nothing. When the network module loses detail or processes, its per-process
    /// traffic is cleared. onDemandChange runs after the notifications, on every effective change.
    void setDemand(Demand demand, ModuleID module);
    /// setDemand with the module's current demand united with `demand`.
    void addDemand(Demand demand, ModuleID module) { setDemand(demandFor(module) | demand, module); }
    /// setDemand with the module's current demand without the bits of `demand`.
    void removeDemand(Demand demand, ModuleID module) {
        setDemand(demandFor(module).subtracting(demand), module);
    }

    /// Takes in one pass's results: latest samples, history points at each sample's own
    /// timestamp with the interval its module's demand stands for, payloads, availability and
    /// lastUpdate.
    void ingest(const sampling::SampleBatch& batch);

    /// Appends a finite value to the extension history `key`, creating it when there is room
    /// (at most maximumExtensionHistories keys). Non-finite values are ignored. Notifies nobody.
    void recordExtensionHistory(std::string_view key, double value, Date date, double expectedInterval);
    /// Drops every extension history whose key begins with `prefix` (the empty prefix matches
    /// every key); the freed places count again toward the limit. Notifies nobody.
    void removeExtensionHistories(std::string_view prefix);

    /// Clears the samples, the six built-in histories, unavailableModules and lastUpdate. The
    /// demand, payloads and extension histories stay; onDemandChange is not called.
    void reset();

    /// Called on the main thread after every effective change of the demand, once the new state
    /// is in place. Not observed.
    std::function<void()> onDemandChange;

private:
    /// Assigns `sample` to `field` when no sample is stored or the stored one has another
    /// timestamp; returns whether it did.
    /// Assigns `sample` to `field`, announcing the change only when it differs from the stored one.
    template <class Sample>
    static void assign(Observed<std::optional<Sample>>& field, const Sample& sample);
    template <class Sample>
    static bool storeIfNew(Observed<std::optional<Sample>>& field, const Sample& sample);

    void ingestPerProcessTraffic(const sampling::SampleBatch& batch);

    Observed<std::optional<sampling::CPUSample>> cpu_;
    Observed<std::optional<sampling::MemorySample>> memory_;
    Observed<std::optional<sampling::NetworkSample>> network_;
    Observed<std::optional<sampling::DisksSample>> disks_;
    Observed<std::optional<sampling::BatterySample>> battery_;
    Observed<std::optional<sampling::ProcessSample>> processes_;
    Observed<std::optional<sampling::NetworkProcessSample>> networkProcesses_;
    Observed<bool> networkProcessesUnavailable_{false};
    Observed<std::optional<sampling::GPUSample>> gpu_;
    Observed<sampling::ExtensionPayloads, NeverEqual> extensions_;
    std::map<std::string, TieredHistory<double>, std::less<>> extensionHistories_;
    TieredHistory<sampling::CPUUsage> cpuHistory_;
    TieredHistory<sampling::MemoryHistoryValue> memoryHistory_;
    TieredHistory<sampling::TransferRates> networkHistory_;
    TieredHistory<sampling::DiskIORates> diskHistory_;
    TieredHistory<sampling::BatteryHistoryValue> batteryHistory_;
    TieredHistory<sampling::GPUHistoryValue> gpuHistory_;
    Observed<ModuleSet> unavailableModules_;
    Observed<std::optional<Date>> lastUpdate_;
    Observed<DemandMap> demand_;
};

}  // namespace varnel
