/*
 * Reads the supervisor's JSON configuration file into a SupervisorConfiguration, or returns a
 * message naming the file and, where it applies, the service and the key that failed.
 * loadSupervisorConfiguration first reads the trusted object and then the top-level strings, which
 * must be absolute paths. It then reads the optional line rate and turns each element of
 * "services" into a ServiceDefinition through serviceDefinition, which uses stringArray and
 * isAbsolute. Names and sockets go into sets as the services are read, so the first repeat stops
 * the load. The control socket is put into the socket set first, so no service may reuse it.
 */
#include "Platform/Service/Supervisor/SupervisorConfiguration.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "Platform/Service/TrustedConfiguration.h"

namespace varnel {
namespace {

using Json = nlohmann::json;

// An absent key gives an empty list, so "arguments" and "afterEnd" are optional. A present key
// must be an array whose every element is a string, and one bad element rejects the whole array
// rather than being skipped: ["-v", 3] fails.
std::expected<std::vector<std::string>, std::string> stringArray(const Json& object, const char* key) {
    std::vector<std::string> strings;
    const auto found = object.find(key);
    if (found == object.end()) return strings;
    if (!found->is_array()) return std::unexpected(std::string(key) + " is not an array of strings");
    for (const auto& element : *found) {
        if (!element.is_string()) return std::unexpected(std::string(key) + " is not an array of strings");
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

// Only a leading slash counts, so "" and "relative/log" are refused. Nothing is normalised, so
// "/../x" passes.
bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// Builds one service from an element of "services". Every error after the name check is prefixed
// with the service's name, so the caller adds only the file path.
std::expected<ServiceDefinition, std::string> serviceDefinition(const Json& object) {
    if (!object.is_object()) return std::unexpected("a service is not a JSON object");
    ServiceDefinition service;
    // The same table drives both the reading and the path check below. Its pointers aim into the
    // local service, so it must not outlive it.
    const std::pair<const char*, std::string*> fields[] = {{"name", &service.name},
                                                           {"socket", &service.socket},
                                                           {"executable", &service.executable},
                                                           {"log", &service.log}};
    if (auto read = readStringMembers(object, fields); !read) return std::unexpected(read.error());
    if (service.name.empty()) return std::unexpected("a service has no name");
    // Every field in the table except the name must be an absolute path. The test compares
    // pointers, not keys, so reordering the table is harmless.
    for (const auto& [key, field] : fields) {
        if (field != &service.name && !isAbsolute(*field))
            return std::unexpected(service.name + ": " + key + " is not an absolute path");
    }
    auto arguments = stringArray(object, "arguments");
    if (!arguments) return std::unexpected(service.name + ": " + arguments.error());
    service.arguments = std::move(*arguments);
    auto afterEnd = stringArray(object, "afterEnd");
    if (!afterEnd) return std::unexpected(service.name + ": " + afterEnd.error());
    // Only the first word, the program to run, must be absolute; the later words are free
    // arguments. An empty list means no command and passes.
    if (!afterEnd->empty() && !isAbsolute(afterEnd->front()))
        return std::unexpected(service.name + ": afterEnd does not start with an absolute path");
    service.afterEnd = std::move(*afterEnd);
    if (const auto found = object.find("oomScoreAdjust"); found != object.end()) {
        // The range is checked on the 64-bit value before narrowing to int, so 5000000000 is
        // refused instead of wrapping. A float such as -900.0 fails is_number_integer.
        if (!found->is_number_integer() || found->get<std::int64_t>() < -1000 ||
            found->get<std::int64_t>() > 1000)
            return std::unexpected(service.name + ": oomScoreAdjust is not a whole number within -1000…1000");
        service.oomScoreAdjust = static_cast<int>(found->get<std::int64_t>());
    }
    return service;
}

}  // namespace

// Searches linearly in file order. Because loading refuses duplicate names, at most one service
// can match. The pointer is valid only while services is unchanged.
const ServiceDefinition* SupervisorConfiguration::find(std::string_view name) const noexcept {
    for (const auto& service : services)
        if (service.name == name) return &service;
    return nullptr;
}

// The reader's error for an unreadable or untrusted file is passed through as it is. Later errors
// are prefixed with path as the caller gave it, not the normalised form.
std::expected<SupervisorConfiguration, std::string> loadSupervisorConfiguration(const std::string& path) {
    auto document = readTrustedJSONObject(path);
    if (!document) return std::unexpected(document.error());
    SupervisorConfiguration configuration;
    std::error_code error;
    // If absolute() fails, file falls back to the path as given, so that failure never fails the
    // load.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    configuration.file = error ? path : absolute.lexically_normal().string();
    const std::pair<const char*, std::string*> fields[] = {{"application", &configuration.application},
                                                           {"control", &configuration.control},
                                                           {"registry", &configuration.registry}};
    // An empty value left by this read is still refused by the absolute check below, because "" is
    // not absolute.
    if (auto read = readStringMembers(*document, fields); !read)
        return std::unexpected(path + ": " + read.error());
    for (const auto& [key, field] : fields) {
        if (!isAbsolute(*field)) return std::unexpected(path + ": " + key + " is not an absolute path");
    }
    // Optional. A present value must be an integer of at least 1, tested on the 64-bit value, so 0
    // or -5 are refused before the cast to size_t could wrap them.
    if (const auto found = document->find("lifecycleLinesPerMinute"); found != document->end()) {
        if (!found->is_number_integer() || found->get<std::int64_t>() < 1)
            return std::unexpected(path + ": lifecycleLinesPerMinute is not a whole number from 1");
        configuration.lifecycleLinesPerMinute = static_cast<std::size_t>(found->get<std::int64_t>());
    }
    // A missing "services" key leaves the list empty. A present one of any non-array type is
    // refused.
    const auto services = document->find("services");
    if (services != document->end() && !services->is_array())
        return std::unexpected(path + ": services is not an array");
    std::set<std::string> names;
    // Seeding the set with the control socket makes a service that reuses it fail as "given
    // twice".
    std::set<std::string> sockets = {configuration.control};
    if (services != document->end()) {
        for (const auto& object : *services) {
            auto service = serviceDefinition(object);
            if (!service) return std::unexpected(path + ": " + service.error());
            // Each service is fully validated before its name is checked. Two entries named "a"
            // give "<path>: two services are named a".
            if (!names.insert(service->name).second)
                return std::unexpected(path + ": two services are named " + service->name);
            if (!sockets.insert(service->socket).second)
                return std::unexpected(path + ": " + service->socket + " is given twice");
            configuration.services.push_back(std::move(*service));
        }
    }
    return configuration;
}

}  // namespace varnel
