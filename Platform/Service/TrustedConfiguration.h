#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <utility>

namespace varnel {

/// The JSON object in the trusted file `path` (TrustedFile), or why it cannot be used: the reason
/// it is not trusted, "<path> cannot be read", "<path> is not a JSON object".
std::expected<nlohmann::json, std::string> readTrustedJSONObject(const std::string& path);

/// Copies each member of `object` named in `fields` into its string; a member that is absent
/// leaves it as it was. The error names the first member that is not a string.
std::expected<void, std::string> readStringMembers(
    const nlohmann::json& object, std::span<const std::pair<const char*, std::string*>> fields);

/// A helper's version: "shortVersion" of Info.json beside the executable, else "unknown".
std::string helperVersion();

}  // namespace varnel
