#include "Platform/Linux/Desktop/ProcessMonitorLauncher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace varnel {

namespace {

// Splits on `separator` and drops empty pieces: "a::b:" gives {"a", "b"}, and an empty text gives
// none. find returns npos after the last separator, and min clamps that to size so the last piece
// is still taken; start then passes size and the loop ends.
std::vector<std::string> splitList(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The keys of one desktop entry that the choice uses, with list values already split on ';'.
struct Entry {
    std::string exec;
    std::vector<std::string> categories;
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;
    bool hidden = false;
    bool isApplication = false;
    bool terminal = false;

    // An exact, case-sensitive match against one Categories value.
    bool has(std::string_view category) const { return std::ranges::count(categories, category) > 0; }
    // Whether a desktop of `desktops` is named in `list`.
    static bool names(const std::vector<std::string>& list, const std::vector<std::string>& desktops) {
        return std::ranges::any_of(desktops,
                                   [&](const std::string& d) { return std::ranges::count(list, d) > 0; });
    }
    // Shown on the current desktop: not hidden, and allowed by OnlyShowIn and NotShowIn.
    bool shownOn(const std::vector<std::string>& desktops) const {
        // Type must be exactly "Application", so an entry without a Type key keeps isApplication
        // false and is never shown.
        if (hidden || !isApplication) return false;
        // NotShowIn is checked first, so a desktop named in both lists hides the entry.
        if (names(notShowIn, desktops)) return false;
        // An empty OnlyShowIn allows any desktop, even an empty `desktops` list; a non-empty
        // OnlyShowIn never matches an empty list.
        return onlyShowIn.empty() || names(onlyShowIn, desktops);
    }
};

// The keys of the "[Desktop Entry]" group that matter here.
Entry readEntry(const std::filesystem::path& file) {
    Entry entry;
    // A file that cannot be opened yields no lines and so a default Entry, which shownOn rejects.
    std::ifstream in(file);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        // Any group header switches the section, so keys of other groups such as actions are
        // ignored; only the exact header text, with no trailing spaces, counts.
        if (line.starts_with('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Blanks around '=' are trimmed, so "Exec = x" reads as key "Exec" and value "x";
        // localized keys such as "Name[xx]" match none of the keys below.
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::string value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(value.begin());
        if (key == "Exec") {
            entry.exec = value;
        } else if (key == "Categories") {
            entry.categories = splitList(value, ';');
        } else if (key == "OnlyShowIn") {
            entry.onlyShowIn = splitList(value, ';');
        } else if (key == "NotShowIn") {
            entry.notShowIn = splitList(value, ';');
        } else if (key == "Type") {
            // The values are compared as exact text, so "application" or a trailing space does not
            // count.
            entry.isApplication = value == "Application";
        } else if (key == "Terminal") {
            entry.terminal = value == "true";
        } else if (key == "Hidden" || key == "NoDisplay") {
            // The OR keeps an earlier true: Hidden=true with NoDisplay=false hides the entry in
            // either order.
            entry.hidden = entry.hidden || value == "true";
        }
    }
    return entry;
}

// Every entry the folders give, in XDG order and by name, the first of each file name only (an
// entry of an earlier folder overrides one of the same name in a later folder).
std::vector<Entry> readEntries(const std::vector<std::filesystem::path>& folders) {
    std::vector<Entry> entries;
    std::set<std::string> seen;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        std::vector<std::filesystem::path> files;
        // A missing or unreadable folder sets `error` and yields no items instead of throwing.
        for (const auto& item : std::filesystem::directory_iterator(folder / "applications", error))
            if (item.path().extension() == ".desktop") files.push_back(item.path());
        // Sorting by full path orders one folder's files by name, so the result does not depend on
        // directory order.
        std::ranges::sort(files);
        for (const std::filesystem::path& file : files)
            if (seen.insert(file.filename().string()).second) entries.push_back(readEntry(file));
    }
    return entries;
}

// The first entry shown on `desktops` that `wanted` accepts and whose Exec splits, those that name a
// current desktop in OnlyShowIn first.
template <class Wanted>
std::optional<std::pair<std::vector<std::string>, bool>> firstEntry(const std::vector<Entry>& entries,
                                                                    const std::vector<std::string>& desktops,
                                                                    Wanted wanted) {
    // The first pass takes only entries whose OnlyShowIn names a current desktop, and the second
    // takes the rest. For example, with A (no OnlyShowIn) before B (OnlyShowIn=X) and desktops
    // {X}, the first pass returns B.
    for (const bool ownDesktop : {true, false}) {
        for (const Entry& entry : entries) {
            if (!entry.shownOn(desktops) || !wanted(entry)) continue;
            if (ownDesktop != Entry::names(entry.onlyShowIn, desktops)) continue;
            // An entry whose Exec does not split, because of an unclosed quote or no arguments, is
            // skipped and the search goes on.
            if (std::optional<std::vector<std::string>> arguments =
                    ProcessMonitorLauncher::splitExec(entry.exec))
                return std::pair{std::move(*arguments), entry.terminal};
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> ProcessMonitorLauncher::dataFolders() {
    std::vector<std::filesystem::path> folders;
    // Only absolute paths are taken: a relative XDG_DATA_HOME falls back to $HOME/.local/share,
    // and with neither there is no user folder.
    if (const char* home = std::getenv("XDG_DATA_HOME"); home != nullptr && home[0] == '/') {
        folders.emplace_back(home);
    } else if (const char* user = std::getenv("HOME"); user != nullptr && user[0] == '/') {
        folders.push_back(std::filesystem::path(user) / ".local/share");
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS uses the default list; relative entries of a set list are
    // dropped below.
    const std::string list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
    for (const std::string& dir : splitList(list, ':'))
        if (dir.starts_with('/')) folders.emplace_back(dir);
    return folders;
}

// Splits on spaces and tabs outside double quotes. inArgument tells an empty quoted argument from
// none, so `a ""` gives {"a", ""}. Traced: `prog --x "a b" %U` gives {"prog", "--x", "a b"}.
std::optional<std::vector<std::string>> ProcessMonitorLauncher::splitExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        // Inside quotes, blanks and '%' are kept literally, and a backslash takes the next
        // character as it is.
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == '"') {
            quoted = true;
            inArgument = true;
        } else if (c == ' ' || c == '\t') {
            if (inArgument) arguments.push_back(std::exchange(current, {}));
            inArgument = false;
        } else if (c == '%' && i + 1 < exec.size()) {
            // Field codes stand for files, URLs, the icon or the name: none are passed; "%%" is
            // a percent sign.
            if (exec[++i] == '%') {
                current += '%';
                inArgument = true;
            }
        } else {
            // A lone '%' at the very end also reaches here and is kept as a literal.
            current += c;
            inArgument = true;
        }
    }
    // An unclosed quote makes the whole value malformed.
    if (quoted) return std::nullopt;
    if (inArgument) arguments.push_back(std::move(current));
    // An Exec made only of blanks or field codes leaves no program to run.
    if (arguments.empty()) return std::nullopt;
    return arguments;
}

std::vector<std::string> ProcessMonitorLauncher::currentDesktops() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    // An unset variable gives an empty list, which only entries without OnlyShowIn pass.
    return splitList(desktops != nullptr ? desktops : "", ':');
}

std::optional<ProcessMonitorLauncher::Monitor> ProcessMonitorLauncher::findMonitor(
    const std::vector<std::filesystem::path>& folders, const std::vector<std::string>& desktops) {
    const std::vector<Entry> entries = readEntries(folders);
    const auto monitor = [](const Entry& entry) { return entry.has("System") && entry.has("Monitor"); };
    // Both passes of the graphical search run before any terminal entry is considered, so a
    // general graphical monitor beats a terminal one that names the current desktop.
    if (auto graphical =
            firstEntry(entries, desktops, [&](const Entry& e) { return monitor(e) && !e.terminal; }))
        return Monitor{std::move(graphical->first), false};
    if (auto text = firstEntry(entries, desktops, [&](const Entry& e) { return monitor(e) && e.terminal; }))
        return Monitor{std::move(text->first), true};
    return std::nullopt;
}

std::optional<std::vector<std::string>> ProcessMonitorLauncher::commandFor(
    const Monitor& monitor, const std::optional<std::string>& terminal,
    const std::vector<std::filesystem::path>& folders, const std::vector<std::string>& desktops) {
    // A graphical monitor's arguments are returned as they are, and `folders` and `desktops` go
    // unused.
    if (!monitor.terminal) return monitor.arguments;
    std::vector<std::string> command;
    if (terminal) {
        command.push_back(*terminal);
    } else {
        // The terminal entry is chosen under the same desktop rules; one that itself asks for a
        // terminal is excluded.
        auto own = firstEntry(readEntries(folders), desktops,
                              [](const Entry& e) { return e.has("TerminalEmulator") && !e.terminal; });
        if (!own) return std::nullopt;
        command = std::move(own->first);
    }
    // Debian's x-terminal-emulator and the desktops' terminals take the command after "-e".
    command.emplace_back("-e");
    // For example, terminal {"term"} and monitor {"mon", "-d", "5"} give {"term", "-e", "mon",
    // "-d", "5"}.
    command.insert(command.end(), monitor.arguments.begin(), monitor.arguments.end());
    return command;
}

std::optional<std::string> ProcessMonitorLauncher::findOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    // Folders are tried in PATH order and the first executable match wins. splitList drops empty
    // entries, so the current folder is never searched through an empty entry.
    for (const std::string& folder : splitList(path != nullptr ? path : "", ':')) {
        const std::string candidate = folder + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

bool ProcessMonitorLauncher::spawn(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    // The child starts with no blocked signals and every signal at its default action, so a mask
    // or ignored signal of this process does not carry over.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // SETSID puts the child in a new session, apart from this process's session and controlling
    // terminal.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t child = 0;
    // posix_spawnp searches PATH when argv[0] has no slash; a nonzero result is an error number,
    // and no child exists then.
    const int result = posix_spawnp(&child, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) return false;
    // Reaped when it ends, so that no zombie stays behind.
    std::thread([child] {
        int status = 0;
        // waitpid is retried only when a signal interrupts it; the child's end or any other
        // failure ends the thread.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::optional<std::vector<std::string>> ProcessMonitorLauncher::command() {
    const std::vector<std::filesystem::path> folders = dataFolders();
    const std::vector<std::string> desktops = currentDesktops();
    const std::optional<Monitor> monitor = findMonitor(folders, desktops);
    if (!monitor) return std::nullopt;
    // x-terminal-emulator is looked up only for a terminal monitor; when it is not found,
    // commandFor falls back to the desktop's terminal entry.
    return commandFor(*monitor, monitor->terminal ? findOnPath("x-terminal-emulator") : std::nullopt, folders,
                      desktops);
}

bool ProcessMonitorLauncher::open() {
    const std::optional<std::vector<std::string>> arguments = command();
    // spawn runs only when a command exists.
    return arguments && spawn(*arguments);
}

}  // namespace varnel
