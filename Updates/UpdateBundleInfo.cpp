/*
 * Reads the bundle's JSON record into an UpdateBundleInfo and derives the name shown from it.
 * Parsing never throws: text that fails to parse, or is not an object, gives a record holding only
 * the folder, and each entry that is missing or not a string stays empty.
 */
#include "Updates/UpdateBundleInfo.h"

#include <nlohmann/json.hpp>

namespace varnel {

namespace {

std::optional<std::string> stringAt(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

UpdateBundleInfo UpdateBundleInfo::fromJSON(std::string_view text, std::filesystem::path folder) {
    UpdateBundleInfo bundle;
    bundle.folder = std::move(folder);
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return bundle;
    bundle.identifier = stringAt(document, "identifier");
    bundle.name = stringAt(document, "name");
    bundle.shortVersion = stringAt(document, "shortVersion");
    bundle.build = stringAt(document, "build");
    bundle.updateFeed = stringAt(document, "updateFeed");
    bundle.updatePublicKey = stringAt(document, "updatePublicKey");
    return bundle;
}

std::string UpdateBundleInfo::displayName() const {
    if (name && !name->empty()) return *name;
    std::filesystem::path path = folder;
    // A folder given with a trailing separator, such as "/Apps/Tool.app/", has an empty filename,
    // so its parent "/Apps/Tool.app" is used instead, and its stem gives "Tool".
    if (!path.has_filename()) path = path.parent_path();
    return path.stem().string();
}

}  // namespace varnel
