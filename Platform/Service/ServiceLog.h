#pragma once

#include <string>
#include <string_view>

#include "Foundation/Diagnostics.h"

namespace varnel {

/// The line a helper writes for one event: the sd-daemon priority prefix ("<7>" debug, "<6>" info,
/// "<5>" warning, the log's default level, "<3>" error), the text exactly as given, a line feed.
/// The journal, or the supervisor's log, reads the prefix as the line's priority.
std::string serviceLogLine(DiagnosticLevel level, std::string_view message);

/// Diagnostics that write `serviceLogLine`s to the descriptor `fd` (standard error by default),
/// each in one write, from `minimum` on.
Diagnostics serviceLog(int fd = 2, DiagnosticLevel minimum = DiagnosticLevel::info);

/// The Linux English of a log text that names the other system, from the built-in table; `english`
/// itself when the table has no entry for it.
std::string linuxLogText(std::string_view english);

}  // namespace varnel
