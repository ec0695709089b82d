#include "Platform/Linux/LinuxReaders.h"

#include "Core/NetworkTrafficMonitor.h"
#include "Platform/Linux/LinuxBatterySource.h"
#include "Platform/Linux/LinuxCPUSource.h"
#include "Platform/Linux/LinuxDiskSource.h"
#include "Platform/Linux/LinuxGPUSource.h"
#include "Platform/Linux/LinuxMemorySource.h"
#include "Platform/Linux/LinuxNetworkFlowSource.h"
#include "Platform/Linux/LinuxNetworkSource.h"

namespace varnel {

LinuxReaders makeLinuxReaders(const std::string& root) {
    LinuxReaders readers;
    readers.cpu = std::make_unique<CPUProvider>(std::make_unique<LinuxCPUSource>(root));
    readers.memory = std::make_unique<MemoryProvider>(std::make_unique<LinuxMemorySource>(root));
    readers.gpu = std::make_unique<GPUProvider>(std::make_unique<LinuxGPUSource>(root));
    readers.batteryChanges = std::make_shared<ChangeFlag>();
    readers.battery =
        std::make_unique<BatteryProvider>(std::make_unique<LinuxBatterySource>(root), readers.batteryChanges);
    readers.diskChanges = std::make_shared<ChangeFlag>();
    readers.disks = std::make_unique<DiskProvider>(
        std::make_unique<LinuxDiskSource>(root, readers.diskChanges), readers.diskChanges);
    readers.networkChanges = std::make_shared<ChangeFlag>();
    readers.network =
        std::make_unique<NetworkProvider>(std::make_unique<LinuxNetworkSource>(root), readers.networkChanges);
    readers.networkProcesses =
        std::make_unique<NetworkProcessProvider>([root]() -> std::unique_ptr<NetworkTrafficSource> {
            return NetworkTrafficMonitor::make(std::make_unique<LinuxNetworkFlowSource>(root));
        });
    return readers;
}

}  // namespace varnel
