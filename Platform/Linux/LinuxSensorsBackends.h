#pragma once

#include <string>

#include "Platform/Linux/LinuxIOReportSource.h"
#include "Sensors/Access/SensorsBackends.h"

namespace varnel {

/// The sensors back ends of a running Linux system, under a root folder ("/" for the real one):
/// - hardware: `HardwareDescription::current` over LinuxSystemValueSource and
///   LinuxDeviceTreeSource, read when called;
/// - smc: a LinuxSMCBackend over `mapLinuxSensors`, mapped afresh at every call; `missing` when
///   the system has no sensor at all;
/// - ioReport: a LinuxIOReportSource of the kind; `missing` when its required counters are not
///   there or cannot be read;
/// - hid: a LinuxHIDTemperatureSource of the names asked; `missing` when none is there;
/// - calibration: `calibration`.
/// Every factory runs on the calling thread (the sampling thread) and logs nothing.
SensorsBackends linuxSensorsBackends(std::string root, PSVRCalibrationStore calibration,
                                     LinuxIOReportSource::Clock clock = &ContinuousClock::now);

}  // namespace varnel
