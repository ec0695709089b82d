#include "Helper/HelperConfiguration.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Platform/Service/TrustedFile.h"

namespace varnel {
namespace {

std::optional<std::string> readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::expected<HelperConfiguration, std::string> loadHelperConfiguration(const std::string& path) {
    if (auto reason = untrustedFileReason(path); !reason.empty()) return std::unexpected(reason);
    const auto text = readText(path);
    if (!text) return std::unexpected(path + " cannot be read");
    const auto document = nlohmann::json::parse(*text, nullptr, false);
    if (!document.is_object()) return std::unexpected(path + " is not a JSON object");
    HelperConfiguration configuration;
    const std::pair<const char*, std::string*> fields[] = {
        {"application", &configuration.application}, {"socket", &configuration.socket},
        {"backend", &configuration.backend},         {"sysfsRoot", &configuration.sysfsRoot},
        {"allowList", &configuration.allowList},     {"cpuinfo", &configuration.cpuinfo},
    };
    for (const auto& [key, field] : fields) {
        const auto found = document.find(key);
        if (found == document.end()) continue;
        if (!found->is_string()) return std::unexpected(std::string(key) + " is not a string");
        *field = found->get<std::string>();
    }
    if (configuration.application.empty()) return std::unexpected("no application");
    if (configuration.backend != "hwmon") return std::unexpected("unknown back end " + configuration.backend);
    return configuration;
}

std::string helperVersion() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "unknown";
    const auto text = readText((executable.parent_path() / "Info.json").string());
    if (!text) return "unknown";
    const auto document = nlohmann::json::parse(*text, nullptr, false);
    if (!document.is_object()) return "unknown";
    const auto found = document.find("shortVersion");
    return found != document.end() && found->is_string() ? found->get<std::string>() : "unknown";
}

}  // namespace varnel
