/*
 * Reads the few keys the icon lookup needs from a desktop entry file and takes the program out of
 * an Exec line. parseDesktopEntry walks the text line by line and keeps the first Exec, TryExec,
 * Icon and Hidden of the [Desktop Entry] group. execProgram splits an Exec value with the quoting
 * helper and steps past an env prefix.
 */
#include "Platform/Linux/Desktop/DesktopEntry.h"

#include <algorithm>

namespace varnel {

namespace {

std::string_view trimmed(std::string_view text) {
    // Carriage returns count as blanks, so files with CRLF line ends parse like LF ones.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The arguments of a command line as the Desktop Entry format quotes them: blanks separate, double
// quotes group, a backslash escapes the next character.
std::vector<std::string> arguments(std::string_view line) {
    std::vector<std::string> result;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash escapes both inside and outside quotes; one at the very end is kept as
        // itself.
        if (c == '\\' && i + 1 < line.size()) {
            current += line[++i];
            inArgument = true;
        } else if (c == '"') {
            // A quote marks an argument as started even when nothing follows it, so "" gives one
            // empty argument; "/opt/My App/run" --x gives the two arguments /opt/My App/run and
            // --x.
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) result.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) result.push_back(std::move(current));
    return result;
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text) {
    DesktopEntry entry;
    bool found = false;
    bool inGroup = false;
    bool seenExec = false, seenTryExec = false, seenIcon = false, seenHidden = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // A later group closes the entry group, and a second [Desktop Entry] reopens it; there
            // the seen flags still keep the first values.
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        auto take = [&](bool& seen, std::string& field) {
            if (seen) return;
            seen = true;
            field = std::string(value);
        };
        if (key == "Exec") {
            take(seenExec, entry.exec);
        } else if (key == "TryExec") {
            take(seenTryExec, entry.tryExec);
        } else if (key == "Icon") {
            take(seenIcon, entry.icon);
        } else if (key == "Hidden" && !seenHidden) {
            seenHidden = true;
            // Only the exact value "true" hides the entry.
            entry.hidden = value == "true";
        }
    }
    if (!found) return std::nullopt;
    return entry;
}

std::string execProgram(std::string_view exec) {
    const std::vector<std::string> args = arguments(exec);
    std::size_t i = 0;
    if (i < args.size() && (args[i] == "env" || args[i] == "/usr/bin/env")) {
        ++i;
        // Skips NAME=value words, but a word starting with '/' is taken as the program even if it
        // holds '='; env LANG=C /usr/bin/foo %U gives /usr/bin/foo.
        while (i < args.size() && args[i].find('=') != std::string::npos && args[i].front() != '/')
            ++i;
    }
    return i < args.size() ? args[i] : std::string{};
}

}  // namespace varnel
