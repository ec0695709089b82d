#pragma once

#include <string_view>

namespace varnel {

/// Writes the diagnostic line "Varnel: " + `message` + "\n" to standard error in one write(2), so
/// lines shorter than PIPE_BUF never interleave with other writers. A write interrupted by a signal
/// before it wrote anything is retried; a short or failed write is not (a second write could split
/// the line), and nothing else can be done about it: returns whether the whole line was written.
/// Any thread.
bool writeDiagnostic(std::string_view message) noexcept;

/// The same, to the descriptor `fd` (for tests).
bool writeDiagnostic(int fd, std::string_view message) noexcept;

}  // namespace varnel
