/*
 * Takes the controller lock once, without waiting: it opens the root-only file, then takes a
 * non-blocking exclusive flock, and keeps the descriptor open only on success.
 */
#include "FanHelper/ControllerLock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/Service/RootOnlyFile.h"

namespace varnel {

ControllerLock takeControllerLock(const std::string& path) {
    const auto fd = openRootOnlyFile(path);
    if (!fd) return {ControllerLock::State::unsound, fd.error()};
    if (flock(*fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        close(*fd);
        if (error == EWOULDBLOCK) return {ControllerLock::State::busy, {}};
        return {ControllerLock::State::unsound, path + ": " + std::strerror(error)};
    }
    return {ControllerLock::State::held, {}};
}

}  // namespace varnel
