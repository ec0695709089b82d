#include "Platform/Linux/LinuxReaders.h"

#include "Core/Network/NetworkTrafficMonitor.h"
#include "Platform/Linux/LinuxBatterySource.h"
#include "Platform/Linux/LinuxCPUSource.h"
#include "Platform/Linux/LinuxDiskSource.h"
#include "Platform/Linux/LinuxGPUSource.h"
#include "Platform/Linux/LinuxMemorySource.h"
#include "Platform/Linux/LinuxNetworkFlowSource.h"
#include "Platform/Linux/LinuxNetworkSource.h"
#include "Platform/Linux/LinuxProcessSource.h"

namespace varnel {

LinuxReaders makeLinuxReaders(const std::string& root, const LinuxChangeNotifiers* notifiers) {
    LinuxReaders readers;
    readers.cpu = std::make_unique<CPUProvider>(std::make_unique<LinuxCPUSource>(root));
    readers.memory = std::make_unique<MemoryProvider>(std::make_unique<LinuxMemorySource>(root));
    readers.gpu = std::make_unique<GPUProvider>(std::make_unique<LinuxGPUSource>(root));
    readers.batteryChanges = notifiers ? notifiers->battery() : std::make_shared<ChangeFlag>();
    // The charge policy comes from the batteries' own charge_behaviour and
    // charge_control_end_threshold: that is where Linux keeps it. No charging preferences file is
    // given, since no Linux power manager writes one; a source given such a file (its path is the
    // source's second argument) reads the policy from it alone.
    readers.battery =
        std::make_unique<BatteryProvider>(std::make_unique<LinuxBatterySource>(root), readers.batteryChanges);
    readers.diskChanges = notifiers ? notifiers->disks() : std::make_shared<ChangeFlag>();
    auto diskSource = std::make_unique<LinuxDiskSource>(root, readers.diskChanges);
    // The notifiers watch the mount table of this process, which the real root's source reads.
    if (notifiers && notifiers->receivesMountChanges() && root == "/")
        diskSource->useMountChanges(notifiers->mounts());
    readers.disks = std::make_unique<DiskProvider>(std::move(diskSource), readers.diskChanges);
    readers.networkChanges = notifiers ? notifiers->network() : std::make_shared<ChangeFlag>();
    // The notifiers' reports stand in for the source's own subscription only while they come.
    std::shared_ptr<ChangeFlag> linkChanges =
        notifiers && notifiers->receivesNetworkReports() ? notifiers->networkLinks() : nullptr;
    readers.network = std::make_unique<NetworkProvider>(
        std::make_unique<LinuxNetworkSource>(root, std::move(linkChanges)), readers.networkChanges);
    raiseOpenFileLimit();
    readers.processes = std::make_unique<ProcessProvider>(std::make_unique<LinuxProcessSource>(root));
    readers.networkProcesses =
        std::make_unique<NetworkProcessProvider>([root]() -> std::unique_ptr<NetworkTrafficSource> {
            return NetworkTrafficMonitor::make(std::make_unique<LinuxNetworkFlowSource>(root));
        });
    return readers;
}

SamplingReaders LinuxReaders::takeSamplingReaders() {
    SamplingReaders readers;
    readers.cpu = std::move(cpu);
    readers.memory = std::move(memory);
    readers.network = std::move(network);
    readers.disks = std::move(disks);
    readers.battery = std::move(battery);
    readers.processes = std::move(processes);
    readers.networkProcesses = std::move(networkProcesses);
    readers.gpu = std::move(gpu);
    return readers;
}

}  // namespace varnel
