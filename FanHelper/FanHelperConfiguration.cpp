/*
 * Loads the fan helper's configuration from a JSON object, checks it and fills in defaults. Ten
 * optional string members are read, and application must not be empty. backend must be
 * "simulated", which needs a fixture and a state file, or "hwmon". An optional faults table is
 * read, and then the lock and log-limits paths get their defaults.
 */
#include "FanHelper/FanHelperConfiguration.h"

#include <filesystem>

#include "Platform/Service/TrustedConfiguration.h"

namespace varnel {
namespace {

// is_number_unsigned rejects negative and floating-point values such as -1 or 2.0. Both bounds are
// inclusive.
bool unsignedWithin(const nlohmann::json& value, std::uint64_t lowest, std::uint64_t highest) {
    return value.is_number_unsigned() && value.get<std::uint64_t>() >= lowest &&
           value.get<std::uint64_t>() <= highest;
}

std::expected<std::vector<SimulatedKeyFault>, std::string> readFaults(const nlohmann::json& table) {
    if (!table.is_object()) return std::unexpected("faults is not an object");
    std::vector<SimulatedKeyFault> faults;
    for (const auto& [key, entry] : table.items()) {
        const std::string what = "fault of " + key;
        // Each key must be exactly four characters and each entry an object. The first bad entry
        // fails the whole load.
        if (key.size() != 4 || !entry.is_object()) return std::unexpected(what + " is not one");
        SimulatedKeyFault fault;
        fault.key = key;
        for (const auto& [name, value] : entry.items()) {
            // Each field is checked by name and value together. An unknown name, or a value out of
            // range such as refuseWrites 0 or staleReads 101, gives the same "has a wrong" error.
            // A field absent from an entry keeps its default.
            if (name == "refuseWrites" && unsignedWithin(value, 1, 255))
                fault.refuseWrites = static_cast<std::uint8_t>(value.get<std::uint64_t>());
            else if (name == "readBackOffset" && value.is_number())
                fault.readBackOffset = value.get<float>();
            else if (name == "staleReads" && unsignedWithin(value, 0, 100))
                fault.staleReads = static_cast<int>(value.get<std::uint64_t>());
            else
                return std::unexpected(what + " has a wrong " + name);
        }
        faults.push_back(std::move(fault));
    }
    return faults;
}

}  // namespace

std::expected<FanHelperConfiguration, std::string> loadFanHelperConfiguration(const std::string& path) {
    const auto document = readTrustedJSONObject(path);
    if (!document) return std::unexpected(document.error());
    FanHelperConfiguration configuration;
    const std::pair<const char*, std::string*> fields[] = {
        {"application", &configuration.application},
        {"socket", &configuration.socket},
        {"backend", &configuration.backend},
        {"sysfsRoot", &configuration.sysfsRoot},
        {"allowList", &configuration.allowList},
        {"cpuinfo", &configuration.cpuinfo},
        {"fixture", &configuration.fixture},
        {"stateFile", &configuration.stateFile},
        {"lock", &configuration.lock},
        {"logLimits", &configuration.logLimits},
    };
    if (auto read = readStringMembers(*document, fields); !read) return std::unexpected(read.error());
    if (configuration.application.empty()) return std::unexpected("no application");
    if (const auto found = document->find("faults"); found != document->end()) {
        auto faults = readFaults(*found);
        if (!faults) return std::unexpected(faults.error());
        configuration.faults = std::move(*faults);
    }
    if (configuration.backend == "simulated") {
        if (configuration.fixture.empty() || configuration.stateFile.empty())
            return std::unexpected("the simulated back end needs a fixture and a state file");
    } else if (configuration.backend != "hwmon") {
        return std::unexpected("unknown back end " + configuration.backend);
    }
    // For example, a simulated back end with stateFile /tmp/s gets the lock /tmp/s.lock.
    if (configuration.lock.empty())
        configuration.lock =
            configuration.backend == "simulated" ? configuration.stateFile + ".lock" : defaultHelperLockPath;
    // Derived after the lock's default is set, so the file sits in the chosen lock's folder, /tmp
    // in the example above.
    if (configuration.logLimits.empty())
        configuration.logLimits = (std::filesystem::path(configuration.lock).parent_path() /
                                   "com.ostrand.VarnelZuvuz.helper.log-limits")
                                      .string();
    return configuration;
}

}  // namespace varnel
