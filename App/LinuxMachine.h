#pragma once

#include <string>

#include "App/Fans/ApplicationFanControl.h"
#include "App/Sampling/DashboardAdapter.h"
#include "App/Sampling/MachineSampling.h"
#include "App/Sampling/PublicAddressController.h"
#include "Platform/Desktop/Desktop.h"
#include "Sensors/Access/SensorsBackends.h"

namespace varnel {

class Executor;

// This machine's sources, which the application's controller hands to its rooms, and its desktop's
// services: the one file of App/ that names the Linux implementations behind them. `root` is the
// tree the sensors read: "/" for this machine, or a captured one.

/// This session's desktop services (makeLinuxDesktop over the session's own buses and folders),
/// posting the system's events into `centers`, which outlive the desktop.
Desktop machineDesktop(SystemCenters centers);

/// The readers over "/", each on its real source, with the notifiers that raise their change flags.
MachineSampling::Readers machineSamplingReaders();

/// The sensors' back ends over `root`, without a calibration store.
SensorsBackends machineSensorsBackends(const std::string& root);

/// The desktop-file id of a process's systemd scope under /proc.
DashboardAdapter::BundleLookup processDesktopIDs();

/// Lookups by `PublicAddressResolver` over real UDP connections, and rtnetlink path monitors
/// reporting on `main`.
PublicAddressController::Resolve realPublicAddressResolve();
PublicAddressController::MakePathMonitor rtnetlinkPathMonitors(Executor& main);

/// What fan control's hardware gate reads of the machine under `root`: its hwmon fans and its
/// allow-list.
ApplicationFanControl::Hardware fanHardwareOf(const std::string& root);

/// Whether the machine under `root` has a package zone of energy counters in its powercap class,
/// as the energy helper requires; the folder and the zones' names are readable by every user, even
/// where the counters themselves are root's.
bool energyCountersExist(const std::string& root);

}  // namespace varnel
