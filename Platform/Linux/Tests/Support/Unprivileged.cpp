/*
 * Forks a child that drops to gid and uid 65534, runs the body and sends its failure text back
 * through a pipe. The parent reads until end of file, then reaps the child and appends a marker
 * unless it exited with 0. Also formats energy snapshot text.
 */
#include "Platform/Linux/Tests/Support/Unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>

namespace varnel::test {

std::string failuresAsNobody(const std::function<std::string()>& body) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "(no pipe)";
    const pid_t child = ::fork();
    if (child < 0) return "(no child)";
    if (child == 0) {
        ::close(pipe[0]);
        // The gid is set first, because once the uid is dropped the process may no longer change
        // its group. Exit code 2 makes the parent add its marker.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const std::string failures = body();
        std::size_t written = 0;
        // Loops because write may take only part of the text.
        while (written < failures.size()) {
            const auto count = ::write(pipe[1], failures.data() + written, failures.size() - written);
            if (count <= 0) ::_exit(3);
            written += static_cast<std::size_t>(count);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    // The parent closed its own write end first, so the read below reaches end of file once the
    // child's end is closed.
    std::string failures;
    std::array<char, 4096> buffer{};
    for (ssize_t count; (count = ::read(pipe[0], buffer.data(), buffer.size())) > 0;)
        failures.append(buffer.data(), static_cast<std::size_t>(count));
    ::close(pipe[0]);
    int status = 0;
    // The child is reaped only after the pipe is drained, so a child blocked on a full pipe can
    // still finish.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failures += "(the child did not run to its end)";
    return failures;
}

std::string energySnapshotText(std::int64_t bootTime, const std::string& zoneLines) {
    // For example, bootTime 5 gives "varnel-energy 1 5 1\n" followed by the zone lines.
    return "varnel-energy 1 " + std::to_string(bootTime) + " 1\n" + zoneLines;
}

}  // namespace varnel::test
