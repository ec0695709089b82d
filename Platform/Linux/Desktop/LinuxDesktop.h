#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Diagnostics.h"
#include "Platform/Desktop/Desktop.h"

namespace varnel {

/// Where this machine's desktop services look; each absent one is the session's own.
struct LinuxDesktopSources {
    /// The bus NetworkManager is asked on (the network cost and the update probes); none: the
    /// system bus (DBUS_SYSTEM_BUS_ADDRESS when set).
    std::optional<std::string> systemBus{};
    /// The folder of the login item's autostart entry; none: the user's autostart folder.
    std::optional<std::filesystem::path> autostartFolder{};
    /// The process table and the data folders the application icons come from; none: "/proc" and
    /// the session's XDG data folders.
    std::optional<std::filesystem::path> proc{};
    std::optional<std::vector<std::filesystem::path>> dataFolders{};
};

/// This machine's desktop services: the system's events from logind, the screen saver, the power
/// profiles and UPower on D-Bus; the portal's appearance; the XDG autostart entry as the login
/// item, starting the executable as it was when made; icons and the system monitor from the
/// installed desktop entries; NetworkManager's metered state; the kernel's network changes; the
/// update probes; the helpers' registration through systemd where it runs, else through
/// varnel-services. `centers` outlive the desktop. The one place that builds the desktop's
/// services; the application calls it from its composition root (App/LinuxMachine.cpp), the rest
/// of it sees only the face (Platform/Desktop/).
Desktop makeLinuxDesktop(SystemCenters centers, LinuxDesktopSources sources = {},
                         Diagnostics diagnostics = Diagnostics::standardError());

}  // namespace varnel
