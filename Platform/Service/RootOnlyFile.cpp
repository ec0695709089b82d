/*
 * Opens a state file only after checking that neither its folder nor the file itself can have been
 * placed or changed by anyone but root.
 */
#include "Platform/Service/RootOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace varnel {

std::expected<int, std::string> openRootOnlyFile(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return std::unexpected(folder + ": " + std::strerror(errno));
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) return std::unexpected(folder + ": " + std::strerror(errno));
    // lstat, not stat: a symlink in the folder's place is refused as not a directory rather than
    // followed.
    if (!S_ISDIR(status.st_mode) || status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(folder + " is not root's alone");

    // O_NONBLOCK: a FIFO or a device put there must not hold the open up; neither passes below.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return std::unexpected(path + ": " + std::strerror(errno));
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        return std::unexpected(path + ": " + std::strerror(error));
    }
    // A single link means the file is reachable under no other name. The mode must be exactly
    // 0600, so any setuid, setgid or sticky bit also refuses it.
    if (!S_ISREG(status.st_mode) || status.st_uid != 0 || (status.st_mode & 07777) != 0600 ||
        status.st_nlink != 1) {
        close(fd);
        return std::unexpected(path + " is not a file of root's alone");
    }
    return fd;
}

}  // namespace varnel
