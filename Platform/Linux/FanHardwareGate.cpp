/*
 * Decides whether the machine's hwmon fans may be driven. Every fan must expose both a mode and a
 * target, and every fan driver must appear in the "drivers" array of a JSON allow list. The gate
 * holds a sysfs root and an allow-list path. A simulated brand bypasses sysfs entirely.
 */
#include "Platform/Linux/FanHardwareGate.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "FanHelperProtocol/FanHelperProtocol.h"

namespace varnel {

bool fanDriversAllowed(std::span<const std::string> drivers, const std::string& allowListPath) {
    // An empty list is never allowed, so a machine with no fans is not verified.
    if (drivers.empty()) return false;
    std::ifstream file(allowListPath);
    if (!file) return false;
    // Parsing without exceptions: invalid JSON yields a value that is not an object, and so false.
    const nlohmann::json document = nlohmann::json::parse(file, nullptr, false);
    if (!document.is_object() || !document.contains("drivers") || !document["drivers"].is_array())
        return false;
    std::vector<std::string> allowed;
    for (const nlohmann::json& name : document["drivers"])
        if (name.is_string()) allowed.push_back(name.get<std::string>());
    return std::ranges::all_of(drivers, [&](const std::string& driver) {
        return std::ranges::find(allowed, driver) != allowed.end();
    });
}

bool fanHardwareVerified(std::span<const LinuxHwmonFan> fans, const std::string& allowListPath) {
    std::vector<std::string> drivers;
    for (const auto& fan : fans) {
        // A pwm-only fan, or one whose mode cannot be set, is never driven.
        if (fan.mode.empty() || fan.target.empty()) return false;
        drivers.push_back(fan.driver);
    }
    return fanDriversAllowed(drivers, allowListPath);
}

FanHardwareGate FanHardwareGate::ofMachine(const std::string& root) {
    FanHardwareGate gate;
    gate.sysfsRoot = root.empty() ? "/" : root;
    if (gate.sysfsRoot != "/")
        gate.allowList = (std::filesystem::path(gate.sysfsRoot) / fanControlAllowListPath.substr(1)).string();
    return gate;
}

bool FanHardwareGate::verified() const {
    // A simulated brand is checked against the verified chip list without reading sysfs.
    if (simulatedBrand)
        return std::ranges::find(FanHelperProtocol::verifiedChips, std::string_view(*simulatedBrand)) !=
               FanHelperProtocol::verifiedChips.end();
    const auto fans = linuxHwmonFans(sysfsRoot);
    return fanHardwareVerified(fans, allowList);
}

// A simulated brand always counts as having fans.
bool FanHardwareGate::hasFans() const { return simulatedBrand || !linuxHwmonFans(sysfsRoot).empty(); }

}  // namespace varnel
