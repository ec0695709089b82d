#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "Platform/Desktop/AppIconSource.h"
#include "Platform/Linux/Desktop/DesktopEntry.h"

namespace varnel {

/// Application icons from the installed desktop entries:
/// - a pid: the desktop id of its systemd application unit (the last component of a cgroup path in
///   `<proc>/<pid>/cgroup`), else the first entry (by id) whose Exec or TryExec program is the file of
///   `<proc>/<pid>/exe` (the same path, or the same file name for a program found on PATH);
/// - an application identifier: the entry "<identifier>.desktop";
/// - an entry's Icon: an absolute path to an existing file, or a name looked up as
///   icons/hicolor/<size>/apps/<name>.{svg,png} and pixmaps/<name>.{svg,png,xpm} in the data folders.
/// Entries are read from applications/ of each data folder (earlier folders win for one id; an id is
/// the path below applications/ with '/' as '-') once, on the first question after construction or
/// `forget`. Main thread.
class LinuxAppIconSource final : public AppIconSource {
public:
    struct Folders {
        std::filesystem::path proc = "/proc";
        /// In order of precedence: $XDG_DATA_HOME, then each of $XDG_DATA_DIRS.
        std::vector<std::filesystem::path> data;
    };

    /// The folders of this session: "/proc", $XDG_DATA_HOME (default ~/.local/share) and $XDG_DATA_DIRS
    /// (default /usr/local/share:/usr/share).
    static Folders sessionFolders();

    explicit LinuxAppIconSource(Folders folders);

    std::optional<std::filesystem::path> processIcon(std::int32_t pid) override;
    std::optional<std::filesystem::path> desktopFileIcon(std::string_view desktopFileID) override;
    void forget() override;

    /// The desktop id the process's entry was found under; none when there is none.
    std::optional<std::string> desktopID(std::int32_t pid);
    /// How many times the entries were read (once per opening).
    int indexBuilds() const noexcept { return indexBuilds_; }

private:
    const std::map<std::string, DesktopEntry, std::less<>>& entries();
    std::optional<std::filesystem::path> iconFile(std::string_view icon) const;

    Folders folders_;
    std::optional<std::map<std::string, DesktopEntry, std::less<>>> entries_;
    int indexBuilds_ = 0;
};

}  // namespace varnel
