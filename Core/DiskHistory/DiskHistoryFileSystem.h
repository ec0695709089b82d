#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace varnel {

/// The system calls through which the history folder changes files: the write path's seam, so
/// tests can make any of them fail (a full disk, a short write, an fsync error) without a real
/// fault. Each member has the contract of the system call it is named after: the result, and
/// errno set on failure. Reading, listing and checking the folder call the system directly.
class DiskHistoryFileSystem {
public:
    virtual ~DiskHistoryFileSystem() = default;

    virtual int openat(int folder, const char* name, int flags, mode_t mode) const;
    virtual ssize_t write(int fd, const void* bytes, std::size_t count) const;
    virtual int fsync(int fd) const;
    virtual int fchmod(int fd, mode_t mode) const;
    virtual int ftruncate(int fd, off_t length) const;
    virtual off_t lseek(int fd, off_t offset, int whence) const;
    virtual int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) const;
    virtual int unlinkat(int folder, const char* name, int flags) const;

    /// The real system calls; shared by every folder that is given no other.
    static std::shared_ptr<const DiskHistoryFileSystem> system();
};

}  // namespace varnel
