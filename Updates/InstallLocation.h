#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

/// Where the running application lies, which decides whether it can update itself.
enum class InstallLocation : std::uint8_t {
    applications,  ///< inside "/Applications/" or the user's own "~/Applications/"
    translocated,  ///< in the system's app-translocation area
    elsewhere,
};

/// Only an application in an Applications folder updates itself.
constexpr bool canUpdate(InstallLocation location) noexcept {
    return location == InstallLocation::applications;
}

/// The location of the bundle at `bundlePath` (on Linux the folder of the running executable, the
/// one that holds "Info.json") for the user whose home is `home`:
/// 1. the path is standardised (`standardizedPath`);
/// 2. it is `translocated` when it contains "/AppTranslocation/" anywhere;
/// 3. else `applications` when it begins with "/Applications/";
/// 4. else `applications` when it begins with the home followed by "/Applications/" (the home is
///    not standardised, but its trailing slashes are dropped first, so that "/home/a/" matches as
///    "/home/a" does);
/// 5. else `elsewhere`.
/// The self-updating install lies in "~/Applications/VarnelZuvuz/"; a packaged install under /usr
/// is `elsewhere`.
InstallLocation installLocation(std::string_view bundlePath, std::string_view home);

/// `path` standardised without touching the file system (no symbolic link is resolved): a leading
/// "~" alone or before "/" becomes `home`; doubled slashes and "." components are removed; in an
/// absolute path ".." removes the component before it (and stays at the root); a trailing slash is
/// dropped (the root stays "/"). A relative path keeps its ".." components.
std::string standardizedPath(std::string_view path, std::string_view home);

}  // namespace varnel
