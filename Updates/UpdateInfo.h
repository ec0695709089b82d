#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

/// One update the feed offers.
struct UpdateInfo {
    /// The version shown to the user (the update's display version).
    std::string version;
    /// The update's build (its version string in the feed).
    std::string build;
    std::optional<std::string> notes;
    /// The format tag of the notes as the feed gives it.
    std::optional<std::string> notesFormat;
    /// The download size in bytes; none when the feed gives none or 0.
    std::optional<std::int64_t> size;
    /// The feed marks the update as critical.
    bool isCritical = false;

    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

}  // namespace varnel
