/*
 * Builds the Linux sensors back ends as factories that each capture the root folder by copy, so
 * every call reads the system afresh. The smc and hid factories turn a null result into the
 * missing reason, while ioReport passes on whatever reason its source reports. Calibration is
 * moved in unchanged.
 */
#include "Platform/Linux/LinuxSensorsBackends.h"

#include "Platform/Linux/LinuxDeviceTreeSource.h"
#include "Platform/Linux/LinuxHIDTemperatureSource.h"
#include "Platform/Linux/LinuxSMCBackend.h"
#include "Platform/Linux/LinuxSensorMap.h"
#include "Platform/Linux/LinuxSystemValueSource.h"

namespace varnel {

SensorsBackends linuxSensorsBackends(std::string root, PSVRCalibrationStore calibration,
                                     LinuxIOReportSource::Clock clock) {
    SensorsBackends backends;
    backends.hardware = [root] {
        LinuxSystemValueSource values(root);
        LinuxDeviceTreeSource deviceTree(root);
        return HardwareDescription::current(values, deviceTree);
    };
    // The smc factory captures the same clock as the ioReport factory, so both kinds of back end
    // are built with one source of time.
    backends.smc = [root, clock]() -> std::expected<std::shared_ptr<SMCBackend>, UnavailableReason> {
        std::shared_ptr<SMCBackend> backend = LinuxSMCBackend::make(mapLinuxSensors(root), clock);
        if (!backend) return std::unexpected(UnavailableReason::missing);
        return backend;
    };
    backends.ioReport =
        [root,
         clock](IOReportKind kind) -> std::expected<std::shared_ptr<IOReportSource>, UnavailableReason> {
        auto source = LinuxIOReportSource::make(root, kind, clock);
        if (!source) return std::unexpected(source.error());
        // The owned source from make is moved into a shared_ptr, because the back ends hand out
        // shared ownership.
        return std::shared_ptr<IOReportSource>(std::move(*source));
    };
    backends.hid = [root](const HIDProductNames& names)
        -> std::expected<std::shared_ptr<HIDTemperatureSource>, UnavailableReason> {
        std::shared_ptr<HIDTemperatureSource> source = LinuxHIDTemperatureSource::make(root, names);
        if (!source) return std::unexpected(UnavailableReason::missing);
        return source;
    };
    backends.calibration = std::move(calibration);
    return backends;
}

}  // namespace varnel
