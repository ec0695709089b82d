#include "Platform/Linux/KeptOpenFile.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "Platform/Linux/ProcText.h"

namespace varnel {

namespace {

/// Free room kept after the content. The kernel fills a read with whole records of a sequence
/// file (one line of /proc/vmstat, for example), so a read that stops this close to the end of
/// the buffer may have left a record out; the buffer then grows and the read is repeated.
constexpr std::size_t headroom = 512;
/// No kernel text file read here comes near this; a file that does is treated as unreadable.
constexpr std::size_t maximumSize = 16 * 1024 * 1024;

int openForReading(const std::string& path) noexcept {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

KeptOpenFile::KeptOpenFile(std::string path, std::size_t initialCapacity)
    : path_(std::move(path)), buffer_(initialCapacity < 2 * headroom ? 2 * headroom : initialCapacity) {}

KeptOpenFile::~KeptOpenFile() { close(); }

KeptOpenFile::KeptOpenFile(KeptOpenFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}

KeptOpenFile& KeptOpenFile::operator=(KeptOpenFile&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

void KeptOpenFile::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<std::string_view> KeptOpenFile::read() {
    if (fd_ < 0) {
        fd_ = openForReading(path_);
        if (fd_ < 0) return std::nullopt;
    }
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            close();
            return std::nullopt;
        }
        const auto size = static_cast<std::size_t>(n);
        if (buffer_.size() - size >= headroom) return std::string_view(buffer_.data(), size);
        if (buffer_.size() * 2 > maximumSize) return std::nullopt;
        buffer_.resize(buffer_.size() * 2);
    }
}

std::optional<std::string_view> KeptOpenFile::readPrefix(std::size_t bytes) {
    if (fd_ < 0) {
        fd_ = openForReading(path_);
        if (fd_ < 0) return std::nullopt;
    }
    bytes = std::min(bytes, buffer_.size());
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer_.data(), bytes, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            close();
            return std::nullopt;
        }
        const std::string_view text(buffer_.data(), static_cast<std::size_t>(n));
        const std::size_t lastLineEnd = text.rfind('\n');
        return lastLineEnd == std::string_view::npos ? std::string_view() : text.substr(0, lastLineEnd + 1);
    }
}

std::optional<std::string_view> readSmallFile(const std::string& path, std::span<char> buffer) {
    const int fd = openForReading(path);
    if (fd < 0) return std::nullopt;
    std::size_t size = 0;
    bool ok = true;
    for (;;) {
        if (size == buffer.size()) {
            // Full: the file is bigger than the buffer unless the next read finds its end.
            char probe = 0;
            const ssize_t n = ::read(fd, &probe, 1);
            if (n < 0 && errno == EINTR) continue;
            ok = n == 0;
            break;
        }
        const ssize_t n = ::read(fd, buffer.data() + size, buffer.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return std::string_view(buffer.data(), size);
}

std::optional<std::string> readTrimmedAttribute(const std::string& path) {
    std::array<char, 256> buffer;
    const std::optional<std::string_view> text = readSmallFile(path, buffer);
    if (!text) return std::nullopt;
    const std::string_view value = proctext::trimmed(*text);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

bool isReadRefused(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

std::string pathUnderRoot(std::string_view root, std::string_view relative) {
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    std::string path(root.empty() ? std::string_view("/") : root);
    if (path.back() != '/') path.push_back('/');
    path.append(relative);
    return path;
}

}  // namespace varnel
