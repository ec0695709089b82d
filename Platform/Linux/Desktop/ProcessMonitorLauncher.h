#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// Opens the desktop's system monitor. The candidates are the application entries (".desktop"
/// files under "<dir>/applications", the folders in XDG order, files by name; an entry of an
/// earlier folder hides one of the same name in a later one) whose Categories hold both "System"
/// and "Monitor", that are neither Hidden nor NoDisplay, and that the current desktop may show
/// (OnlyShowIn, NotShowIn). A graphical monitor of the current desktop comes first, then any other
/// graphical one, then a terminal monitor (Terminal=true), which runs in the user's terminal:
/// `x-terminal-emulator` on PATH, else the current desktop's own terminal entry
/// (Categories TerminalEmulator), given "-e" and the monitor's arguments. Exec lines are split into
/// arguments without a shell, field codes dropped, and the program is spawned detached.
class ProcessMonitorLauncher {
public:
    /// A monitor's entry: its arguments, and whether it asks for a terminal.
    struct Monitor {
        std::vector<std::string> arguments;
        bool terminal = false;

        friend bool operator==(const Monitor&, const Monitor&) = default;
    };

    /// The data folders in XDG order: $XDG_DATA_HOME (or ~/.local/share), then $XDG_DATA_DIRS
    /// (or /usr/local/share:/usr/share).
    static std::vector<std::filesystem::path> dataFolders();
    /// The names of the current desktop ($XDG_CURRENT_DESKTOP, separated by ':'), in its order.
    static std::vector<std::string> currentDesktops();
    /// The first monitor in the order above; none when there is none.
    static std::optional<Monitor> findMonitor(const std::vector<std::filesystem::path>& folders,
                                              const std::vector<std::string>& desktops);
    /// The arguments that run `monitor`: its own for a graphical one; for a terminal one, the
    /// terminal's (`terminal`, else the desktop's terminal entry), "-e" and its own. None when a
    /// terminal monitor has no terminal to run in.
    static std::optional<std::vector<std::string>> commandFor(
        const Monitor& monitor, const std::optional<std::string>& terminal,
        const std::vector<std::filesystem::path>& folders, const std::vector<std::string>& desktops);
    /// The arguments of an Exec value (desktop entry quoting; field codes such as %f, %U dropped);
    /// none when the value is malformed or empty.
    static std::optional<std::vector<std::string>> splitExec(std::string_view exec);
    /// The path of the executable `name` in a folder of $PATH; none when there is none.
    static std::optional<std::string> findOnPath(std::string_view name);
    /// Spawns `arguments` (the program looked up on PATH) with a clean signal mask and default
    /// signal handlers, not waiting for it; false when it could not start.
    static bool spawn(const std::vector<std::string>& arguments);
    /// What opens the monitor on this desktop now (its entries, its terminal); none when nothing
    /// would: the dropdowns then show no button for it.
    static std::optional<std::vector<std::string>> command();
    /// Finds and spawns; false when nothing was started.
    static bool open();
};

}  // namespace varnel
