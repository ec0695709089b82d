#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Service/TrustedConfiguration.h"

namespace varnel {

/// What the fan helper serves and drives, from a trusted JSON file (`/etc/varnel/helper.json`, or
/// the one argument):
///
///     {"application": "/opt/varnel-zuvuz/VarnelZuvuz",   // the only executable served
///      "socket": "/run/varnel/com.ostrand.VarnelZuvuz.helper.sock",  // without socket activation
///      "backend": "hwmon", "sysfsRoot": "/", "allowList": "/etc/varnel/fan-control.json",
///      "cpuinfo": "/proc/cpuinfo"}
///
/// The back end "simulated" drives a simulated controller instead of hwmon (development machines
/// and tests): "fixture" names its key table (a machine profile's JSON) and "stateFile" the file
/// its values live in, which other processes read and which a later start, or the restore after
/// a crash, takes up again. Only "application" is required, and both of these with "simulated".
/// "lock" names the file whose lock lets one helper at a time drive the fans (ControllerLock);
/// by default /run/varnel/com.ostrand.VarnelZuvuz.helper.lock, or the state file's name with
/// ".lock" for the simulated controller. "logLimits" names the file that keeps the limits of the
/// log lines each uid causes across the helper's processes; by default
/// com.ostrand.VarnelZuvuz.helper.log-limits in the lock's folder.
/// Tests stage the simulated controller's faults under "faults":
///
///     "faults": {"F0md": {"refuseWrites": 132, "readBackOffset": 0.5, "staleReads": 2}} Paths other than the
///     default come from root alone, since the
/// file is trusted (TrustedFile).
/// A fault of one key of the simulated controller: every write refused with a result byte, a
/// written float that reads back off by an amount, or reads that give the old value for a while.
struct SimulatedKeyFault {
    std::string key;
    std::optional<std::uint8_t> refuseWrites;
    float readBackOffset = 0;
    int staleReads = 0;

    friend bool operator==(const SimulatedKeyFault&, const SimulatedKeyFault&) = default;
};

struct FanHelperConfiguration {
    std::string application;
    std::string socket = "/run/varnel/com.ostrand.VarnelZuvuz.helper.sock";
    std::string backend = "hwmon";
    std::string sysfsRoot = "/";
    std::string allowList = "/etc/varnel/fan-control.json";
    std::string cpuinfo = "/proc/cpuinfo";
    std::string fixture;
    std::string stateFile;
    std::string lock;
    std::string logLimits;
    std::vector<SimulatedKeyFault> faults;
};

inline constexpr const char* defaultFanHelperConfigurationPath = "/etc/varnel/helper.json";
inline constexpr const char* defaultHelperLockPath = "/run/varnel/com.ostrand.VarnelZuvuz.helper.lock";

/// The configuration at `path`, or why it cannot be used (untrusted, unreadable, not the object
/// above, an unknown back end, a fault that is not one).
std::expected<FanHelperConfiguration, std::string> loadFanHelperConfiguration(const std::string& path);

}  // namespace varnel
