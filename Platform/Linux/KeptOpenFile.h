#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// A kernel text file (/proc, /sys) that is read again and again: opened on first use, kept open,
/// and read whole from offset 0 with pread, so a read costs one system call and, once the buffer
/// has grown to fit, no allocation. Not thread-safe; move-only.
class KeptOpenFile {
public:
    explicit KeptOpenFile(std::string path, std::size_t initialCapacity = 4096);
    ~KeptOpenFile();
    KeptOpenFile(KeptOpenFile&& other) noexcept;
    KeptOpenFile& operator=(KeptOpenFile&& other) noexcept;
    KeptOpenFile(const KeptOpenFile&) = delete;
    KeptOpenFile& operator=(const KeptOpenFile&) = delete;

    /// The whole content as read now, valid until the next read or until this object goes away;
    /// nullopt when the file cannot be opened or read (it is opened again at the next read).
    std::optional<std::string_view> read();

    /// At most the first `bytes` of the content, up to and with its last whole line (a line the
    /// limit cut is left out), read the same way; nullopt as read(). `bytes` at most the buffer's
    /// size as the last read() left it.
    std::optional<std::string_view> readPrefix(std::size_t bytes);

    const std::string& path() const noexcept { return path_; }

private:
    void close() noexcept;

    std::string path_;
    int fd_ = -1;
    std::vector<char> buffer_;
};

/// Reads a small file whole into `buffer` with one open, read and close; the bytes read, or
/// nullopt when the file cannot be read or does not fit.
std::optional<std::string_view> readSmallFile(const std::string& path, std::span<char> buffer);

/// A small (at most 256 bytes) sysfs attribute's text without the blanks and newlines around it;
/// nullopt when it cannot be read (drivers answer ENODATA or EINVAL for figures they do not have
/// at the moment), does not fit or is empty.
std::optional<std::string> readTrimmedAttribute(const std::string& path);

/// Whether opening `path` for reading is refused to this process (EACCES, EPERM: only root may
/// read it), rather than failing for another reason or succeeding.
bool isReadRefused(const std::string& path);

/// `relative` under the root folder `root` ("/" for the real system).
std::string pathUnderRoot(std::string_view root, std::string_view relative);

}  // namespace varnel
