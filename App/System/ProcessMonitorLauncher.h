#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// Opens the desktop's process monitor: the first application entry (a ".desktop" file under
/// "<dir>/applications", the folders in XDG order, files by name) whose Categories hold both
/// "System" and "Monitor" and that is not hidden. Its Exec line is split into arguments without a
/// shell, field codes dropped, and the program is spawned detached.
class ProcessMonitorLauncher {
public:
    /// The data folders in XDG order: $XDG_DATA_HOME (or ~/.local/share), then $XDG_DATA_DIRS
    /// (or /usr/local/share:/usr/share).
    static std::vector<std::filesystem::path> dataFolders();
    /// The arguments of the first matching entry; none when there is none.
    static std::optional<std::vector<std::string>> findCommand(
        const std::vector<std::filesystem::path>& folders);
    /// The arguments of an Exec value (desktop entry quoting; field codes such as %f, %U dropped);
    /// none when the value is malformed or empty.
    static std::optional<std::vector<std::string>> splitExec(std::string_view exec);
    /// Spawns `arguments` (the program looked up on PATH) with a clean signal mask and default
    /// signal handlers, not waiting for it; false when it could not start.
    static bool spawn(const std::vector<std::string>& arguments);
    /// Finds and spawns; false when nothing was started.
    static bool open();
};

}  // namespace varnel
