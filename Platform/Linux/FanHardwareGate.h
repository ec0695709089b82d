#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Linux/LinuxSensorMap.h"

namespace varnel {

/// The trusted list of hwmon drivers whose fans may be driven, as shipped ({"drivers": ["applesmc"]});
/// an administrator adds others.
inline constexpr std::string_view fanControlAllowListPath = "/etc/varnel/fan-control.json";

/// Whether every one of `drivers` is named by the allow-list at `allowListPath` (one JSON object,
/// {"drivers": [<name>, …]}); false when there is no driver, or the file does not read or parse.
bool fanDriversAllowed(std::span<const std::string> drivers, const std::string& allowListPath);

/// Where the application and the fan helper decide, alike, whether fan control is offered on this
/// machine.
struct FanHardwareGate {
    /// The brand of the simulated machine when fans are simulated; none on real hardware.
    std::optional<std::string> simulatedBrand;
    /// The root under which /sys/class/hwmon is read.
    std::string sysfsRoot = "/";
    std::string allowList = std::string(fanControlAllowListPath);

    /// The gate of the machine under `root`, which both parts read from the same tree: its hwmon
    /// fans and its allow-list at `<root>/etc/varnel/fan-control.json`. "/" is this machine, with
    /// the shipped path; another root is a captured machine's tree, whose fans only a helper
    /// configured for that tree drives.
    static FanHardwareGate ofMachine(const std::string& root);

    /// Verified when the simulated machine's brand is one of the verified chips; on real hardware,
    /// when there is a fan and every hwmon fan belongs to an allowed driver and has a mode
    /// attribute and an rpm target. Otherwise fan control is not offered.
    bool verified() const;
    /// Whether the machine has a fan at all: a simulated machine has; real hardware when hwmon
    /// lists a fan, whatever drives it.
    bool hasFans() const;
};

/// The real-hardware half of the gate over fans already listed.
bool fanHardwareVerified(std::span<const LinuxHwmonFan> fans, const std::string& allowListPath);

}  // namespace varnel
