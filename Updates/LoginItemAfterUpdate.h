#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Foundation/LoginItemStatus.h"

namespace varnel {

/// What to do about the login item (launch at login) after the application was replaced by a new
/// build: nothing, register it again, or show the note that asks the user to turn it on again.
enum class LoginItemAfterUpdate : std::uint8_t {
    none,
    reRegister,
    showNote,
};

/// The decision for a launch whose build changed from `previousBuild` (recorded at the previous
/// launch; none at the first) to `currentBuild`, with the login item on before (`wasEnabled`) and
/// now in `status`: nothing without a previous build, with an empty current build, with equal
/// builds or when the item was off; else by the status: not registered → register again; enabled
/// or awaiting approval → nothing; not found or any other value → show the note. An empty previous
/// build differs from a non-empty current one.
LoginItemAfterUpdate loginItemAfterUpdate(const std::optional<std::string_view>& previousBuild,
                                          std::string_view currentBuild, bool wasEnabled,
                                          LoginItemStatus status);

/// The same rule on the previous and current version strings.
inline LoginItemAfterUpdate loginItemAfterVersionChange(
    const std::optional<std::string_view>& previousVersion, std::string_view currentVersion, bool wasEnabled,
    LoginItemStatus status) {
    return loginItemAfterUpdate(previousVersion, currentVersion, wasEnabled, status);
}

}  // namespace varnel
