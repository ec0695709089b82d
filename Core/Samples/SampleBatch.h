#pragma once

#include <any>
#include <array>
#include <memory>
#include <optional>

#include "Core/Samples/BatterySample.h"
#include "Core/Samples/CPUSample.h"
#include "Core/Samples/Demand.h"
#include "Core/Samples/DisksSample.h"
#include "Core/Samples/GPUSample.h"
#include "Core/Samples/MemorySample.h"
#include "Core/Samples/ModuleID.h"
#include "Core/Samples/NetworkSample.h"
#include "Core/Samples/ProcessSample.h"
#include "Foundation/Clock.h"

namespace varnel::sampling {

/// What a sampling extension produced in one pass: an immutable value that only the extension's
/// owner knows how to read (std::any_cast to its own type). Shared between copies of a batch, so
/// it must never be changed after the pass made it.
using ExtensionPayload = std::shared_ptr<const std::any>;

/// The extension payloads of one batch, keyed by module. Fixed storage: no allocation besides the
/// payloads themselves.
class ExtensionPayloads {
public:
    /// The payload of `module`, or nullptr when it has none.
    const ExtensionPayload& operator[](ModuleID module) const noexcept { return payloads_[index(module)]; }
    void set(ModuleID module, ExtensionPayload payload) noexcept {
        payloads_[index(module)] = std::move(payload);
    }
    void remove(ModuleID module) noexcept { payloads_[index(module)].reset(); }
    bool contains(ModuleID module) const noexcept { return payloads_[index(module)] != nullptr; }
    bool isEmpty() const noexcept { return keys().isEmpty(); }

    /// The modules that have a payload.
    ModuleSet keys() const noexcept {
        ModuleSet keys;
        for (ModuleID module : allModuleIDs) {
            if (contains(module)) keys.insert(module);
        }
        return keys;
    }

private:
    std::array<ExtensionPayload, moduleCount> payloads_{};
};

/// The result of one sampling pass: a plain value, built on the sampling thread, moved once to the
/// main thread and never changed after the pass finished it. A module absent from the batch was
/// not read in the pass (nothing new, never zero); `unavailable` lists the modules that were due
/// but whose reader produced nothing. Intervals are seconds.
struct SampleBatch {
    Date timestamp{};
    std::optional<CPUSample> cpu;
    std::optional<MemorySample> memory;
    std::optional<NetworkSample> network;
    std::optional<DisksSample> disks;
    std::optional<BatterySample> battery;
    std::optional<ProcessSample> processes;
    std::optional<NetworkProcessSample> networkProcesses;
    /// Per-process network traffic was wanted but unavailable in this pass.
    bool networkProcessesUnavailable = false;
    std::optional<GPUSample> gpu;
    ExtensionPayloads extensions;
    ModuleSet unavailable;
    /// The pass's base interval: the spacing of samples read at full cadence.
    double expectedInterval = 0;
    /// The menu-bar cadence; present only when longer than expectedInterval.
    std::optional<double> barInterval;
    /// Modules read as history-only reads because their background slot was due.
    ModuleSet backgroundReads;
    /// Modules with other demand of which a part was read on the background schedule (the GPU
    /// figures count as a part of cpu).
    ModuleSet backgroundParts;
    /// What background reads and parts stand for; present whenever either set is not empty.
    std::optional<double> backgroundInterval;
    /// Modules whose extension payload comes from a live-cadence-only read.
    ModuleSet liveOnly;

    /// The interval a sample of a module with `demand` stands for: background-only demand →
    /// backgroundInterval (else expectedInterval); demand with detail → expectedInterval;
    /// anything else, the empty demand included → barInterval (else expectedInterval).
    double expectedIntervalFor(Demand demand) const noexcept {
        if (demand.isBackgroundOnly()) return backgroundInterval.value_or(expectedInterval);
        if (demand.contains(Demand::detail)) return expectedInterval;
        return barInterval.value_or(expectedInterval);
    }

    /// True when the batch carries nothing but live-cadence extension payloads: liveOnly is not
    /// empty, no module sample, GPU or process list is present, and every extension entry is in
    /// liveOnly.
    bool readsOnlyLiveParts() const noexcept {
        if (liveOnly.isEmpty()) return false;
        if (cpu || memory || network || disks || battery || gpu || processes || networkProcesses)
            return false;
        return (extensions.keys().bits() & ~liveOnly.bits()) == 0;
    }

    /// Equality over every field but networkProcesses, networkProcessesUnavailable and the
    /// extension payloads (only their keys take part).
    friend bool operator==(const SampleBatch& a, const SampleBatch& b) noexcept {
        return a.timestamp == b.timestamp && a.cpu == b.cpu && a.memory == b.memory &&
               a.network == b.network && a.disks == b.disks && a.battery == b.battery &&
               a.processes == b.processes && a.gpu == b.gpu && a.unavailable == b.unavailable &&
               a.expectedInterval == b.expectedInterval && a.barInterval == b.barInterval &&
               a.backgroundReads == b.backgroundReads && a.backgroundParts == b.backgroundParts &&
               a.backgroundInterval == b.backgroundInterval && a.liveOnly == b.liveOnly &&
               a.extensions.keys() == b.extensions.keys();
    }
};

}  // namespace varnel::sampling
