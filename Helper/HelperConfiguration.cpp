/*
 * Loads the fan helper's settings from a trusted JSON object into string fields that start at the
 * struct's defaults, then refuses an empty application or any back end other than "hwmon".
 */
#include "Helper/HelperConfiguration.h"

#include "Platform/Service/TrustedConfiguration.h"

namespace varnel {

std::expected<HelperConfiguration, std::string> loadHelperConfiguration(const std::string& path) {
    const auto document = readTrustedJSONObject(path);
    if (!document) return std::unexpected(document.error());
    HelperConfiguration configuration;
    const std::pair<const char*, std::string*> fields[] = {
        {"application", &configuration.application}, {"socket", &configuration.socket},
        {"backend", &configuration.backend},         {"sysfsRoot", &configuration.sysfsRoot},
        {"allowList", &configuration.allowList},     {"cpuinfo", &configuration.cpuinfo},
    };
    if (auto read = readStringMembers(*document, fields); !read) return std::unexpected(read.error());
    // The application has no default, so an empty one means it was never given.
    if (configuration.application.empty()) return std::unexpected("no application");
    // For example, "backend": "x" fails with "unknown back end x".
    if (configuration.backend != "hwmon") return std::unexpected("unknown back end " + configuration.backend);
    return configuration;
}

}  // namespace varnel
