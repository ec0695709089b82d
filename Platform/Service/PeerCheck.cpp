/*
 * Decides whether the process at the far end of an accepted connection is the expected
 * application. checkPeerOrRefusal takes the kernel's credentials, pins the process with a pidfd,
 * reads and compares its executable link, checks that file, and finally confirms the process is
 * still alive. Each failing step returns a PeerRefusal carrying what was learned so far. checkPeer
 * drops the reason, and refusalText turns a refusal into a single log line.
 */
#include "Platform/Service/PeerCheck.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <string>

#include "Platform/Service/TrustedFile.h"

namespace varnel {
namespace {

// Kernel 6.5 and later; glibc 2.36's headers may lack the name.
constexpr int peerPidfdOption = 77;

// Owns a descriptor and closes it when the scope ends, so every early return in checkPeerOrRefusal
// releases the pidfd; a negative value is not closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

// Prefers the pidfd the kernel ties to the connection. When that option is refused, it opens one
// by pid, which yields -1 if the process has already gone.
int peerPidfd(int socket, pid_t pid) {
    int fd = -1;
    socklen_t length = sizeof fd;
    if (getsockopt(socket, SOL_SOCKET, peerPidfdOption, &fd, &length) == 0 && fd >= 0) return fd;
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool isAlive(int pidfd) {
    pollfd entry{.fd = pidfd, .events = POLLIN, .revents = 0};
    // A pidfd becomes readable when its process has ended.
    return poll(&entry, 1, 0) == 0;
}

}  // namespace

std::optional<PeerCredentials> checkPeer(int socket, std::string_view applicationPath) {
    auto checked = checkPeerOrRefusal(socket, applicationPath);
    if (!checked) return std::nullopt;
    return *checked;
}

std::expected<PeerCredentials, PeerRefusal> checkPeerOrRefusal(int socket, std::string_view applicationPath) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0)
        return std::unexpected(
            PeerRefusal{.pid = 0, .uid = 0, .program = {}, .reason = "the kernel names no peer"});
    PeerRefusal refusal{.pid = credentials.pid, .uid = credentials.uid, .program = {}, .reason = {}};
    const Descriptor pidfd(peerPidfd(socket, credentials.pid));
    if (pidfd.get() < 0) {
        refusal.reason = "it has already ended";
        return std::unexpected(refusal);
    }

    std::array<char, 4096> target{};
    const std::string link = "/proc/" + std::to_string(credentials.pid) + "/exe";
    const auto size = readlink(link.c_str(), target.data(), target.size());
    // A size equal to the buffer may be a truncated path, since readlink does not report
    // truncation. Such a path is refused, as is an empty one.
    if (size <= 0 || static_cast<std::size_t>(size) >= target.size()) {
        refusal.reason = "its executable cannot be read";
        return std::unexpected(refusal);
    }
    const std::string_view executable(target.data(), static_cast<std::size_t>(size));
    refusal.program = std::string(executable);
    if (executable != applicationPath) {
        refusal.reason = "not the application";
        return std::unexpected(refusal);
    }
    if (!isTrustedFile(executable)) {
        refusal.reason = "the application is not trusted";
        return std::unexpected(refusal);
    }
    // Checked last because the pid was read before the executable link. Only a pidfd that still
    // shows a live process proves the link belonged to the same process.
    if (!isAlive(pidfd.get())) {
        refusal.reason = "it has already ended";
        return std::unexpected(refusal);
    }
    return PeerCredentials{.pid = credentials.pid, .uid = credentials.uid, .gid = credentials.gid};
}

std::string executableOf(pid_t pid) {
    std::array<char, 4096> target{};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const auto size = readlink(link.c_str(), target.data(), target.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= target.size()) return {};
    return std::string(target.data(), static_cast<std::size_t>(size));
}

std::string refusalText(const PeerRefusal& refusal) {
    // The program's path is the peer's own choice of name: shown with control bytes escaped, so
    // that it cannot forge a line of its own.
    std::string program;
    for (const char byte : refusal.program) {
        const auto value = static_cast<unsigned char>(byte);
        // For example, a line feed becomes the four characters \x0a and DEL becomes \x7f. Bytes at
        // or above 0x80 pass through unchanged.
        if (value < 0x20 || value == 0x7f) {
            static constexpr char digits[] = "0123456789abcdef";
            program += "\\x";
            program += digits[value >> 4];
            program += digits[value & 15];
        } else {
            program += byte;
        }
    }
    if (program.empty()) program = "?";
    return "refused peer: uid " + std::to_string(refusal.uid) + ", pid " + std::to_string(refusal.pid) +
           ", program " + program + ": " + refusal.reason;
}

}  // namespace varnel
