/*
 * Produces the helper's listening descriptor in one of two ways. It adopts descriptor 3 when the
 * activation variables name this process. Otherwise it binds a fresh socket under a temporary name
 * and renames it over the path. Both ways end with SO_PASSCRED set through passCredentials, which
 * the session server also calls on each accepted connection.
 */
#include "Platform/Service/ListeningSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace varnel {
namespace {

constexpr int firstActivatedDescriptor = 3;

// Parses the whole variable as a decimal long. It yields -1 when the variable is unset, has
// trailing text such as "3x", or overflows, so an absent LISTEN_PID never equals a real pid.
long environmentNumber(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return -1;
    long value = -1;
    const auto end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    return error == std::errc{} && last == end ? value : -1;
}

std::string failure(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool passCredentials(int fd) {
    const int on = 1;
    return setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0;
}

std::expected<int, std::string> listeningSocket(std::string_view path) {
    const long pid = environmentNumber("LISTEN_PID");
    const long count = environmentNumber("LISTEN_FDS");
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    if (pid == getpid() && count >= 1) {
        const int fd = firstActivatedDescriptor;
        int type = 0;
        socklen_t length = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
            return std::unexpected("descriptor 3 is not a stream socket");
        // Gives the adopted descriptor what the bound socket gets from socket(): close-on-exec,
        // non-blocking added to its existing status flags, and credential passing.
        if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0 ||
            !passCredentials(fd))
            return std::unexpected(failure("descriptor 3"));
        return fd;
    }

    // Bound and listened on under a name of its own, then renamed into place: a client that finds
    // the path connects, never meeting a socket that is not yet listening or not yet 0666.
    const std::string temporary = std::string(path) + ".new";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The temporary name is the longer one, so checking it also bounds `path`. For example, a
    // 104-byte path makes a 108-byte temporary, which sun_path's 108 bytes refuse because the
    // terminating zero needs room.
    if (path.empty() || temporary.size() >= sizeof address.sun_path)
        return std::unexpected("socket path too long or empty");
    temporary.copy(address.sun_path, temporary.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(failure("socket"));
    // Removes a temporary left by an earlier failed run; bind would otherwise fail on it.
    unlink(address.sun_path);
    if (!passCredentials(fd) || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(address.sun_path, 0666) != 0 || listen(fd, 64) != 0 ||
        rename(address.sun_path, std::string(path).c_str()) != 0) {
        auto error = failure(std::string(path));
        unlink(address.sun_path);
        close(fd);
        return std::unexpected(std::move(error));
    }
    return fd;
}

}  // namespace varnel
