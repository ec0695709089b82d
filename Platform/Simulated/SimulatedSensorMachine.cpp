/*
 * Builds the simulated M5 Max machine from four named fixtures and hands out back-end factories
 * over its shared devices. Each factory lambda captures the device pointers and the shared call
 * counter by value. The factories therefore keep the devices alive and go on counting after the
 * machine that made them is gone, and a test still holding the machine sees the same devices and
 * counts.
 */
#include "Platform/Simulated/SimulatedSensorMachine.h"

#include "Platform/Simulated/SimulatedSMCKeyTable.h"

namespace varnel {

// Loads the fixtures in order and returns the first failing loader's error unchanged; no machine
// is built unless all four load.
std::expected<SimulatedSensorMachine, std::string> SimulatedSensorMachine::m5Max() {
    auto hardware = SimulatedHardwareProfile::profile("hardware-m5-max");
    if (!hardware) return std::unexpected(hardware.error());
    auto keys = SimulatedSMCKeyTable::profile("m5-max");
    if (!keys) return std::unexpected(keys.error());
    auto ioReport = SimulatedIOReportLibrary::fixture("ioreport-m5-max");
    if (!ioReport) return std::unexpected(ioReport.error());
    auto hid = SimulatedHIDEventSystem::fixture("hid-services");
    if (!hid) return std::unexpected(hid.error());
    SimulatedSensorMachine machine;
    machine.hardware = std::make_shared<SimulatedHardwareProfile>(std::move(*hardware));
    machine.smc = std::make_shared<SimulatedSMCDevice>(std::move(*keys));
    machine.ioReport = std::make_shared<SimulatedIOReportLibrary>(std::move(*ioReport));
    machine.hid = std::make_shared<SimulatedHIDEventSystem>(std::move(*hid));
    return machine;
}

SensorsBackends SimulatedSensorMachine::backends(PSVRCalibrationStore calibration) const {
    SensorsBackends backends;
    // Without a hardware profile the call is still counted, and the result is an empty description
    // rather than a failure.
    backends.hardware = [hardware = hardware, calls = calls] {
        ++calls->hardware;
        if (!hardware) return HardwareDescription{};
        return HardwareDescription::current(hardware->systemValues, hardware->deviceTree);
    };
    backends.smc = [smc = smc, calls = calls] {
        ++calls->smc;
        return SensorsBackends::connectSMC(smc);
    };
    // Without an IOReport library the null pointer still goes to openIOReport, with a default
    // clock because clock() cannot be called on it.
    backends.ioReport = [ioReport = ioReport, calls = calls](IOReportKind kind) {
        ++calls->ioReport;
        return SensorsBackends::openIOReport(ioReport.get(), kind,
                                             ioReport ? ioReport->clock() : IOReportClock{});
    };
    backends.hid = [hid = hid, calls = calls](const HIDProductNames& names) {
        ++calls->hid;
        return SensorsBackends::openHID(hid.get(), names);
    };
    backends.calibration = std::move(calibration);
    return backends;
}

}  // namespace varnel
