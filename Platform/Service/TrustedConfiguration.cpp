#include "Platform/Service/TrustedConfiguration.h"

#include <filesystem>
#include <fstream>
#include <optional>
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

std::expected<nlohmann::json, std::string> readTrustedJSONObject(const std::string& path) {
    if (auto reason = untrustedFileReason(path); !reason.empty()) return std::unexpected(reason);
    const auto text = readText(path);
    if (!text) return std::unexpected(path + " cannot be read");
    auto document = nlohmann::json::parse(*text, nullptr, false);
    if (!document.is_object()) return std::unexpected(path + " is not a JSON object");
    return document;
}

std::expected<void, std::string> readStringMembers(
    const nlohmann::json& object, std::span<const std::pair<const char*, std::string*>> fields) {
    for (const auto& [key, field] : fields) {
        const auto found = object.find(key);
        if (found == object.end()) continue;
        if (!found->is_string()) return std::unexpected(std::string(key) + " is not a string");
        *field = found->get<std::string>();
    }
    return {};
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
