#pragma once

#include <expected>
#include <string>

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
/// Only "application" is required. Paths other than the default come from root alone, since the
/// file is trusted (TrustedFile).
struct HelperConfiguration {
    std::string application;
    std::string socket = "/run/varnel/com.ostrand.VarnelZuvuz.helper.sock";
    std::string backend = "hwmon";
    std::string sysfsRoot = "/";
    std::string allowList = "/etc/varnel/fan-control.json";
    std::string cpuinfo = "/proc/cpuinfo";
};

inline constexpr const char* defaultHelperConfigurationPath = "/etc/varnel/helper.json";

/// The configuration at `path`, or why it cannot be used (untrusted, unreadable, not the object
/// above, an unknown back end).
std::expected<HelperConfiguration, std::string> loadHelperConfiguration(const std::string& path);

}  // namespace varnel
