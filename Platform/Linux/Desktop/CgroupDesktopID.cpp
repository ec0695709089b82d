/*
 * Turns a process's cgroup membership into candidate desktop-file ids. readProcessCgroup reads
 * /proc/<pid>/cgroup, applicationUnitOfCgroup picks the systemd application unit out of that text,
 * and desktopIDsOfUnit splits the unit name into ids, likeliest first. desktopIDsOfCgroup chains
 * the last two, and desktopIDOfCgroup keeps an answer only when the split leaves no doubt. All but
 * the reader are pure string work.
 */
#include "Platform/Linux/Desktop/CgroupDesktopID.h"

#include <algorithm>
#include <fstream>

namespace varnel {

namespace {

// Replaces each four-character "\x2d" with '-' and skips its other three characters, then drops
// one trailing ".desktop"; for example "my\x2dapp.desktop" gives "my-app".
std::string decodedID(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 4) == "\\x2d") {
            result += '-';
            i += 3;
        } else {
            result += text[i];
        }
    }
    if (result.ends_with(".desktop")) result.resize(result.size() - 8);
    return result;
}

bool isApplicationUnit(std::string_view unit) {
    return unit.starts_with("app-") && (unit.ends_with(".scope") || unit.ends_with(".service"));
}

std::string_view lastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> desktopIDsOfUnit(std::string_view unit) {
    std::string_view rest;
    if (unit.starts_with("app-") && unit.ends_with(".scope")) {
        // Cuts the 4-character "app-" and the 6-character ".scope". The two cannot overlap, so the
        // length never underflows.
        rest = unit.substr(4, unit.size() - 4 - 6);
        // The scope's random part follows the last '-'.
        const auto dash = rest.rfind('-');
        if (dash == std::string_view::npos) return {};
        rest = rest.substr(0, dash);
    } else if (unit.starts_with("app-") && unit.ends_with(".service")) {
        rest = unit.substr(4, unit.size() - 4 - 8);
        // For a templated service, only the part before '@' names the application.
        if (const auto at = rest.find('@'); at != std::string_view::npos) rest = rest.substr(0, at);
    } else {
        return {};
    }
    std::vector<std::string> ids;
    if (rest.empty()) return ids;
    // Unescaped '-' separate the launcher from the id; "\x2d" is a dash inside a name.
    ids.push_back(decodedID(rest));
    // Each unescaped '-' with something after it starts one more candidate tail:
    // "gnome-org.gnome.Terminal" gives the whole string, then "org.gnome.Terminal".
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '-' && i + 1 < rest.size()) ids.push_back(decodedID(rest.substr(i + 1)));
    }
    // Unit names escape the dashes of the id, so the part after the last separator is the likeliest id.
    std::reverse(ids.begin(), ids.end());
    // Drops candidates that decoded to nothing, such as a tail that was only ".desktop".
    std::erase(ids, std::string{});
    return ids;
}

// The returned view points into cgroupText, so that text must outlive it; desktopIDsOfCgroup uses
// it at once.
std::string_view applicationUnitOfCgroup(std::string_view cgroupText) {
    std::string_view unified;
    std::string_view legacy;
    while (!cgroupText.empty()) {
        const std::size_t end = cgroupText.find('\n');
        const std::string_view line = cgroupText.substr(0, end);
        cgroupText = end == std::string_view::npos ? std::string_view{} : cgroupText.substr(end + 1);
        // "<hierarchy>:<controllers>:<path>"; the path may itself hold ':'.
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view path = line.substr(second + 1);
        // Only the first unified line and the first name=systemd line count;
        // "0::/user.slice/app.slice/app-firefox-123.scope" yields "app-firefox-123.scope".
        if (line.substr(0, second) == "0:") {
            if (unified.empty()) unified = lastComponent(path);
        } else if (line.substr(first + 1, second - first - 1) == "name=systemd") {
            if (legacy.empty()) legacy = lastComponent(path);
        }
    }
    if (isApplicationUnit(unified)) return unified;
    if (isApplicationUnit(legacy)) return legacy;
    return {};
}

std::vector<std::string> desktopIDsOfCgroup(std::string_view cgroupText) {
    return desktopIDsOfUnit(applicationUnitOfCgroup(cgroupText));
}

std::optional<std::string> desktopIDOfCgroup(std::string_view cgroupText) {
    std::vector<std::string> ids = desktopIDsOfCgroup(cgroupText);
    // One candidate: no launcher part; two: a launcher and the id. More leave the id in doubt.
    if (ids.empty() || ids.size() > 2) return std::nullopt;
    return std::move(ids.front());
}

std::string readProcessCgroup(const std::filesystem::path& proc, std::int32_t pid) {
    constexpr std::streamsize limit = 64 * 1024;
    if (pid <= 0) return {};
    std::ifstream file(proc / std::to_string(pid) / "cgroup", std::ios::binary);
    if (!file) return {};
    // Reads one block of at most 64 KiB and shrinks the buffer to the bytes actually read, so a
    // longer file is cut there.
    std::string text(static_cast<std::size_t>(limit), '\0');
    file.read(text.data(), limit);
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

}  // namespace varnel
