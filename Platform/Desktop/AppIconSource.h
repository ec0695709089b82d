#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace varnel {

/// Where the icons of running processes and of applications come from: an icon file (SVG, PNG, XPM)
/// for a process id or for an application identifier, or none when there is no such application or it
/// has no icon. The icon caches ask each pid and identifier at most once between two emptyings. Main
/// thread.
class AppIconSource {
public:
    virtual ~AppIconSource() = default;

    /// The icon file of the application running as `pid`.
    virtual std::optional<std::filesystem::path> processIcon(std::int32_t pid) = 0;
    /// The icon file of the application whose desktop entry is `desktopFileID` (its file name without
    /// ".desktop").
    virtual std::optional<std::filesystem::path> desktopFileIcon(std::string_view desktopFileID) = 0;
    /// Drops what the source remembered of the installed applications (called when the dropdown
    /// closes, so the next opening sees new and changed ones).
    virtual void forget() {}
};

}  // namespace varnel
