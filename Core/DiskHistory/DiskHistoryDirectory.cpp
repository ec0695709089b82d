#include "Core/DiskHistory/DiskHistoryDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "Foundation/ApplicationSupport.h"

namespace varnel {
namespace {

using Failure = DiskHistoryDirectory::Failure;
using Entry = DiskHistoryDirectory::Entry;

/// An owned file descriptor, closed on every path.
class Descriptor {
public:
    Descriptor() noexcept = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

private:
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

std::expected<Descriptor, Failure> openChecked(const std::filesystem::path& url) {
    Descriptor folder(::open(url.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return std::unexpected(errno == ENOENT ? Failure::io(ENOENT) : Failure::notAFolder());
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 0777) != 0700) {
        return std::unexpected(Failure::notAFolder());
    }
    return folder;
}

std::vector<Entry> list(int folder) {
    std::vector<Entry> result;
    const int copy = ::dup(folder);
    if (copy < 0) return result;
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        ::close(copy);
        return result;
    }
    ::rewinddir(stream);
    while (const dirent* item = ::readdir(stream)) {
        const std::string_view name(item->d_name);
        const auto parsed = DiskHistoryFormat::parseFileName(name);
        if (!parsed) continue;
        struct stat info {};
        if (::fstatat(folder, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        result.push_back(
            {std::string(name), parsed->day, parsed->part, static_cast<std::int64_t>(info.st_blocks) * 512});
    }
    ::closedir(stream);
    std::ranges::sort(result, [](const Entry& a, const Entry& b) {
        return a.day != b.day ? a.day < b.day : a.part < b.part;
    });
    return result;
}

/// Writes every byte, looping over partial writes and retrying after EINTR; the errno of any
/// other failure.
std::expected<void, Failure> writeAll(const DiskHistoryFileSystem& fs, int fd,
                                      std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = fs.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Failure::io(errno));
        }
        if (n == 0) return std::unexpected(Failure::io(EIO));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

/// Reads up to `length` bytes from offset 0; stops early at the end of the file or on an error.
std::vector<std::uint8_t> readUpTo(int fd, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> readDayFile(int folder, const std::string& name) {
    // O_NONBLOCK: a FIFO put in place of a listed day file must not hold the reading thread.
    Descriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > DiskHistoryFormat::largestFileBytes) {
        return std::nullopt;
    }
    return readUpTo(file.get(), static_cast<std::size_t>(info.st_size));
}

std::atomic<unsigned> temporaryCounter{0};

}  // namespace

DiskHistoryDirectory DiskHistoryDirectory::standard(std::string_view bundleIdentifier,
                                                    const std::filesystem::path& applicationSupport) {
    return DiskHistoryDirectory(applicationSupport / std::filesystem::path(bundleIdentifier) / "History");
}

DiskHistoryDirectory DiskHistoryDirectory::standard(std::string_view bundleIdentifier) {
    return standard(bundleIdentifier, applicationSupportFolder());
}

DiskHistoryDirectory::Availability DiskHistoryDirectory::availability() const {
    const auto folder = openChecked(url_);
    if (folder) return Availability::usable;
    return folder.error() == Failure::io(ENOENT) ? Availability::missing : Availability::unusable;
}

std::optional<unsigned> DiskHistoryDirectory::repairMode() const {
    Descriptor folder(::open(url_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return std::nullopt;
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 0777) == 0700)
        return std::nullopt;
    if (fileSystem_->fchmod(folder.get(), 0700) != 0) return std::nullopt;
    return static_cast<unsigned>(info.st_mode & 07777);
}

std::optional<DiskHistoryDirectory::Refusal> DiskHistoryDirectory::refusal() const {
    struct stat info {};
    if (::lstat(url_.c_str(), &info) != 0) {
        // Missing is no refusal; a path that cannot be looked at is out of reach.
        return errno == ENOENT ? std::nullopt : std::optional(Refusal::unreachable);
    }
    if (S_ISLNK(info.st_mode)) return Refusal::symbolicLink;
    if (!S_ISDIR(info.st_mode)) return Refusal::notAFolder;
    if (info.st_uid != ::getuid()) return Refusal::otherOwner;
    if ((info.st_mode & 0777) != 0700) return Refusal::notPrivate;
    if (!openChecked(url_)) return Refusal::unreachable;
    return std::nullopt;
}

std::expected<void, Failure> DiskHistoryDirectory::prepare(std::optional<unsigned>* repaired) const {
    struct stat info {};
    if (::lstat(url_.c_str(), &info) != 0) {
        std::error_code error;
        if (url_.has_parent_path()) std::filesystem::create_directories(url_.parent_path(), error);
        // A parent that cannot be made is reported like any other input/output failure.
        if (error) return std::unexpected(Failure::io(EIO));
        if (::mkdir(url_.c_str(), 0700) != 0) {
            if (errno != EEXIST) return std::unexpected(Failure::io(errno));
        } else {
            // A restrictive umask must not leave the new folder failing its own check forever.
            Descriptor created(::open(url_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!created || fileSystem_->fchmod(created.get(), 0700) != 0)
                return std::unexpected(Failure::io(errno));
        }
    }
    const std::optional<unsigned> before = repairMode();
    if (repaired != nullptr) *repaired = before;
    const auto folder = openChecked(url_);
    if (!folder) return std::unexpected(folder.error());
    return {};
}

std::vector<Entry> DiskHistoryDirectory::entries() const {
    const auto folder = openChecked(url_);
    if (!folder) return {};
    return list(folder->get());
}

std::vector<DiskHistoryFormat::Decoded> DiskHistoryDirectory::decodedDays(std::int64_t from,
                                                                          std::int64_t through) const {
    std::vector<DiskHistoryFormat::Decoded> result;
    const auto folder = openChecked(url_);
    if (!folder) return result;
    for (const Entry& entry : list(folder->get())) {
        if (entry.day < from || entry.day > through) continue;
        const auto bytes = readDayFile(folder->get(), entry.name);
        if (!bytes) continue;
        if (auto decoded = DiskHistoryFormat::decode(*bytes, entry.day))
            result.push_back(std::move(*decoded));
    }
    return result;
}

std::expected<void, Failure> DiskHistoryDirectory::create(std::string_view name,
                                                          std::span<const std::uint8_t> contents) const {
    if (!DiskHistoryFormat::parseFileName(name)) return std::unexpected(Failure::io(EINVAL));
    const auto folder = openChecked(url_);
    if (!folder) return std::unexpected(folder.error());
    const DiskHistoryFileSystem& fs = *fileSystem_;
    const int dir = folder->get();
    const std::string finalName(name);
    // The temporary's name is never a day file's name, so no listing sees it.
    const std::string temporary = "." + finalName + "." + std::to_string(::getpid()) + "." +
                                  std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
    fs.unlinkat(dir, temporary.c_str(), 0);  // a leftover of a crash; absent as a rule
    Descriptor file(
        fs.openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return std::unexpected(Failure::io(errno));
    const auto failed = [&]() -> std::unexpected<Failure> { return std::unexpected(Failure::io(errno)); };
    std::expected<void, Failure> written;
    // Mode 0600 whatever the umask: a file the owner cannot write could never be extended.
    if (fs.fchmod(file.get(), 0600) != 0) {
        written = failed();
    } else {
        written = writeAll(fs, file.get(), contents);
    }
    if (written && fs.fsync(file.get()) != 0) written = failed();
    // linkat never replaces an existing name: EEXIST leaves the old file as it was.
    bool linked = false;
    if (written) {
        if (fs.linkat(dir, temporary.c_str(), dir, finalName.c_str(), 0) != 0) {
            written = failed();
        } else {
            linked = true;
        }
    }
    fs.unlinkat(dir, temporary.c_str(), 0);  // the name is linked or the write failed: either way unused
    // Until the folder is synced the new name may not survive a crash: a failure there is a
    // failed write, and the name goes, so that the caller's retry does not store the records twice.
    if (written && fs.fsync(dir) != 0) written = failed();
    if (!written && linked) fs.unlinkat(dir, finalName.c_str(), 0);
    return written;
}

std::expected<std::optional<std::int64_t>, Failure> DiskHistoryDirectory::append(
    std::span<const std::uint8_t> records, std::string_view name, std::span<const std::uint8_t> header,
    std::size_t recordSize) const {
    using Answer = std::optional<std::int64_t>;
    if (!DiskHistoryFormat::parseFileName(name) || recordSize == 0) return Answer{};
    const auto folder = openChecked(url_);
    if (!folder) return std::unexpected(folder.error());
    const DiskHistoryFileSystem& fs = *fileSystem_;
    const std::string fileName(name);
    Descriptor file(fs.openat(folder->get(), fileName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!file) return Answer{};
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Answer{};
    const auto length = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    if (length > DiskHistoryFormat::largestFileBytes || length < header.size()) return Answer{};
    if (readUpTo(file.get(), header.size()) != std::vector<std::uint8_t>(header.begin(), header.end())) {
        return Answer{};
    }
    const std::uint64_t keep = header.size() + (length - header.size()) / recordSize * recordSize;
    // A part grown past the largest day-file size would be rejected whole by every reader,
    // losing what it already holds: start a new part instead.
    if (keep + records.size() > DiskHistoryFormat::largestFileBytes) return Answer{};
    if (keep != length && fs.ftruncate(file.get(), static_cast<off_t>(keep)) != 0) {
        return std::unexpected(Failure::io(errno));
    }
    std::expected<void, Failure> written;
    if (fs.lseek(file.get(), static_cast<off_t>(keep), SEEK_SET) < 0) {
        written = std::unexpected(Failure::io(errno));
    } else {
        written = writeAll(fs, file.get(), records);
    }
    if (written && fs.fsync(file.get()) != 0) written = std::unexpected(Failure::io(errno));
    if (!written) {
        // The records go back to the caller: no torn or unsynced copy of them stays in the part.
        const int error = errno;
        fs.ftruncate(file.get(), static_cast<off_t>(keep));
        errno = error;
        return std::unexpected(written.error());
    }
    return Answer{static_cast<std::int64_t>(records.size())};
}

std::int64_t DiskHistoryDirectory::nextPart(std::int64_t day) const {
    // Every name that parses counts, whatever it is: a folder, FIFO or symbolic link holding
    // the next part's name would otherwise make each exclusive create of the day fail with
    // EEXIST until midnight. Such entries are skipped over, never touched.
    std::int64_t highest = 0;
    const auto folder = openChecked(url_);
    if (!folder) return 1;
    const int copy = ::dup(folder->get());
    if (copy < 0) return 1;
    DIR* stream = ::fdopendir(copy);
    if (!stream) {
        ::close(copy);
        return 1;
    }
    ::rewinddir(stream);
    while (const dirent* item = ::readdir(stream)) {
        const auto parsed = DiskHistoryFormat::parseFileName(item->d_name);
        if (parsed && parsed->day == day) highest = std::max(highest, parsed->part);
    }
    ::closedir(stream);
    return highest + 1;
}

int DiskHistoryDirectory::trim(std::int64_t bytes, std::int64_t keepingDay) const {
    const auto folder = openChecked(url_);
    if (!folder) return 0;
    const std::vector<Entry> all = list(folder->get());
    std::int64_t total = 0;
    for (const Entry& entry : all)
        total += entry.size;
    int deleted = 0;
    std::size_t next = 0;
    while (total > bytes && next < all.size() && all[next].day < keepingDay) {
        const std::int64_t day = all[next].day;
        for (; next < all.size() && all[next].day == day; ++next) {
            if (fileSystem_->unlinkat(folder->get(), all[next].name.c_str(), 0) != 0) continue;
            ++deleted;
            total -= all[next].size;
        }
    }
    return deleted;
}

int DiskHistoryDirectory::deleteDays(std::int64_t before) const {
    const auto folder = openChecked(url_);
    if (!folder) return 0;
    int deleted = 0;
    for (const Entry& entry : list(folder->get())) {
        if (entry.day < before && fileSystem_->unlinkat(folder->get(), entry.name.c_str(), 0) == 0) ++deleted;
    }
    return deleted;
}

std::int64_t DiskHistoryDirectory::totalBytes() const {
    std::int64_t total = 0;
    for (const Entry& entry : entries())
        total += entry.size;
    return total;
}

bool DiskHistoryDirectory::removeAll() const {
    const auto folder = openChecked(url_);
    if (!folder) return folder.error() == Failure::io(ENOENT);
    for (const Entry& entry : list(folder->get()))
        fileSystem_->unlinkat(folder->get(), entry.name.c_str(), 0);
    return list(folder->get()).empty();
}

}  // namespace varnel
