/*
 * Finds the icon file of a running process or of a desktop-file id on Linux. entries() walks every
 * applications folder under the data folders and builds an index from id to parsed desktop entry,
 * which it keeps until forget(). desktopID maps a pid to an indexed id, first through its cgroup
 * unit and then through its executable. iconFile resolves an entry's Icon value to a file in the
 * hicolor theme or in pixmaps. The order of the data folders settles every tie: an earlier
 * folder's entry and icon win.
 */
#include "Platform/Linux/Desktop/LinuxAppIconSource.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Platform/Linux/Desktop/CgroupDesktopID.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

// A whole small text file; empty when it cannot be read. Desktop entries are a few
// kilobytes; a larger file is not one of them.
std::string contents(const fs::path& path) {
    constexpr std::streamsize limit = 256 * 1024;
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    // Reads at most the first 256 KiB and keeps only the bytes read.
    std::string text(static_cast<std::size_t>(limit), '\0');
    file.read(text.data(), limit);
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

void addEntries(const fs::path& applications, std::map<std::string, DesktopEntry, std::less<>>& entries) {
    std::error_code error;
    fs::recursive_directory_iterator it(applications, fs::directory_options::skip_permission_denied, error);
    if (error) return;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const fs::path& path = it->path();
        if (path.extension() != ".desktop" || !isRegularFile(path)) continue;
        // The id is the path below the applications folder with each '/' turned into '-':
        // kde/foo.desktop gives "kde-foo".
        std::string id = path.lexically_relative(applications).string();
        for (char& c : id)
            if (c == '/') c = '-';
        id.resize(id.size() - 8);            // ".desktop"
        if (entries.contains(id)) continue;  // an earlier folder holds this id
        if (auto entry = parseDesktopEntry(contents(path))) entries.emplace(std::move(id), std::move(*entry));
    }
}

}  // namespace

LinuxAppIconSource::Folders LinuxAppIconSource::sessionFolders() {
    Folders folders;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME counts; otherwise $HOME/.local/share is used, and nothing
    // when HOME is not absolute either. This folder comes first, so the user's entries and icons
    // shadow the system's.
    if (dataHome != nullptr && *dataHome == '/') {
        folders.data.emplace_back(dataHome);
    } else if (home != nullptr && *home == '/') {
        folders.data.push_back(fs::path(home) / ".local/share");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs =
        dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') folders.data.emplace_back(dir);
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    }
    return folders;
}

LinuxAppIconSource::LinuxAppIconSource(Folders folders) : folders_(std::move(folders)) {}

const std::map<std::string, DesktopEntry, std::less<>>& LinuxAppIconSource::entries() {
    // The index is built on first use and then kept; references from an earlier call are invalid
    // after forget().
    if (!entries_) {
        entries_.emplace();
        ++indexBuilds_;
        for (const fs::path& data : folders_.data)
            addEntries(data / "applications", *entries_);
    }
    return *entries_;
}

void LinuxAppIconSource::forget() { entries_.reset(); }

std::optional<std::string> LinuxAppIconSource::desktopID(std::int32_t pid) {
    if (pid <= 0) return std::nullopt;
    const auto& index = entries();
    const fs::path process = folders_.proc / std::to_string(pid);

    // Cgroup candidates come likeliest first, and the first one that is indexed and not hidden
    // wins.
    for (const std::string& id : desktopIDsOfCgroup(readProcessCgroup(folders_.proc, pid))) {
        if (const auto found = index.find(id); found != index.end() && !found->second.hidden) return id;
    }

    std::error_code error;
    fs::path exe = fs::read_symlink(process / "exe", error);
    if (error || exe.empty()) return std::nullopt;
    // A replaced or removed program reads as "<path> (deleted)".
    if (std::string text = exe.string(); text.ends_with(" (deleted)")) exe = text.substr(0, text.size() - 10);
    const std::string name = exe.filename().string();
    // A program named by path must be that file; a bare name is found on PATH, so its name must match.
    for (const bool byPath : {true, false}) {
        for (const auto& [id, entry] : index) {
            if (entry.hidden) continue;
            for (const std::string& program : {execProgram(entry.exec), execProgram(entry.tryExec)}) {
                if (program.empty()) continue;
                const bool absolute = program.front() == '/';
                if (byPath ? absolute && fs::path(program) == exe : !absolute && program == name) return id;
            }
        }
    }
    return std::nullopt;
}

std::optional<fs::path> LinuxAppIconSource::processIcon(std::int32_t pid) {
    const std::optional<std::string> id = desktopID(pid);
    if (!id) return std::nullopt;
    // desktopID returns only keys of entries(), and nothing resets the index in between, so find
    // always succeeds.
    return iconFile(entries().find(*id)->second.icon);
}

std::optional<fs::path> LinuxAppIconSource::desktopFileIcon(std::string_view desktopFileID) {
    // Ids in the index never hold '/', so such a request cannot match.
    if (desktopFileID.empty() || desktopFileID.find('/') != std::string_view::npos) return std::nullopt;
    const auto& index = entries();
    const auto found = index.find(desktopFileID);
    if (found == index.end() || found->second.hidden) return std::nullopt;
    return iconFile(found->second.icon);
}

std::optional<fs::path> LinuxAppIconSource::iconFile(std::string_view icon) const {
    if (icon.empty()) return std::nullopt;
    if (icon.front() == '/') {
        if (isRegularFile(fs::path(icon))) return fs::path(icon);
        return std::nullopt;
    }
    // A relative path is refused; only a bare theme name is searched.
    if (icon.find('/') != std::string_view::npos) return std::nullopt;
    static constexpr std::array<std::string_view, 11> sizes{"scalable", "256x256", "128x128", "96x96",
                                                            "64x64",    "48x48",   "32x32",   "24x24",
                                                            "22x22",    "16x16",   "512x512"};
    const std::string name(icon);
    for (const fs::path& data : folders_.data) {
        // Sizes run from scalable down to 16x16 with 512x512 last, each tried as .svg then .png,
        // and all sizes in one folder come before the next folder; Icon=foo with data folders
        // ~/.local/share and /usr/share first tries
        // ~/.local/share/icons/hicolor/scalable/apps/foo.svg.
        for (const std::string_view size : sizes) {
            for (const std::string_view extension : {".svg", ".png"}) {
                const fs::path path =
                    data / "icons/hicolor" / size / "apps" / (name + std::string(extension));
                if (isRegularFile(path)) return path;
            }
        }
    }
    // The pixmaps folders are tried only when no themed file exists in any folder, as SVG, then
    // PNG, then XPM.
    for (const fs::path& data : folders_.data) {
        for (const std::string_view extension : {".svg", ".png", ".xpm"}) {
            const fs::path path = data / "pixmaps" / (name + std::string(extension));
            if (isRegularFile(path)) return path;
        }
    }
    return std::nullopt;
}

}  // namespace varnel
