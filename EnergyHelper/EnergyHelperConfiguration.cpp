/*
 * Loads the energy helper's settings from a JSON object file: each string member is copied into
 * its field through the name-to-field table. Any read error is passed back as the error text, as
 * is an empty application.
 */
#include "EnergyHelper/EnergyHelperConfiguration.h"

#include "Platform/Service/TrustedConfiguration.h"

namespace varnel {

std::string EnergyHelperConfiguration::defaultSamplerPath() {
    return std::string(VARNEL_LIBEXECDIR) + "/varnel/varnel-energy-sampler";
}

std::expected<EnergyHelperConfiguration, std::string> loadEnergyHelperConfiguration(const std::string& path) {
    const auto document = readTrustedJSONObject(path);
    if (!document) return std::unexpected(document.error());
    EnergyHelperConfiguration configuration;
    const std::pair<const char*, std::string*> fields[] = {
        {"application", &configuration.application}, {"socket", &configuration.socket},
        {"sampler", &configuration.sampler},         {"powercapRoot", &configuration.powercapRoot},
        {"logLimits", &configuration.logLimits},
    };
    if (auto read = readStringMembers(*document, fields); !read) return std::unexpected(read.error());
    // Also refuses an application given as an empty string.
    if (configuration.application.empty()) return std::unexpected("no application");
    return configuration;
}

}  // namespace varnel
