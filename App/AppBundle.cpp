/*
 * Reads the package record into an AppBundle. load opens the file, reads it whole and hands the
 * text to fromJSON. fromJSON parses without exceptions and copies each string-valued key, leaving
 * an absent or non-string key empty or unset. Any failure other than a missing file becomes one
 * warning to the diagnostics, and the result is then a default bundle. besideExecutable gives the
 * path that load is usually pointed at.
 */
#include "App/AppBundle.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace varnel {

namespace {

// Answers the string under key, or none when the key is missing or holds another JSON type, so
// {"build": 42} or {"build": null} leaves build empty.
std::optional<std::string> stringAt(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

bool AppBundle::hasUsableUpdateFeed() const {
    return updateFeed && updateFeed->starts_with("https://") && updatePublicKey && !updatePublicKey->empty();
}

AppBundle AppBundle::fromJSON(std::string_view text, std::string* error) {
    // Passing false for exceptions turns a parse error into a discarded value, which the next test
    // catches and reports as text.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        if (error != nullptr) *error = document.is_discarded() ? "not valid JSON" : "not a JSON object";
        return {};
    }
    AppBundle bundle;
    bundle.identifier = stringAt(document, "identifier");
    bundle.shortVersion = stringAt(document, "shortVersion").value_or("");
    bundle.contact = stringAt(document, "contact").value_or("");
    bundle.build = stringAt(document, "build").value_or("");
    bundle.credit = stringAt(document, "credit").value_or("");
    bundle.productPage = stringAt(document, "productPage").value_or("");
    bundle.spanishPage = stringAt(document, "spanishPage").value_or("");
    bundle.updateFeed = stringAt(document, "updateFeed");
    bundle.updatePublicKey = stringAt(document, "updatePublicKey");
    return bundle;
}

AppBundle AppBundle::load(const std::filesystem::path& file, const Diagnostics& diagnostics) {
    const auto report = [&](std::string_view fault) {
        diagnostics.warning(file.string() + ": " + std::string(fault) + "; running without its keys");
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        const int code = errno;
        std::error_code ignored;
        // A file that does not exist is silent; the exists check also catches that case when errno
        // was not left at ENOENT by the stream.
        if (code == ENOENT || !std::filesystem::exists(file, ignored)) return {};
        report(std::strerror(code));
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Only an underlying read error counts here; an empty file goes on to fromJSON, which reports
    // it as not valid JSON.
    if (in.bad()) {
        report("cannot be read");
        return {};
    }
    std::string error;
    AppBundle bundle = fromJSON(text.str(), &error);
    // fromJSON sets error only on failure, so a non-empty message means the bundle is the empty
    // default.
    if (!error.empty()) report(error);
    return bundle;
}

std::optional<std::filesystem::path> AppBundle::besideExecutable() {
    std::error_code failed;
    // /proc/self/exe is a Linux procfs link to the running binary; where it cannot be read, no
    // path is given.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed || executable.empty()) return std::nullopt;
    return executable.parent_path() / fileName;
}

}  // namespace varnel
