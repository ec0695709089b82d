/*
 * Turns each sampling pass into store state. ingest copies every present sample into its observed
 * field and appends a history point, with an interval taken from the module's demand. It also
 * merges extension payloads and folds the batch's availability into unavailableModules, all inside
 * one MutationBatch. setDemand rewrites the demand map and runs onDemandChange only after that
 * batch has closed. assign reports a change only for a different sample, while storeIfNew also
 * refuses a sample whose timestamp matches the stored one.
 */
#include "Core/Samples/MetricsStore.h"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

/// The modules that carry a sample of their own in `batch`: the five built-in modules whose field
/// is present. The GPU figures count for no module; weather and sensors never have one.
ModuleSet modulesWithSamples(const sampling::SampleBatch& batch) {
    ModuleSet modules;
    if (batch.cpu) modules.insert(ModuleID::cpu);
    if (batch.memory) modules.insert(ModuleID::memory);
    if (batch.network) modules.insert(ModuleID::network);
    if (batch.disks) modules.insert(ModuleID::disks);
    if (batch.battery) modules.insert(ModuleID::battery);
    return modules;
}

// Battery samples are recorded as at least one-minute points: a battery changes slowly, and a
// shorter expected interval would turn every pause of a minute into a gap.
constexpr double minimumBatteryInterval = 60;

}  // namespace

template <class Sample>
void MetricsStore::assign(Observed<std::optional<Sample>>& field, const Sample& sample) {
    const std::optional<Sample>& stored = field.peek();
    if (stored && *stored == sample) return;  // an equal sample: nothing to announce
    // Copy-assigned into the stored sample, so its lists keep their capacity from batch to batch.
    field.modify([&](std::optional<Sample>& value) {
        if (value) {
            *value = sample;
        } else {
            value.emplace(sample);
        }
    });
}

template <class Sample>
bool MetricsStore::storeIfNew(Observed<std::optional<Sample>>& field, const Sample& sample) {
    const std::optional<Sample>& stored = field.peek();
    // Only the timestamp is compared: a repeated pass result is not stored again, and callers then
    // skip its history point.
    if (stored && stored->timestamp == sample.timestamp) return false;
    assign(field, sample);
    return true;
}

void MetricsStore::setDemand(Demand demand, ModuleID module) {
    const std::optional<Demand> entry = demand_.peek().find(module);
    // With an entry, return when it equals the new demand; with none, return when the new demand
    // is empty, since there is nothing to remove.
    if (entry ? *entry == demand : demand.isEmpty()) return;
    {
        MutationBatch batch;
        DemandMap map = demand_.peek();
        if (demand.isEmpty()) {
            map.erase(module);
        } else {
            map.set(module, demand);
        }
        demand_.set(map);
        // Per-process traffic needs both detail and processes. Clearing it inside the same batch
        // lets observers see it together with the demand change.
        if (module == ModuleID::network && !demand.contains(Demand{Demand::detail, Demand::processes})) {
            networkProcesses_.set(std::nullopt);
            networkProcessesUnavailable_.set(false);
        }
    }
    // Called through a copy: the callback may clear or replace itself.
    if (const auto callback = onDemandChange) callback();
}

