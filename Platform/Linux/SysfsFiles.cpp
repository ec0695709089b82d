/*
 * Keeps one lazily opened descriptor per registered attribute path and reads or writes it in place
 * at offset 0. add only records the path, and the first read or write opens it. A failed open
 * leaves the slot closed, so the next use tries again. Every open descriptor is closed when the
 * object is destroyed.
 */
#include "Platform/Linux/SysfsFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace varnel {

KernelSysfsFiles::~KernelSysfsFiles() {
    for (const File& file : files_)
        if (file.fd >= 0) ::close(file.fd);
}

std::size_t KernelSysfsFiles::add(std::string path) {
    files_.push_back({std::move(path), -1});
    return files_.size() - 1;
}

// The handle indexes files_ unchecked, so it must come from add. Once a descriptor is cached it is
// reused until destruction, so a file replaced on disk keeps being read through the old
// descriptor.
std::expected<int, int> KernelSysfsFiles::descriptor(std::size_t index) {
    File& file = files_[index];
    if (file.fd >= 0) return file.fd;
    int fd = ::open(file.path.c_str(), O_RDWR | O_CLOEXEC);
    // Read-only attributes refuse a descriptor for writing.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    file.fd = fd;
    return fd;
}

std::expected<std::string, int> KernelSysfsFiles::read(std::size_t file) {
    const std::expected<int, int> fd = descriptor(file);
    if (!fd) return std::unexpected(fd.error());
    char buffer[64];
    // One byte short of the buffer is asked for. A file longer than 63 bytes comes back truncated
    // and never fails.
    const ssize_t count = ::pread(*fd, buffer, sizeof buffer - 1, 0);
    if (count < 0) return std::unexpected(errno);
    return std::string(buffer, static_cast<std::size_t>(count));
}

std::expected<void, int> KernelSysfsFiles::write(std::size_t file, std::string_view text) {
    const std::expected<int, int> fd = descriptor(file);
    if (!fd) return std::unexpected(fd.error());
    const ssize_t count = ::pwrite(*fd, text.data(), text.size(), 0);
    if (count < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(count) != text.size()) return std::unexpected(EIO);
    return {};
}

}  // namespace varnel
