/*
 * Forwards each call unchanged to the POSIX function of the same name, so results and errno are
 * the system's own, and subclasses override these virtual members to fail on purpose. system()
 * answers one shared instance, built on its first call.
 */
#include "Core/DiskHistory/DiskHistoryFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

int DiskHistoryFileSystem::openat(int folder, const char* name, int flags, mode_t mode) const {
    return ::openat(folder, name, flags, mode);
}

ssize_t DiskHistoryFileSystem::write(int fd, const void* bytes, std::size_t count) const {
    return ::write(fd, bytes, count);
}

int DiskHistoryFileSystem::fsync(int fd) const { return ::fsync(fd); }

int DiskHistoryFileSystem::fchmod(int fd, mode_t mode) const { return ::fchmod(fd, mode); }

int DiskHistoryFileSystem::ftruncate(int fd, off_t length) const { return ::ftruncate(fd, length); }

off_t DiskHistoryFileSystem::lseek(int fd, off_t offset, int whence) const {
    return ::lseek(fd, offset, whence);
}

int DiskHistoryFileSystem::linkat(int fromFolder, const char* from, int toFolder, const char* to,
                                  int flags) const {
    return ::linkat(fromFolder, from, toFolder, to, flags);
}

int DiskHistoryFileSystem::unlinkat(int folder, const char* name, int flags) const {
    return ::unlinkat(folder, name, flags);
}

std::shared_ptr<const DiskHistoryFileSystem> DiskHistoryFileSystem::system() {
    // A function-local static is built once, with thread-safe initialisation, so every caller
    // shares the same instance.
    static const auto shared = std::make_shared<const DiskHistoryFileSystem>();
    return shared;
}

}  // namespace varnel
