#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// What the icon lookup reads of a desktop entry file (the freedesktop.org Desktop Entry format): the
/// unlocalised keys of its "[Desktop Entry]" group.
struct DesktopEntry {
    std::string exec;
    std::string tryExec;
    std::string icon;
    /// "Hidden=true": the entry counts as deleted.
    bool hidden = false;

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

/// Parses an entry file: lines of "Key=Value" in groups opened by "[Name]"; blank lines and lines
/// starting with '#' are skipped, blanks around '=' are dropped, localised keys ("Icon[de]") and other
/// groups are ignored, and the first occurrence of a key counts. None when the file has no
/// "[Desktop Entry]" group. Pure: no I/O.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text);

/// The program an Exec (or TryExec) value starts: its first argument with quotes and backslash escapes
/// removed, after an "env" and its NAME=value assignments; empty when there is none.
std::string execProgram(std::string_view exec);

}  // namespace varnel
