#include "Core/Sampling/SamplingWorker.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "Core/Sampling/BackgroundSchedule.h"
#include "Foundation/Sleep.h"

namespace varnel {

namespace {

/// An entry without the bits that never make a module due by themselves.
constexpr Demand coreBits(Demand entry) noexcept {
    return entry.subtracting(Demand::gpuUsage | Demand::live);
}

/// The entry is read only on the background schedule: its core bits are exactly {background}.
constexpr bool isBackgroundOnlyCoreEntry(Demand entry) noexcept {
    return coreBits(entry) == Demand::background;
}

bool isBackgroundOnly(const SamplingPlan& plan, ModuleID module) noexcept {
    const std::optional<Demand> entry = plan.demand.find(module);
    return entry && isBackgroundOnlyCoreEntry(*entry);
}

constexpr bool isBuiltInModule(ModuleID module) noexcept {
    return std::find(builtInModuleIDs.begin(), builtInModuleIDs.end(), module) != builtInModuleIDs.end();
}

}  // namespace

struct SamplingWorker::PassState {
    ContinuousInstant now{};
    Date date{};
    /// The due flags of the built-in modules.
    ModuleSet due;
    /// The modules whose extension is read in this pass (when it has one).
    ModuleSet extensionDue;
    /// Sensors: this pass reads only the parts read at the live cadence.
    bool liveOnly = false;
    /// Sensors: a full read that also stands for the module's background slot.
    bool keepBackground = false;
    /// The GPU is read as the background part of the cpu module.
    bool cpuBackgroundPart = false;
    bool baselineTaken = false;
    bool processRead = false;
    bool trafficRead = false;
    ModuleSet unavailable;
    ModuleSet backgroundReads;
    ModuleSet backgroundParts;
};

SamplingWorker::SamplingWorker(Executor& executor, SamplingReaders readers, WallClock wallClock)
    : executor_(executor), wallClock_(std::move(wallClock)), readers_(std::move(readers)) {
    if (!wallClock_) wallClock_ = [] { return std::chrono::system_clock::now(); };
    assert(readers_.cpu && readers_.memory && readers_.network && readers_.disks && readers_.battery &&
           readers_.processes && readers_.networkProcesses && readers_.gpu);
}

void SamplingWorker::registerExtension(ModuleID module, SamplingExtensionFactory factory) {
    extensions_.registerFactory(module, std::move(factory));
}

void SamplingWorker::configureExtension(ModuleID module, ExtensionConfiguration configuration) {
    extensions_.configure(module, std::move(configuration));
}

void SamplingWorker::suspendExtension(ModuleID module) { extensions_.suspend(module); }

void SamplingWorker::systemDidWake() { extensions_.systemDidWake(); }

std::optional<ContinuousInstant> SamplingWorker::reconcileExtensions(const DemandMap& demand,
                                                                     ContinuousInstant now) {
    return extensions_.reconcile(demand, now);
}

std::optional<ContinuousInstant> SamplingWorker::releaseIdleExtensions(ContinuousInstant now) {
    return extensions_.releaseIdle(now);
}

std::optional<ContinuousInstant> SamplingWorker::nextIdleDeadline() const {
    return extensions_.nextIdleDeadline();
}

void SamplingWorker::resetNetworkProcessesUnlessWanted(const SamplingPlan& plan) {
    NetworkProcessReader& traffic = *readers_.networkProcesses;
    if (!(traffic.hasMonitor() || traffic.isUnavailable()) || plan.wantsNetworkProcesses()) return;
    traffic.reset();
    listInterfaceBytes_.reset();
}

void SamplingWorker::resetNetworkProcesses() {
    readers_.networkProcesses->reset();
    listInterfaceBytes_.reset();
}

void SamplingWorker::prepareNextPass(ContinuousInstant due, const SamplingPlan& plan) {
    if (plan.wantsNetworkProcesses()) readers_.networkProcesses->prepareFor(due, plan.interval);
}

bool SamplingWorker::backgroundSlotDue(ModuleID module, const SamplingPlan& plan, Date date) const noexcept {
    return BackgroundSchedule::isDue(lastBackgroundSlot_[index(module)], date, plan.backgroundInterval);
}

bool SamplingWorker::isDue(ModuleID module, const SamplingPlan& plan, Date date,
                           ContinuousInstant now) const noexcept {
    const std::optional<Demand> entry = plan.demand.find(module);
    if (!entry || coreBits(*entry).isEmpty()) return false;
    if (isBackgroundOnlyCoreEntry(*entry)) return backgroundSlotDue(module, plan, date);
    return plan.isDue(module, lastBarRead_[index(module)], now);
}

void SamplingWorker::readClocks(PassState& pass) const {
    pass.now = executor_.now();
    pass.date = wallClock_();
}

SampleContext SamplingWorker::makeContext(std::optional<ModuleID> module, const SamplingPlan& plan,
                                          const PassState& pass) const {
    if (!module) {
        // The process lists and the per-process traffic baseline belong to no module.
        return SampleContext{pass.date, pass.now, Demand::detail, plan.maxBaselineAge(std::nullopt), false};
    }
    const std::optional<Demand> entry = plan.demand.find(*module);
    Demand demand = entry ? entry->subtracting(Demand::gpuUsage) : Demand();
    const bool isSensors = *module == ModuleID::sensors;
    if (isSensors && pass.liveOnly) {
        demand = demand.subtracting(Demand::background);
    } else if (demand.contains(Demand::background)) {
        const bool keep = (entry && isBackgroundOnlyCoreEntry(*entry)) || (isSensors && pass.keepBackground);
        if (!keep) demand = demand.subtracting(Demand::background);
    }
    return SampleContext{pass.date, pass.now, demand, plan.maxBaselineAge(module),
                         isSensors && pass.liveOnly};
}

void SamplingWorker::markBackgroundRead(ModuleID module, bool part, const SamplingPlan& plan,
                                        PassState& pass) {
    if (isBackgroundOnly(plan, module)) {
        pass.backgroundReads.insert(module);
    } else if (part) {
        pass.backgroundParts.insert(module);
    } else {
        return;
    }
    lastBackgroundSlot_[index(module)] = BackgroundSchedule::slot(pass.date, plan.backgroundInterval);
}

void SamplingWorker::takeBaselines(const SamplingPlan& plan, PassState& pass) {
    // Extensions first, each made (and configured) when its module first needs it.
    for (ModuleID module : allModuleIDs) {
        if (!pass.extensionDue.contains(module) || !extensions_.hasFactory(module)) continue;
        SamplingExtensionProvider* extension = extensions_.extensionProvider(module);
        if (!extension) continue;
        extensions_.markActive(module);
        const SampleContext context = makeContext(module, plan, pass);
        if (extension->needsBaseline(context)) {
            extension->takeBaseline(context);
            pass.baselineTaken = true;
        }
    }

    // Built-in readers with counters; memory, battery and the GPU reader need none.
    const auto baseline = [&](ModuleID module, auto& reader) {
        if (!pass.due.contains(module)) return;
        const SampleContext context = makeContext(module, plan, pass);
        if (reader.needsBaseline(context)) {
            reader.takeBaseline(context);
            pass.baselineTaken = true;
        }
    };
    baseline(ModuleID::cpu, *readers_.cpu);
    baseline(ModuleID::network, *readers_.network);
    baseline(ModuleID::disks, *readers_.disks);

    const SampleContext listContext = makeContext(std::nullopt, plan, pass);
    if (pass.processRead && readers_.processes->needsBaseline(listContext)) {
        readers_.processes->takeBaseline(listContext);
        pass.baselineTaken = true;
    }
    if (pass.trafficRead && readers_.networkProcesses->needsBaseline(listContext)) {
        readers_.networkProcesses->takeBaseline(listContext);  // starts a query
        pass.baselineTaken = true;
    }
}

template <typename Sample>
void SamplingWorker::readModule(ModuleID module, MetricProvider<Sample>& reader, std::optional<Sample>& field,
                                const SamplingPlan& plan, PassState& pass) {
    if (!pass.due.contains(module)) return;
    // Moved before the read, whatever it yields: a reader that gives nothing is not asked again
    // before its cadence comes round.
    std::optional<ContinuousInstant>& lastRead = lastBarRead_[index(module)];
    if (plan.hasOwnCadence(module)) {
        lastRead = pass.now;
    } else {
        lastRead.reset();
    }
    field = reader.sample(makeContext(module, plan, pass));
    if (!field) {
        pass.unavailable.insert(module);
    } else if (isBackgroundOnly(plan, module)) {
        markBackgroundRead(module, false, plan, pass);
    }
}

void SamplingWorker::readExtensions(const SamplingPlan& plan, PassState& pass, sampling::SampleBatch& batch) {
    // The extension state is looked up afresh: a command that ran during the settle may have
    // suspended or replaced an extension, which is then not read.
    const ModuleSet active = extensions_.active();
    for (ModuleID module : allModuleIDs) {
        if (!active.contains(module) || !pass.extensionDue.contains(module)) continue;
        SamplingExtensionProvider* extension = extensions_.existing(module);
        if (!extension) continue;
        const bool liveOnlyRead = module == ModuleID::sensors && pass.liveOnly;
        if (!liveOnlyRead) {
            std::optional<ContinuousInstant>& lastRead = lastBarRead_[index(module)];
            if (plan.hasOwnCadence(module)) {
                lastRead = pass.now;
            } else {
                lastRead.reset();
            }
        }
        sampling::ExtensionPayload payload = extension->sample(makeContext(module, plan, pass));
        if (!payload) continue;
        batch.extensions.set(module, std::move(payload));
        if (liveOnlyRead) {
            batch.liveOnly.insert(ModuleID::sensors);
        } else {
            markBackgroundRead(module, module == ModuleID::sensors && pass.keepBackground, plan, pass);
        }
    }
}

void SamplingWorker::fillNetworkProcessTotals(sampling::SampleBatch& batch) {
    if (!batch.networkProcesses) return;
    sampling::NetworkProcessSample& traffic = *batch.networkProcesses;
    // The reader answered with a sample whose totals were already handled.
    if (listInterfaceBytes_ && listInterfaceBytes_->date == traffic.timestamp) return;
    if (!batch.network) return;
    InterfaceByteTotals totals = interfaceByteTotals(*batch.network);
    // Rates only when the sample's window began exactly at the recorded totals.
    if (listInterfaceBytes_ && readers_.networkProcesses->lastWindowStart() == listInterfaceBytes_->date) {
        const double span = seconds(traffic.timestamp - listInterfaceBytes_->date);
        if (const std::optional<sampling::TransferRates> rates =
                totalTransferRates(listInterfaceBytes_->bytes, totals, span)) {
            traffic.totalInRate = rates->inBytesPerSecond;
            traffic.totalOutRate = rates->outBytesPerSecond;
        }
    }
    listInterfaceBytes_ = RecordedInterfaceBytes{traffic.timestamp, std::move(totals)};
}

Task<sampling::SampleBatch> SamplingWorker::performPass(SamplingPlan plan) {
    assert(executor_.isCurrent());

    // Reader settings from the plan.
    readers_.processes->setLimit(plan.topProcessCount);
    readers_.processes->setMinimumInterval(plan.processInterval);
    readers_.processes->setReadsStorage(plan.wantsProcessStorage());
    readers_.disks->setSpaceVolume(plan.diskSpaceVolume);
    readers_.networkProcesses->setLimit(plan.topProcessCount);
    readers_.networkProcesses->setMinimumInterval(plan.processInterval);
    readers_.networkProcesses->setAnswerTimeout(plan.networkProcessesAnswerTimeout);

    resetNetworkProcessesUnlessWanted(plan);

    PassState pass;
    readClocks(pass);
    const ContinuousInstant passStart = pass.now;

    for (ModuleID module : builtInModuleIDs) {
        if (isDue(module, plan, pass.date, pass.now)) pass.due.insert(module);
    }

    // Sensors, the one extension module with a due test of its own: a full read at its cadence
    // (or background slot), otherwise a live-only read when it wants the live cadence.
    if (const std::optional<Demand> sensors = plan.demand.find(ModuleID::sensors)) {
        const Demand sensorsCore = coreBits(*sensors);
        const bool onlyInBackground = isBackgroundOnlyCoreEntry(*sensors);
        const bool fullRead =
            onlyInBackground
                ? backgroundSlotDue(ModuleID::sensors, plan, pass.date)
                : !sensorsCore.isEmpty() &&
                      plan.isDue(ModuleID::sensors, lastBarRead_[index(ModuleID::sensors)], pass.now);
        if (fullRead) {
            pass.keepBackground = sensors->contains(Demand::background) && !onlyInBackground &&
                                  backgroundSlotDue(ModuleID::sensors, plan, pass.date);
        } else {
            pass.liveOnly = sensors->contains(Demand::live);
        }
        if (fullRead || pass.liveOnly) pass.extensionDue.insert(ModuleID::sensors);
    }

    const std::optional<Demand> cpuEntry = plan.demand.find(ModuleID::cpu);
    pass.cpuBackgroundPart = pass.due.contains(ModuleID::cpu) && cpuEntry->contains(Demand::background) &&
                             !isBackgroundOnlyCoreEntry(*cpuEntry) &&
                             backgroundSlotDue(ModuleID::cpu, plan, pass.date);

    extensions_.reconcile(plan.demand, pass.now);

    // Which extensions this pass reads: the built-in modules by their due flag, weather whenever it
    // has an entry, sensors as decided above.
    for (ModuleID module : allModuleIDs) {
        if (isBuiltInModule(module) ? pass.due.contains(module)
                                    : module == ModuleID::weather && plan.demand.contains(module)) {
            pass.extensionDue.insert(module);
        }
    }

    pass.processRead =
        plan.wantsProcesses() && (pass.due.contains(ModuleID::cpu) || pass.due.contains(ModuleID::memory) ||
                                  pass.due.contains(ModuleID::disks) || pass.due.contains(ModuleID::battery));
    pass.trafficRead = plan.wantsNetworkProcesses() && pass.due.contains(ModuleID::network);

    takeBaselines(plan, pass);

    // One settle for all baselines of the pass. It does not block the executor: queued commands
    // run meanwhile. The due decisions above stand; the reads use fresh clocks.
    if (pass.baselineTaken) {
        co_await sleepUncancellable(pass.now + settleTime);
        readClocks(pass);
    }

    sampling::SampleBatch batch;
    batch.timestamp = pass.date;

    readModule(ModuleID::cpu, *readers_.cpu, batch.cpu, plan, pass);
    readModule(ModuleID::memory, *readers_.memory, batch.memory, plan, pass);
    readModule(ModuleID::network, *readers_.network, batch.network, plan, pass);
    readModule(ModuleID::disks, *readers_.disks, batch.disks, plan, pass);
    readModule(ModuleID::battery, *readers_.battery, batch.battery, plan, pass);

    // Only a machine known to have no battery reports the battery module unavailable.
    if (!batch.battery && readers_.battery->hasBattery() != false) pass.unavailable.remove(ModuleID::battery);

    batch.unavailable = pass.unavailable;
    batch.expectedInterval = seconds(plan.baseInterval);
    if (plan.baseInterval < plan.barInterval) batch.barInterval = seconds(plan.barInterval);

    if (pass.processRead) batch.processes = readers_.processes->sample(makeContext(std::nullopt, plan, pass));

    if (pass.trafficRead) {
        batch.networkProcesses =
            readers_.networkProcesses->sample(makeContext(ModuleID::network, plan, pass));
        batch.networkProcessesUnavailable = readers_.networkProcesses->isUnavailable();
        fillNetworkProcessTotals(batch);
    }

    // GPU use alone (fan control) is read about every gpuUseInterval, measured from the pass start.
    const bool gpuUseDue = cpuEntry && cpuEntry->contains(Demand::gpuUsage) &&
                           (!lastGPURead_ || passStart - *lastGPURead_ >= gpuUseInterval - plan.interval / 2);
    const bool cpuDue = pass.due.contains(ModuleID::cpu);
    if ((cpuDue && (SamplingPlan::wantsGPU(plan.demand) || pass.cpuBackgroundPart)) || gpuUseDue) {
        batch.gpu = readers_.gpu->sample(makeContext(ModuleID::cpu, plan, pass));
        lastGPURead_ = pass.now;
        if (cpuDue && pass.cpuBackgroundPart) markBackgroundRead(ModuleID::cpu, true, plan, pass);
    }

    readExtensions(plan, pass, batch);

    batch.backgroundReads = pass.backgroundReads;
    batch.backgroundParts = pass.backgroundParts;
    if (!pass.backgroundReads.isEmpty() || !pass.backgroundParts.isEmpty()) {
        batch.backgroundInterval = seconds(std::max(plan.interval, plan.backgroundInterval));
    }
    co_return batch;
}

}  // namespace varnel
