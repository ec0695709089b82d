/*
 * Keeps open the sysfs files behind the battery and NVMe temperature names, only for the names
 * asked for at creation. Each read scales the numbers to °C, drops implausible values and groups
 * the rest by product name.
 */
#include "Platform/Linux/LinuxHIDTemperatureSource.h"

#include <charconv>
#include <cmath>

#include "Platform/Linux/LinuxSensorMap.h"
#include "Platform/Linux/ProcText.h"

namespace varnel {

std::unique_ptr<LinuxHIDTemperatureSource> LinuxHIDTemperatureSource::make(
    const std::string& root, const HIDProductNames& productNames) {
    std::vector<Service> services;
    if (productNames.contains(batteryName)) {
        for (const LinuxPowerSupply& supply : linuxPowerSupplies(root)) {
            // Only system batteries count; a supply scoped to a device, such as a peripheral's
            // battery, is left out.
            if (supply.type != "Battery" || supply.scope == "Device") continue;
            const std::string path = supply.folder + "/temp";
            // A battery whose temp attribute cannot be read gets no service.
            if (!readTrimmedAttribute(path)) continue;
            services.push_back({std::string(batteryName), KeptOpenFile(path, 64), 0.1});
        }
    }
    if (productNames.contains(driveName)) {
        for (const std::string& path : linuxHwmonTemperatures(root, "nvme", "Composite"))
            services.push_back({std::string(driveName), KeptOpenFile(path, 64), 0.001});
    }
    if (services.empty()) return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<LinuxHIDTemperatureSource>(new LinuxHIDTemperatureSource(std::move(services)));
}

HIDTemperatures LinuxHIDTemperatureSource::readTemperatures(const HIDProductNames& productNames) {
    HIDTemperatures temperatures;
    for (Service& service : services_) {
        // A service whose name is not asked for in this call is skipped, even though its file
        // stays open.
        if (!productNames.contains(service.productName)) continue;
        const std::optional<std::string_view> text = service.file.read();
        if (!text) continue;
        const std::string_view digits = proctext::trimmed(*text);
        long number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Only a whole integer filling the trimmed text is kept; a battery's "452" becomes 45.2 °C
        // with scale 0.1.
        if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) continue;
        const double celsius = static_cast<double>(number) * service.scale;
        // A value of exactly 0 is taken as no reading.
        if (celsius == 0 || !std::isfinite(celsius) || celsius < -20 || celsius > 150) continue;
        temperatures[service.productName].push_back(celsius);
    }
    return temperatures;
}

}  // namespace varnel
