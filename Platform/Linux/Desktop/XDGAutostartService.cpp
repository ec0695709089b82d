/*
 * Keeps a login item as an XDG autostart desktop entry in a fixed folder. The entry is built from
 * the executable path with its Exec argument quoted and escaped. Status reads the file back and
 * only looks for Hidden=true inside the main group. Register writes a uniquely named temporary
 * file beside the target, syncs it and renames it over the target. The executable callback is
 * called again on each status and register call, so a changed answer takes effect at once.
 */
#include "Platform/Linux/Desktop/XDGAutostartService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Foundation/StandardDefaults.h"

namespace varnel {

namespace {

// The Exec value of one argument (Desktop Entry Specification, "The Exec key"): quoted, with `"`,
// `` ` ``, `$` and `\` escaped inside the quotes, `%` doubled, and then every `\` escaped again as
// the value is a string.
std::string execArgument(const std::string& argument) {
    // First pass, for the Exec quoting rules. Example: `/a b/$x` becomes `"/a b/\$x"`, and `50%`
    // becomes `"50%%"`.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    // Second pass, for the string escaping: every backslash is doubled, including those the first
    // pass added. So `"/a b/\$x"` becomes `"/a b/\\$x"`. The passes cannot be swapped.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

// write may write fewer bytes than asked, so it loops until all are out. EINTR is retried; any
// other error gives false.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

XDGAutostartService::XDGAutostartService(std::filesystem::path folder,
                                         std::function<std::optional<std::filesystem::path>()> executable)
    : folder_(std::move(folder)), executable_(std::move(executable)) {}

// Goes two folders up from the standard defaults file and appends "autostart". An empty defaults
// path gives an empty folder, which registerItem refuses.
std::filesystem::path XDGAutostartService::standardFolder() {
    const std::filesystem::path defaults = StandardDefaults::standardFile();
    if (defaults.empty()) return {};
    return defaults.parent_path().parent_path() / "autostart";
}

std::optional<std::filesystem::path> XDGAutostartService::currentExecutable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

std::optional<std::string> XDGAutostartService::desktopEntry(const std::filesystem::path& executable) {
    const std::string path = executable.string();
    // A line break would end the Exec line and start another key, so such paths are refused.
    // Relative paths are refused too.
    if (!executable.is_absolute() || path.find_first_of("\n\r") != std::string::npos) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Varnel Zuvuz\n"
           "Comment=CPU, memory, network, disks, sensors and weather in the panel\n"
           "Exec=" +
           execArgument(path) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItemStatus XDGAutostartService::status() const {
    // No callback, and a callback that answers none, both count as not found.
    if (!executable_ || !executable_()) return LoginItemStatus::notFound;
    std::ifstream in(file());
    if (!in) return LoginItemStatus::notRegistered;
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        // Strips the carriage return so files with CRLF line endings compare alike.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Each group header switches groups, so a Hidden key under any other group is ignored.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        // Keys are compared exactly; spaces around '=' are allowed.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        while (!value.empty() && value.front() == ' ')
            value.erase(value.begin());
        // The value must be exactly "true"; any other value leaves the item enabled.
        if (key == "Hidden" && value == "true") return LoginItemStatus::notRegistered;
    }
    // Any readable file without Hidden=true counts as enabled, even an empty one.
    return LoginItemStatus::enabled;
}

bool XDGAutostartService::registerItem() {
    const std::optional<std::filesystem::path> executable = executable_ ? executable_() : std::nullopt;
    if (!executable || folder_.empty()) return false;
    const std::optional<std::string> entry = desktopEntry(*executable);
    if (!entry) return false;
    std::error_code error;
    // Only a folder created here is set to 0700; the mode of an existing folder is left alone.
    if (!std::filesystem::exists(folder_, error)) {
        std::filesystem::create_directories(folder_, error);
        if (error) return false;
        ::chmod(folder_.c_str(), 0700);
    }
    const std::filesystem::path target = file();
    std::filesystem::path temporary = target;
    // The temporary file sits in the same folder, so the rename stays on one file system and
    // replaces the target in one step.
    temporary += ".XXXXXX";
    std::string pattern = temporary.string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    // mkstemp creates the file with mode 0600, hence the fchmod. The fsync puts the content on
    // disk before the name can point at it. Each step runs only if the previous one succeeded.
    const bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, *entry) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // On any failure the temporary file is removed and the existing target is left untouched.
    if (!written || !closed || ::rename(pattern.c_str(), target.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return false;
    }
    // The rename is durable once the folder is synced.
    const int folderFD = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or sync the folder does not fail registration; the file is already in place.
    if (folderFD >= 0) {
        ::fsync(folderFD);
        ::close(folderFD);
    }
    return true;
}

bool XDGAutostartService::unregisterItem() {
    // ENOENT counts as success, so unregistering twice, or without registering first, returns
    // true.
    if (::unlink(file().c_str()) == 0) return true;
    return errno == ENOENT;
}

}  // namespace varnel
