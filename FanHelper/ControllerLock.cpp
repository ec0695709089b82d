#include "FanHelper/ControllerLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace varnel {
namespace {

ControllerLock unsound(std::string problem) { return {ControllerLock::State::unsound, std::move(problem)}; }

bool rootsAlone(const struct stat& status) {
    return status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

ControllerLock takeControllerLock(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return unsound(folder + ": " + std::strerror(errno));
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) return unsound(folder + ": " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode) || !rootsAlone(status)) return unsound(folder + " is not root's alone");

    // O_NONBLOCK: a FIFO or a device put there must not hold the open up; neither passes below.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return unsound(path + ": " + std::strerror(errno));
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        return unsound(path + ": " + std::strerror(error));
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != 0 || (status.st_mode & 07777) != 0600 ||
        status.st_nlink != 1) {
        close(fd);
        return unsound(path + " is not a file of root's alone");
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return {ControllerLock::State::busy, {}};
        return unsound(path + ": " + std::strerror(error));
    }
    return {ControllerLock::State::held, {}};
}

}  // namespace varnel
