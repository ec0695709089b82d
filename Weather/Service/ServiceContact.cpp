/*
 * Keeps the process-wide version, contact, source and ignored run value behind one mutex. It
 * checks and picks the contact address from the package record or the run's environment, and
 * builds the User-Agent string from them. install writes all four values under the lock, and each
 * getter copies its one value under the same lock.
 */
#include "Weather/Service/ServiceContact.h"

#include <mutex>

namespace varnel::ServiceContact {

namespace {

struct Installed {
    std::mutex mutex;
    std::string version;
    std::string contact;
    Source source = Source::none;
    std::string ignoredRunContact;
};

// A function-local static, so it is built on first use in a thread-safe way, regardless of static
// initialisation order.
Installed& installed() {
    static Installed values;
    return values;
}

constexpr std::string_view agentName = "VarnelZuvuz/";

}  // namespace

void install(std::string_view shortVersion, std::string_view contact, Source source,
             std::string_view ignored) {
    Installed& values = installed();
    const std::lock_guard lock(values.mutex);
    values.version = shortVersion;
    values.contact = contact;
    // An empty contact forces Source::none whatever source the caller passed.
    values.source = contact.empty() ? Source::none : source;
    values.ignoredRunContact = ignored;
}

bool isUsable(std::string_view contact) {
    if (contact.empty() || contact.size() > 256) return false;
    // Rejects space, control characters, DEL, every byte outside ASCII (whether char is signed or
    // not) and parentheses.
    for (const char c : contact)
        if (c <= ' ' || c > '~' || c == '(' || c == ')') return false;
    for (const std::string_view scheme : {std::string_view("https://"), std::string_view("http://")})
        if (contact.starts_with(scheme))
            return contact.size() > scheme.size() && contact[scheme.size()] != '/';
    // Otherwise there must be exactly one '@' with text on both sides: "a@b" passes, while "@b",
    // "a@" and "a@b@c" fail.
    const std::size_t at = contact.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < contact.size() &&
           contact.find('@', at + 1) == std::string_view::npos;
}

std::string chosen(std::string_view recorded, const char* environment) {
    if (environment != nullptr && isUsable(environment)) return std::string(environment);
    return isUsable(recorded) ? std::string(recorded) : std::string();
}

Source sourceOf(std::string_view recorded, const char* environment) {
    if (environment != nullptr && isUsable(environment)) return Source::run;
    return isUsable(recorded) ? Source::package : Source::none;
}

std::string ignoredRunContact(const char* environment) {
    // Null, empty or usable values are not reported as ignored.
    if (environment == nullptr || *environment == '\0' || isUsable(environment)) return {};
    return environment;
}

Source source() {
    Installed& values = installed();
    const std::lock_guard lock(values.mutex);
    return values.source;
}

std::string ignoredRunContact() {
    Installed& values = installed();
    const std::lock_guard lock(values.mutex);
    return values.ignoredRunContact;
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
    // With no contact the agent is just name and version, e.g. "VarnelZuvuz/1.2".
    if (!contact.empty()) agent += " (+" + contact + ")";
    return agent;
}

}  // namespace varnel::ServiceContact
