#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Linux/KeptOpenFile.h"
#include "Sensors/Access/HIDTemperatureSource.h"

namespace varnel {

/// The temperature sensors the HID fallback names, from a Linux system under a root folder:
/// - "gas gauge battery": <root>/sys/class/power_supply/<supply>/temp of every system battery
///   (type Battery, scope not Device), in tenths of °C, supplies in name order;
/// - "NAND CH0 temp": the "Composite" channel (or temp1 without labels) of every hwmon device
///   named nvme, in m°C, in the order of their sysfs device paths.
/// A value is kept only when finite, not 0 and within −20…150 °C. Files stay open. Sampling thread
/// only.
class LinuxHIDTemperatureSource final : public HIDTemperatureSource {
public:
    static constexpr std::string_view batteryName = "gas gauge battery";
    static constexpr std::string_view driveName = "NAND CH0 temp";

    /// The source of the names of `productNames` the system has; nullptr when it has none.
    static std::unique_ptr<LinuxHIDTemperatureSource> make(const std::string& root,
                                                           const HIDProductNames& productNames);

    HIDTemperatures readTemperatures(const HIDProductNames& productNames) override;

    struct Service {
        std::string productName;
        KeptOpenFile file;
        /// Degrees per unit of the file's number.
        double scale = 0.001;
    };
    const std::vector<Service>& services() const noexcept { return services_; }

private:
    explicit LinuxHIDTemperatureSource(std::vector<Service> services) : services_(std::move(services)) {}

    std::vector<Service> services_;
};

}  // namespace varnel
