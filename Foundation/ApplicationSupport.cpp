/*
 * Finds the user's XDG data and cache folders. An absolute path in the XDG variable wins.
 * Otherwise the user's home plus the standard subfolder is used, with HOME first and the password
 * database second, and the result is empty when neither gives an absolute path.
 */
#include "Foundation/ApplicationSupport.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace varnel {
namespace {

std::filesystem::path homeFolder() {
    // A relative HOME is ignored, and the password database is asked instead.
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    // getpwuid_r puts the entry's strings in this buffer. If the entry does not fit, the call
    // fails and no home is found.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::filesystem::path applicationSupportFolder() {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return data;
    const std::filesystem::path home = homeFolder();
    if (home.empty()) return {};
    return home / ".local" / "share";
}

std::filesystem::path cachesFolder() {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') return cache;
    const std::filesystem::path home = homeFolder();
    if (home.empty()) return {};
    return home / ".cache";
}

}  // namespace varnel
