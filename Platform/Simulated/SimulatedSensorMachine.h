#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "Platform/Simulated/SimulatedHIDEventSystem.h"
#include "Platform/Simulated/SimulatedHardwareProfile.h"
#include "Platform/Simulated/SimulatedIOReportLibrary.h"
#include "Platform/Simulated/SimulatedSMCDevice.h"
#include "Sensors/Access/SensorsBackends.h"

namespace varnel {

/// A simulated machine for the sensors: its hardware profile, SMC device, IOReport library and HID
/// event system, each optional (absent: the machine has no such facility), and the back ends that
/// reach them through the real connection, binding and reader code. The devices stay reachable
/// here, so a test turns their knobs while a provider runs. One thread at a time.
struct SimulatedSensorMachine {
    std::shared_ptr<SimulatedHardwareProfile> hardware;
    std::shared_ptr<SimulatedSMCDevice> smc;
    std::shared_ptr<SimulatedIOReportLibrary> ioReport;
    std::shared_ptr<SimulatedHIDEventSystem> hid;

    /// Calls of each factory of `backends()`.
    struct Calls {
        std::uint64_t hardware = 0;
        std::uint64_t smc = 0;
        std::uint64_t ioReport = 0;
        std::uint64_t hid = 0;
    };
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();

    /// The M5 Max of the fixtures: "hardware-m5-max", the "m5-max" SMC keys, "ioreport-m5-max" and
    /// "hid-services".
    static std::expected<SimulatedSensorMachine, std::string> m5Max();

    /// Factories over this machine's devices (which they share); `calibration` is the store. Without
    /// a hardware profile the description is empty.
    SensorsBackends backends(PSVRCalibrationStore calibration) const;
};

}  // namespace varnel
