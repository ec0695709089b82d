#pragma once

#include <memory>
#include <string>

#include "Core/Network/NetworkProcessProvider.h"
#include "Core/Network/NetworkProvider.h"
#include "Core/Readers/BatteryProvider.h"
#include "Core/Readers/CPUProvider.h"
#include "Core/Readers/DiskProvider.h"
#include "Core/Readers/GPUProvider.h"
#include "Core/Readers/MemoryProvider.h"
#include "Core/Readers/ProcessProvider.h"
#include "Core/Sampling/ChangeFlag.h"
#include "Core/Sampling/SamplingReaders.h"
#include "Platform/Linux/LinuxChangeNotifiers.h"

namespace varnel {

/// The built-in readers, each over its real Linux source.
struct LinuxReaders {
    std::unique_ptr<CPUProvider> cpu;
    std::unique_ptr<MemoryProvider> memory;
    std::unique_ptr<GPUProvider> gpu;
    std::unique_ptr<BatteryProvider> battery;
    /// Raised by the power supply change notifier; the battery reader takes it.
    std::shared_ptr<ChangeFlag> batteryChanges;
    std::unique_ptr<DiskProvider> disks;
    /// Raised when a storage device comes or goes; the disk reader lists the devices again.
    std::shared_ptr<ChangeFlag> diskChanges;
    std::unique_ptr<NetworkProvider> network;
    /// Raised by the network change notifier; the network reader takes it.
    std::shared_ptr<ChangeFlag> networkChanges;
    std::unique_ptr<ProcessProvider> processes;
    std::unique_ptr<NetworkProcessProvider> networkProcesses;

    /// Hands every reader to the sampling worker; the flags stay here for their notifiers.
    SamplingReaders takeSamplingReaders();
};

/// Builds the real readers over the system under `root` ("/" for the running system; tests pass
/// a fixture tree). The one place that knows which source implementation each reader gets.
/// With `notifiers`, the disk, battery and network readers take the flags those notifiers raise
/// (they must outlive the readers' use of them); without, each gets a flag of its own that only
/// the reader's own rescan rules lower and raise.
LinuxReaders makeLinuxReaders(const std::string& root = "/", const LinuxChangeNotifiers* notifiers = nullptr);

}  // namespace varnel
