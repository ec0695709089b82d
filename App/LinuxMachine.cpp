/*
 * Binds the application's sources to their Linux implementations: readers, sensors back ends,
 * process desktop ids, public address lookups, path monitors, fan hardware and energy counters.
 * Most functions return factories or closures that the application's controller calls later.
 */
#include "App/LinuxMachine.h"

#include <memory>
#include <utility>

#include "Core/Network/PublicAddressResolver.h"
#include "Platform/Linux/Desktop/CgroupDesktopID.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"
#include "Platform/Linux/FanHardwareGate.h"
#include "Platform/Linux/LinuxNetworkPathMonitor.h"
#include "Platform/Linux/LinuxReaders.h"
#include "Platform/Linux/LinuxSensorMap.h"
#include "Platform/Linux/LinuxSensorsBackends.h"
#include "Platform/Linux/LinuxUDPConnection.h"

namespace varnel {

Desktop machineDesktop(SystemCenters centers) { return makeLinuxDesktop(centers); }

MachineSampling::Readers machineSamplingReaders() {
    auto notifiers = std::make_shared<LinuxChangeNotifiers>();
    LinuxReaders readers = makeLinuxReaders("/", notifiers.get());
    // The notifiers are handed back beside the readers, which were given only a raw pointer to
    // them, so they live as long as those readers.
    return {readers.takeSamplingReaders(), std::move(notifiers)};
}

SensorsBackends machineSensorsBackends(const std::string& root) {
    return linuxSensorsBackends(root, PSVRCalibrationStore::none());
}

DashboardAdapter::BundleLookup processDesktopIDs() {
    // Reads the process's cgroup under /proc and maps it to a desktop-file id.
    return [](std::int32_t pid) { return desktopIDOfCgroup(readProcessCgroup("/proc", pid)); };
}

PublicAddressController::Resolve realPublicAddressResolve() {
    return [](bool hasIPv4) { return PublicAddressResolver::lookUp(hasIPv4, &LinuxUDPConnection::make); };
}

PublicAddressController::MakePathMonitor rtnetlinkPathMonitors(Executor& main) {
    // `main` is captured by reference, so it must outlive every monitor this factory makes.
    return [&main](std::function<void(const NetworkPath&)> onPath) -> std::unique_ptr<NetworkPathMonitor> {
        return std::make_unique<LinuxNetworkPathMonitor>(main, std::move(onPath));
    };
}

ApplicationFanControl::Hardware fanHardwareOf(const std::string& root) {
    // Both values come from the hardware gate's reading of the machine under `root`.
    const FanHardwareGate gate = FanHardwareGate::ofMachine(root);
    return {.chipIsVerified = gate.verified(), .hasFans = gate.hasFans()};
}

bool energyCountersExist(const std::string& root) {
    // A machine with several packages numbers them from 0.
    return !linuxPowercapZones(root, "package-0").empty();
}

}  // namespace varnel
