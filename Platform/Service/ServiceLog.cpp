/*
 * Formats diagnostics as priority-prefixed lines and writes them to a descriptor. It also
 * translates log texts through a built-in JSON table.
 */
#include "Platform/Service/ServiceLog.h"

#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "Foundation/LinuxEnglish.h"

namespace varnel {

std::string serviceLogLine(DiagnosticLevel level, std::string_view message) {
    // The initial value covers any level the switch does not name.
    std::string_view prefix = "<6>";
    switch (level) {
        case DiagnosticLevel::debug:
            prefix = "<7>";
            break;
        case DiagnosticLevel::info:
            prefix = "<6>";
            break;
        case DiagnosticLevel::warning:
            prefix = "<5>";
            break;
        case DiagnosticLevel::error:
            prefix = "<3>";
            break;
    }
    std::string line;
    line.reserve(prefix.size() + message.size() + 1);
    line.append(prefix).append(message).push_back('\n');
    return line;
}

Diagnostics serviceLog(int fd, DiagnosticLevel minimum) {
    return Diagnostics(
        [fd](DiagnosticLevel level, std::string_view message) {
            const auto line = serviceLogLine(level, message);
            // One write, so that lines of concurrent writers never interleave; nothing else can be
            // done about a failed one.
            while (write(fd, line.data(), line.size()) < 0 && errno == EINTR) {
            }
        },
        minimum);
}

std::string linuxLogText(std::string_view english) {
    // Parsed once, on first use. Parsing with exceptions off yields a discarded value for a
    // malformed table; is_object rejects it, so every text then comes back unchanged.
    static const nlohmann::json table = nlohmann::json::parse(builtInLinuxEnglish(), nullptr, false);
    if (table.is_object()) {
        const auto found = table.find(std::string(english));
        if (found != table.end() && found->is_string()) return found->get<std::string>();
    }
    return std::string(english);
}

}  // namespace varnel
