#pragma once

#include <expected>
#include <string>

namespace varnel {

/// What the energy helper serves and runs, from a trusted JSON file (`/etc/varnel/energy-helper.json`,
/// or the one argument):
///
///     {"application": "/opt/varnel-zuvuz/VarnelZuvuz",   // the only executable served
///      "socket": "/run/varnel/com.ostrand.VarnelZuvuz.energy.sock",  // without socket activation
///      "sampler": "/usr/libexec/varnel/varnel-energy-sampler",       // the measurement tool
///      "powercapRoot": "/sys/class/powercap",          // where the counters are looked for
///      "logLimits": "/run/varnel/com.ostrand.VarnelZuvuz.energy.log-limits"}  // PeerLog::keepIn
///
/// Only "application" is required. Paths other than the default come from root alone, since the
/// file is trusted (TrustedFile).
struct EnergyHelperConfiguration {
    std::string application;
    std::string socket = "/run/varnel/com.ostrand.VarnelZuvuz.energy.sock";
    std::string sampler = defaultSamplerPath();
    std::string powercapRoot = "/sys/class/powercap";
    std::string logLimits = "/run/varnel/com.ostrand.VarnelZuvuz.energy.log-limits";

    /// `<libexecdir>/varnel/varnel-energy-sampler` of the build.
    static std::string defaultSamplerPath();
};

inline constexpr const char* defaultEnergyHelperConfigurationPath = "/etc/varnel/energy-helper.json";

/// The configuration at `path`, or why it cannot be used (untrusted, unreadable, not the object
/// above, no application).
std::expected<EnergyHelperConfiguration, std::string> loadEnergyHelperConfiguration(const std::string& path);

}  // namespace varnel
