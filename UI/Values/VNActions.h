#pragma once

#include <functional>
#include <optional>
#include "UI/Values/ModuleKind.h"
#include "UI/Values/OwnCPUUseState.h"

namespace varnel {

/// The application actions that views trigger without knowing the application. Every closure is
/// called on the main thread. A default-constructed bundle is the one used where no host has set
/// one: five closures that do nothing, a process monitor that is there, and a `readOwnCPUUse` that
/// gives none.
struct VNActions {
    /// Opens the settings, at the given module's pane when one is given.
    std::function<void(std::optional<ModuleKind>)> openPreferences = [](std::optional<ModuleKind>) {};
    /// Opens the system's process monitor.
    std::function<void()> openActivityMonitor = [] {};
    /// Whether there is a process monitor to open; the dropdowns show no button for it without one.
    std::function<bool()> hasActivityMonitor = [] { return true; };
    /// Looks up the public address again.
    std::function<void()> refreshPublicAddress = [] {};
    /// Reads the desktop panel's settings again (a page that advises on them is shown).
    std::function<void()> readPanelSettings = [] {};
    /// Quits the application.
    std::function<void()> quit = [] {};
    /// The program's own average CPU use; none when the reading is not available.
    std::function<std::optional<OwnCPUUseState>()> readOwnCPUUse = [] {
        return std::optional<OwnCPUUseState>();
    };
};

}  // namespace varnel