void MetricsStore::ingest(const sampling::SampleBatch& batch) {
    MutationBatch mutation;
    const DemandMap& demands = demand_.peek();
    // A module absent from the map counts with the empty demand.
    const auto intervalOf = [&](ModuleID module) {
        return batch.expectedIntervalFor(demands.valueOr(module));
    };

    if (batch.cpu) {
        assign(cpu_, *batch.cpu);
        // Unlike disks and battery, the CPU, memory and network histories get a point from every
        // batch that carries their sample, whatever its timestamp.
        cpuHistory_.append(batch.cpu->total, batch.cpu->timestamp, intervalOf(ModuleID::cpu));
    }
    if (batch.memory) {
        const sampling::MemorySample& sample = *batch.memory;
        assign(memory_, sample);
        // The memory history value needs the pressure fraction, so a sample without one is stored
        // but leaves no point.
        if (sample.pressureFraction) {
            memoryHistory_.append(
                sampling::MemoryHistoryValue{sample.usedFraction(), *sample.pressureFraction},
                sample.timestamp, intervalOf(ModuleID::memory));
        }
    }
    if (batch.network) {
        assign(network_, *batch.network);
        // A network sample whose total is incomplete is still shown but leaves no history point.
        if (batch.network->isTotalComplete) {
            networkHistory_.append(batch.network->total, batch.network->timestamp,
                                   intervalOf(ModuleID::network));
        }
    }
    // The history point depends on storeIfNew having stored a new sample and on the total being
    // complete.
    if (batch.disks && storeIfNew(disks_, *batch.disks) && batch.disks->isTotalComplete) {
        diskHistory_.append(batch.disks->total, batch.disks->timestamp, intervalOf(ModuleID::disks));
    }
    if (batch.battery && storeIfNew(battery_, *batch.battery)) {
        const sampling::BatterySample& sample = *batch.battery;
        batteryHistory_.append(sampling::BatteryHistoryValue(sample.charge, sample.batteryPower),
                               sample.timestamp,
                               std::max(intervalOf(ModuleID::battery), minimumBatteryInterval));
    }
    if (batch.gpu) {
        const sampling::GPUSample& sample = *batch.gpu;
        assign(gpu_, sample);
        if (sample.deviceUtilization && sample.rendererUtilization && sample.tilerUtilization) {
            // GPU points use the CPU's interval: the background interval (or the batch's expected
            // interval) when the CPU part ran in the background, else the CPU demand's interval.
            const double interval = batch.backgroundParts.contains(ModuleID::cpu)
                                        ? batch.backgroundInterval.value_or(batch.expectedInterval)
                                        : intervalOf(ModuleID::cpu);
            gpuHistory_.append(
                sampling::GPUHistoryValue{*sample.deviceUtilization, *sample.rendererUtilization,
                                          *sample.tilerUtilization},
                sample.timestamp, interval);
        }
    }
    for (ModuleID module : allModuleIDs) {
        // An empty payload leaves the module's earlier payload in place; each set notifies,
        // because extensions_ compares never-equal.
        if (const sampling::ExtensionPayload& payload = batch.extensions[module]) {
            extensions_.modify([&](sampling::ExtensionPayloads& payloads) { payloads.set(module, payload); });
        }
    }
    if (batch.processes) storeIfNew(processes_, *batch.processes);
    ingestPerProcessTraffic(batch);

    if (!batch.unavailable.isEmpty()) {
        // The batch's unavailable modules are added to those already marked, and a battery marked
        // unavailable loses its stored sample.
        unavailableModules_.set(
            ModuleSet::fromBits(unavailableModules_.peek().bits() | batch.unavailable.bits()));
        if (batch.unavailable.contains(ModuleID::battery)) battery_.set(std::nullopt);
    }
    const ModuleSet unavailable = unavailableModules_.peek();
    const ModuleSet sampled = modulesWithSamples(batch);
    // This runs after the union, so a module both marked and sampled in one batch ends available.
    // For example, with {memory, battery} unavailable, a battery sample leaves {memory}.
    if ((unavailable.bits() & sampled.bits()) != 0) {
        unavailableModules_.set(ModuleSet::fromBits(unavailable.bits() & ~sampled.bits()));
    }
    lastUpdate_.set(batch.timestamp);
}

void MetricsStore::ingestPerProcessTraffic(const sampling::SampleBatch& batch) {
    // Without detail and processes in the network demand, the batch's per-process results are
    // ignored entirely.
    if (!demand_.peek().valueOr(ModuleID::network).contains(Demand{Demand::detail, Demand::processes}))
        return;
    if (batch.networkProcesses) storeIfNew(networkProcesses_, *batch.networkProcesses);
    const bool unavailable = batch.networkProcessesUnavailable;
    if (unavailable == networkProcessesUnavailable_.peek()) return;
    // A pass that read no per-process sample cannot tell that the traffic became available again.
    if (!unavailable && !batch.networkProcesses) return;
    networkProcessesUnavailable_.set(unavailable);
    // Becoming unavailable drops the stored per-process sample, so no stale traffic stays visible.
    if (unavailable) networkProcesses_.set(std::nullopt);
}

void MetricsStore::recordExtensionHistory(std::string_view key, double value, Date date,
                                          double expectedInterval) {
    if (!std::isfinite(value)) return;
    auto found = extensionHistories_.find(key);
    if (found == extensionHistories_.end()) {
        // The limit only refuses new keys; existing keys keep taking values.
        if (extensionHistories_.size() >= maximumExtensionHistories) return;
        found = extensionHistories_.emplace(std::string(key), TieredHistory<double>()).first;
    }
    found->second.append(value, date, expectedInterval);
}

void MetricsStore::removeExtensionHistories(std::string_view prefix) {
    // Keys are compared by prefix, so "sensors." drops every sensor series.
    std::erase_if(extensionHistories_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

void MetricsStore::reset() {
    MutationBatch batch;
    cpu_.set(std::nullopt);
    memory_.set(std::nullopt);
    network_.set(std::nullopt);
    disks_.set(std::nullopt);
    battery_.set(std::nullopt);
    processes_.set(std::nullopt);
    networkProcesses_.set(std::nullopt);
    networkProcessesUnavailable_.set(false);
    gpu_.set(std::nullopt);
    // Histories are not observed, so these resets notify nobody; consumers learn of them from
    // lastUpdate becoming empty below.
    cpuHistory_ = {};
    memoryHistory_ = {};
    networkHistory_ = {};
    diskHistory_ = {};
    batteryHistory_ = {};
    gpuHistory_ = {};
    unavailableModules_.set(ModuleSet());
    lastUpdate_.set(std::nullopt);
}

}  // namespace varnel
