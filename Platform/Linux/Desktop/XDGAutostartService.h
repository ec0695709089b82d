#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Desktop/LoginItemService.h"

namespace varnel {

/// The login item as an XDG autostart entry: the file "com.ostrand.VarnelZuvuz.desktop" in the
/// autostart folder ("$XDG_CONFIG_HOME/autostart", else "$HOME/.config/autostart").
/// - status: not found when the executable's path cannot be told (reading /proc/self/exe failed);
///   enabled when the file exists and its entry is not `Hidden=true`; otherwise not registered.
///   Approval is never required on Linux.
/// - register: writes the file atomically (temporary file, fsync, rename; the folder is made with
///   mode 0700 when missing), with an Exec line that starts this executable.
/// - unregister: removes the file (a missing file is success).
/// - openSystemSettingsLoginItems: nothing; desktops have no common page for it.
class XDGAutostartService final : public LoginItemService {
public:
    /// `executable` answers the path of the program to start, or none.
    XDGAutostartService(std::filesystem::path folder,
                        std::function<std::optional<std::filesystem::path>()> executable);

    /// The autostart folder of the user running the process; empty when no home is known.
    static std::filesystem::path standardFolder();
    /// The path /proc/self/exe points to, or none when it cannot be read.
    static std::optional<std::filesystem::path> currentExecutable();
    static constexpr const char* fileName = "com.ostrand.VarnelZuvuz.desktop";

    LoginItemStatus status() const override;
    bool registerItem() override;
    bool unregisterItem() override;
    void openSystemSettingsLoginItems() override {}

    std::filesystem::path file() const { return folder_ / fileName; }
    /// The desktop entry that starts `executable`; none when the path cannot be written in an Exec
    /// line (it holds a line break or is not absolute).
    static std::optional<std::string> desktopEntry(const std::filesystem::path& executable);

private:
    std::filesystem::path folder_;
    std::function<std::optional<std::filesystem::path>()> executable_;
};

}  // namespace varnel
