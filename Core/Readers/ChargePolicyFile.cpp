/*
 * Checks a path with lstat and records the file's device, inode, size and modification time, then
 * reopens the path and compares fstat of the open descriptor with that record before reading. A
 * file replaced between the two calls differs in device, inode or size, so read returns nullopt
 * instead of its bytes.
 */
#include "Core/Readers/ChargePolicyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "Foundation/BoundedRead.h"

namespace varnel {

namespace {

bool isSmallRegularFile(const struct stat& status) {
    // A negative size is rejected before the cast, so it cannot wrap into a huge unsigned value
    // that would pass the limit.
    return S_ISREG(status.st_mode) && status.st_size >= 0 &&
           static_cast<std::uint64_t>(status.st_size) <= ChargePolicyFile::largestBytes;
}

/// Closes the descriptor it holds when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Copying is deleted so that two objects never close the same descriptor.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<ChargePolicyFile> ChargePolicyFile::at(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !isSmallRegularFile(status)) return std::nullopt;
    ChargePolicyFile file;
    file.device = status.st_dev;
    file.inode = status.st_ino;
    file.size = status.st_size;
    // Seconds and nanoseconds are summed before conversion, so the nanosecond part is kept to the
    // precision Date::duration holds.
    file.modified = Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    return file;
}

std::optional<std::vector<std::uint8_t>> ChargePolicyFile::read(const std::string& path) const {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat status {};
    // fstat runs on the open descriptor, not the path, so the checks apply to what was actually
    // opened even if the path changed after lstat.
    if (::fstat(file.get(), &status) != 0 || !isSmallRegularFile(status) || status.st_dev != device ||
        status.st_ino != inode || status.st_size != size)
        return std::nullopt;

    // Reads with the same byte limit that isSmallRegularFile enforced.
    return readAtMost<std::vector<std::uint8_t>>(file.get(), largestBytes);
}

}  // namespace varnel
