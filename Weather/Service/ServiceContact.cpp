#include "Weather/Service/ServiceContact.h"

#include <mutex>

namespace varnel::ServiceContact {

namespace {

struct Installed {
    std::mutex mutex;
    std::string version;
    std::string contact;
};

Installed& installed() {
    static Installed values;
    return values;
}

constexpr std::string_view agentName = "VarnelZuvuz/";

}  // namespace

void install(std::string_view shortVersion, std::string_view contact) {
    Installed& values = installed();
    const std::lock_guard lock(values.mutex);
    values.version = shortVersion;
    values.contact = contact;
}

std::string appVersion() {
    Installed& values = installed();
    const std::lock_guard lock(values.mutex);
    return values.version.empty() ? std::string("dev") : values.version;
}

std::string baseUserAgent() { return std::string(agentName) + appVersion(); }

std::string projectContact() {
    Installed& values = installed();
    const std::lock_guard lock(values.mutex);
    return values.contact;
}

std::string userAgent(std::string_view version) {
    std::string agent = std::string(agentName) + std::string(version);
    const std::string contact = projectContact();
    if (!contact.empty()) agent += " (+" + contact + ")";
    return agent;
}

}  // namespace varnel::ServiceContact
