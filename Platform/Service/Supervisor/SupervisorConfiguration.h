#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// One service the supervisor may start: its name (the application's name for it), the socket it
/// is started by, the program with its arguments, the file its standard output and error go to,
/// the command run after every end of it (empty: none), as its units' ExecStopPost, and the
/// `oom_score_adj` both run with, as its unit's OOMScoreAdjust (none: the supervisor's own).
struct ServiceDefinition {
    std::string name;
    std::string socket;
    std::string executable;
    std::vector<std::string> arguments;
    std::string log;
    std::vector<std::string> afterEnd;
    std::optional<int> oomScoreAdjust;
};

/// What varnel-services supervises, from a trusted JSON file (`/etc/varnel/services.json`, or the
/// last argument):
///
///     {"application": "/opt/varnel-zuvuz/VarnelZuvuz",       // the only control client
///      "control": "/run/varnel/com.ostrand.VarnelZuvuz.services.sock",
///      "registry": "/var/lib/varnel/services.json",          // the registrations, root's
///      "services": [{"name": "com.ostrand.VarnelZuvuz.helper",
///                    "socket": "/run/varnel/com.ostrand.VarnelZuvuz.helper.sock",
///                    "executable": "/usr/libexec/varnel-zuvuz/VarnelHelper", "arguments": [],
///                    "log": "/var/log/varnel/helper.log",
///                    "afterEnd": ["/usr/libexec/varnel-zuvuz/VarnelHelper", "--restore-automatic"],
///                    "oomScoreAdjust": -900}],
///      "lifecycleLinesPerMinute": 10}
///
/// "application" and, per service, "name", "socket", "executable" and "log" are required; paths
/// are absolute; no two services share a name or a socket; "oomScoreAdjust" is within −1000…1000.
/// "lifecycleLinesPerMinute" (a whole number from 1) limits the lines of the services' ordinary
/// runs, which anyone can cause by connecting: a start, a clean end, a clean after-end command.
struct SupervisorConfiguration {
    std::string application;
    std::string control = "/run/varnel/com.ostrand.VarnelZuvuz.services.sock";
    std::string registry = "/var/lib/varnel/services.json";
    std::vector<ServiceDefinition> services;
    std::size_t lifecycleLinesPerMinute = 10;
    /// The file it was read from, as an absolute path (empty when not read from one); not a key
    /// of the file.
    std::string file;

    /// The service named `name`, or null.
    const ServiceDefinition* find(std::string_view name) const noexcept;
};

inline constexpr const char* defaultSupervisorConfigurationPath = "/etc/varnel/services.json";

/// The configuration at `path`, or why it cannot be used (untrusted, unreadable, not the object
/// above).
std::expected<SupervisorConfiguration, std::string> loadSupervisorConfiguration(const std::string& path);

}  // namespace varnel
