#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Diagnostics.h"

namespace varnel {

/// What the application knows about its own package: the record "Info.json" that the build writes
/// beside the executable. A JSON object whose keys are all optional:
///
///     {"identifier": "com.ostrand.VarnelZuvuz", "shortVersion": "0.1.0", "contact": "…",
///      "updateFeed": "https://…", "updatePublicKey": "…"}
///
/// A key that is missing or not a string counts as absent. A missing file is a package with no
/// keys; this machine's builds carry no update feed. Tests make the record themselves.
struct AppBundle {
    static constexpr std::string_view fileName = "Info.json";

    /// The package's identifier; none when the record has none.
    std::optional<std::string> identifier;
    /// The short version string; empty when the record has none.
    std::string shortVersion;
    /// The address updates are looked up at, and the public key their signatures are checked with.
    std::optional<std::string> updateFeed;
    std::optional<std::string> updatePublicKey;
    /// The maker's contact address that weather requests name (the build's
    /// `VARNEL_SERVICE_CONTACT`); empty when the record has none.
    std::string contact;
    /// The build number, the About page's credit and its two addresses; empty when absent.
    std::string build;
    std::string credit;
    std::string productPage;
    std::string spanishPage;

    /// Whether updates can be looked up: a feed beginning with "https://" and a non-empty key.
    /// Any other scheme, a missing or empty key: no update controller.
    bool hasUsableUpdateFeed() const;

    /// The record in `text`; a text that is not a JSON object gives no keys and sets `error` (when
    /// given) to what was wrong with it.
    static AppBundle fromJSON(std::string_view text, std::string* error = nullptr);
    /// The record in `file`. A missing file gives no keys silently; an unreadable file or one that
    /// is not a JSON object gives no keys and one warning to `diagnostics` naming the file and the
    /// fault.
    static AppBundle load(const std::filesystem::path& file, const Diagnostics& diagnostics);
    /// "Info.json" in the folder of the running executable (/proc/self/exe); none when that cannot
    /// be resolved.
    static std::optional<std::filesystem::path> besideExecutable();

    friend bool operator==(const AppBundle&, const AppBundle&) = default;
};

}  // namespace varnel
