/*
 * Builds the "Varnel: " line in memory and returns false if building it throws, then hands the
 * whole line to one write call that is retried only on EINTR.
 */
#include "App/Diagnostics.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace varnel {

bool writeDiagnostic(std::string_view message) noexcept { return writeDiagnostic(STDERR_FILENO, message); }

bool writeDiagnostic(int fd, std::string_view message) noexcept {
    std::string line;
    try {
        // Nine extra bytes: eight for the "Varnel: " prefix and one for the newline, so the
        // appends need no further allocation.
        line.reserve(message.size() + 9);
        line.append("Varnel: ").append(message).push_back('\n');
    } catch (...) {
        return false;
    }
    ssize_t written = 0;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    return written == static_cast<ssize_t>(line.size());
}

}  // namespace varnel
