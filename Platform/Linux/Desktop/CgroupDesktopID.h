#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// The desktop-file ids a systemd unit name of an application may stand for
/// ("app[-<launcher>]-<id>-<random>.scope", "app[-<launcher>]-<id>[@<random>].service"), "\x2d" escapes
/// decoded and a trailing ".desktop" dropped: the part after the last unescaped '-' first, then each
/// longer tail, since the launcher part is optional. Empty for any other unit.
std::vector<std::string> desktopIDsOfUnit(std::string_view unit);

/// The application unit a process runs in, from the text of its `/proc/<pid>/cgroup`: the last
/// component of the path on the "0::" line (cgroup v2), else on the "name=systemd" line (v1 and the
/// hybrid layout, where the unified line may stay at "/"), when that component is an application
/// unit (see `desktopIDsOfUnit`); empty otherwise.
std::string_view applicationUnitOfCgroup(std::string_view cgroupText);

/// The candidate desktop-file ids of the process's application unit, likeliest first; empty when it
/// runs in none. A caller holding the installed entries takes the first one that exists.
std::vector<std::string> desktopIDsOfCgroup(std::string_view cgroupText);

/// The one desktop-file id the process's unit names, for a caller without the installed entries:
/// none when the unit is not an application's or its name holds more than one launcher part.
std::optional<std::string> desktopIDOfCgroup(std::string_view cgroupText);

/// The text of `<proc>/<pid>/cgroup` (at most 64 KiB); empty when it cannot be read or the pid is
/// not positive.
std::string readProcessCgroup(const std::filesystem::path& proc, std::int32_t pid);

}  // namespace varnel
