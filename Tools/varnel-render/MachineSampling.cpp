// The sampling side of varnel-render: the engine on its own thread with this machine's readers,
// each batch turned into the plain figures the pictures read.

#include <cstdio>
#include <future>
#include "Core/Sampling/SamplingEngine.h"
#include "Core/Sampling/SamplingThread.h"
#include "Foundation/RunLoop.h"
#include "Platform/Linux/LinuxReaders.h"
#include "Tools/SampleToolOptions.h"
#include "Tools/varnel-render/MachineFigures.h"

namespace varnel::render {

namespace {

int interfaceKind(NetworkInterfaceKind kind) {
    switch (kind) {
        case NetworkInterfaceKind::wifi:
            return 0;
        case NetworkInterfaceKind::ethernet:
            return 1;
        case NetworkInterfaceKind::tunnel:
            return 3;
        default:
            return 4;
    }
}

int batteryState(BatteryState state) {
    switch (state) {
        case BatteryState::discharging:
            return 0;
        case BatteryState::charging:
            return 1;
        case BatteryState::charged:
            return 2;
        case BatteryState::pluggedNotCharging:
            return 3;
    }
    return 0;
}

MachineFigures figures(const SampleBatch& batch) {
    MachineFigures f;
    f.timestamp = batch.timestamp;
    if (batch.cpu) {
        MachineFigures::CPU cpu{batch.cpu->total.user, batch.cpu->total.system, {}};
        for (const CoreUsage& core : batch.cpu->cores)
            cpu.cores.push_back({core.id, core.performanceLevel, core.usage.total()});
        f.cpu = std::move(cpu);
    }
    if (batch.gpu) f.gpu = MachineFigures::GPU{batch.gpu->model, batch.gpu->deviceUtilization};
    if (batch.memory) {
        const MemorySample& m = *batch.memory;
        MachineFigures::Memory memory;
        memory.total = static_cast<double>(m.physical);
        memory.app = static_cast<double>(m.app);
        memory.wired = static_cast<double>(m.wired);
        memory.compressed = static_cast<double>(m.compressed);
        memory.cached = static_cast<double>(m.cachedFiles);
        memory.free = static_cast<double>(m.free);
        memory.pressure = m.pressureFraction;
        memory.pressureLevel = m.pressure ? static_cast<int>(*m.pressure) : 0;
        memory.usedFraction = m.usedFraction();
        f.memory = memory;
    }
    if (batch.network) {
        MachineFigures::Network network{batch.network->total.inBytesPerSecond,
                                        batch.network->total.outBytesPerSecond,
                                        batch.network->isConnected,
                                        {}};
        for (const NetworkInterfaceSample& interface : batch.network->interfaces)
            network.interfaces.push_back({interface.id, interface.displayName.value_or(interface.id),
                                          interfaceKind(interface.kind), interface.isPrimary});
        f.network = std::move(network);
    }
    if (batch.disks) {
        MachineFigures::Disks disks{
            batch.disks->total.readBytesPerSecond, batch.disks->total.writeBytesPerSecond, {}};
        for (const VolumeSample& volume : batch.disks->volumes)
            disks.volumes.push_back({volume.id, volume.name, static_cast<double>(volume.totalBytes),
                                     static_cast<double>(volume.availableBytes), volume.isInternal,
                                     volume.isRoot});
        f.disks = std::move(disks);
    }
    if (batch.battery) {
        const BatterySample& b = *batch.battery;
        f.battery = MachineFigures::Battery{b.charge, batteryState(b.state),
                                            b.timeToEmpty ? b.timeToEmpty : b.timeToFull};
    }
    f.batteryUnavailable = batch.unavailable.contains(ModuleID::battery);
    return f;
}

}  // namespace

bool sampleMachine(std::chrono::seconds interval, int batches,
                   const std::function<void(const MachineFigures&)>& onBatch) {
    SampleToolOptions options;
    options.barInterval = interval;
    options.diskSpace = true;
    options.perCore = true;  // the cores graph
    SamplingThread samplingThread;
    RunLoop mainLoop;
    MetricsStore store;
    LinuxChangeNotifiers notifiers;
    LinuxReaders readers = makeLinuxReaders("/", &notifiers);
    SamplingEngine engine(store, options.configuration(), mainLoop, samplingThread,
                          readers.takeSamplingReaders());
    const DemandMap demand = options.demand();
    for (ModuleID module : builtInModuleIDs) {
        if (demand.contains(module)) store.setDemand(demand.valueOr(module), module);
    }
    int passes = 0;
    engine.onSample = [&](const SampleBatch& batch) {
        onBatch(figures(batch));
        if (++passes >= batches) mainLoop.stop();
    };
    // A run that brings no batches for far longer than asked ends with a failure.
    bool timedOut = false;
    mainLoop.scheduleAt(mainLoop.now() + interval * (batches + 5), std::chrono::seconds(0), [&](bool) {
        timedOut = true;
        mainLoop.stop();
    });
    engine.start();
    mainLoop.run();
    engine.stop();
    // Let the sampling thread finish the work it has queued before the readers go.
    std::promise<void> done;
    samplingThread.post([&] { samplingThread.post([&] { done.set_value(); }); });
    if (done.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fputs("varnel-render: the sampling thread did not finish within 10 s\n", stderr);
        return false;
    }
    if (timedOut) {
        std::fprintf(stderr, "varnel-render: the sampling brought %d of %d batches in time\n", passes,
                     batches);
        return false;
    }
    return true;
}

}  // namespace varnel::render
