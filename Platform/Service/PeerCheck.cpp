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
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.pid <= 0)
        return std::nullopt;
    const Descriptor pidfd(peerPidfd(socket, credentials.pid));
    if (pidfd.get() < 0) return std::nullopt;

    std::array<char, 4096> target{};
    const std::string link = "/proc/" + std::to_string(credentials.pid) + "/exe";
    const auto size = readlink(link.c_str(), target.data(), target.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= target.size()) return std::nullopt;
    const std::string_view executable(target.data(), static_cast<std::size_t>(size));
    if (executable != applicationPath || !isTrustedFile(executable)) return std::nullopt;
    if (!isAlive(pidfd.get())) return std::nullopt;
    return PeerCredentials{.pid = credentials.pid, .uid = credentials.uid, .gid = credentials.gid};
}

}  // namespace varnel
