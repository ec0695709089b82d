#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

/// What the update machinery reads of the application's bundle: the folder (which holds the
/// executable and "Info.json") and the record's names, versions, feed address and signing key.
/// An entry that is missing or not a string counts as absent.
struct UpdateBundleInfo {
    std::filesystem::path folder;
    std::optional<std::string> identifier;
    /// "name": the name the no-update message gives the application.
    std::optional<std::string> name;
    /// "shortVersion": the version shown to the user.
    std::optional<std::string> shortVersion;
    /// "build": the build, dotted decimal numbers.
    std::optional<std::string> build;
    /// "updateFeed" and "updatePublicKey" (base64 of the 32 bytes of an Ed25519 public key).
    std::optional<std::string> updateFeed;
    std::optional<std::string> updatePublicKey;

    /// The record in the JSON `text` (an object; anything else gives no entries) of the bundle at
    /// `folder`.
    static UpdateBundleInfo fromJSON(std::string_view text, std::filesystem::path folder);

    /// The name shown: the record's non-empty name, else the folder's name without its extension.
    std::string displayName() const;
    /// The version shown: the short version, else the build, else "".
    std::string displayVersion() const { return shortVersion ? *shortVersion : build.value_or(""); }

    friend bool operator==(const UpdateBundleInfo&, const UpdateBundleInfo&) = default;
};

}  // namespace varnel
