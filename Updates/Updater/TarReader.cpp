/*
 * Reads a gzip-compressed ustar archive one 512-byte block at a time and hands each member to a
 * TarSink as begin, data pieces, end. readGzipTar drives the whole read: Inflater yields
 * decompressed bytes up to a cap derived from TarLimits, readHeader turns each header block into a
 * TarEntry with a checked path, the member's data is streamed through a 64 KiB buffer, and its
 * padding is skipped. After the first zero block, a second zero block must follow, then only zeros
 * until the gzip stream ends. FolderTarSink keeps at most one file open between begin and end and
 * applies the file's mode only in end.
 */
#include "Updates/Updater/TarReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace varnel {

namespace {

constexpr std::size_t blockSize = 512;
using Block = std::array<std::uint8_t, blockSize>;

// The decompressed bytes of one gzip member, read in order.
class Inflater {
public:
    // One z_stream can take at most UINT32_MAX input bytes at a time, so the first window goes in
    // now and remaining_ counts the rest; inflate advances next_in as it consumes, so later
    // windows follow on from the same pointer.
    Inflater(std::span<const std::uint8_t> input, std::uint64_t limit) : limit_(limit) {
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT32_MAX));
        remaining_ = input.size() - stream_.avail_in;
        // 16 + MAX_WBITS accepts a gzip wrapper only, not bare zlib or deflate data; when init
        // fails, ok_ stays false and every read reports that the archive cannot be decompressed.
        ok_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;  // gzip only
    }
    ~Inflater() {
        if (ok_) inflateEnd(&stream_);
    }
    // A copy would share the z_stream's internal state, and both copies would end it.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills `out` whole; the count read when the stream ended first, or the reason it is broken.
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) {
        if (!ok_) return std::unexpected("the archive cannot be decompressed");
        std::size_t filled = 0;
        while (filled < out.size() && !ended_) {
            stream_.next_out = out.data() + filled;
            stream_.avail_out = static_cast<uInt>(out.size() - filled);
            // Refills only once zlib has consumed the whole current window; next_in needs no
            // change because the input is contiguous.
            if (stream_.avail_in == 0 && remaining_ > 0) {
                const auto more = static_cast<uInt>(std::min<std::size_t>(remaining_, UINT32_MAX));
                remaining_ -= more;
                stream_.avail_in = more;
            }
            // Z_BUF_ERROR means no progress was possible, and it is a fault only when no input is
            // left (the stream is cut short); otherwise the loop retries with the refilled input.
            // Any other code besides Z_OK and Z_STREAM_END means the data is not valid gzip.
            const int result = inflate(&stream_, Z_NO_FLUSH);
            // inflate lowers avail_out by what it wrote: asking for 512 and having 12 left gives
            // filled 500.
            filled = out.size() - stream_.avail_out;
            if (result == Z_STREAM_END) {
                ended_ = true;
                // Bytes left after the gzip trailer, such as a second gzip member, are refused.
                if (stream_.avail_in != 0 || remaining_ != 0)
                    return std::unexpected("the archive has data after its end");
            } else if (result == Z_BUF_ERROR && stream_.avail_in == 0 && remaining_ == 0) {
                return std::unexpected("the archive is cut short");
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                return std::unexpected("the archive is not valid gzip data");
            }
            // total_out counts every byte inflated across all calls, so the cap bounds the whole
            // archive and not a single read; it is checked after each inflate step.
            if (stream_.total_out > limit_) return std::unexpected("the archive is larger than allowed");
        }
        // The count is short of out.size() only when the stream has ended; callers compare it with
        // what they asked for.
        return filled;
    }

    bool ended() const noexcept { return ended_; }

private:
    z_stream stream_{};
    std::size_t remaining_ = 0;
    std::uint64_t limit_;
    bool ok_ = false;
    bool ended_ = false;
};

// "0000644\0" gives 420. A field with no digit, or with digits right to its end and no NUL or
// space after them, is refused.
std::optional<std::uint64_t> octal(std::span<const std::uint8_t> field) {
    // Digits, then at least one NUL or space up to the field's end; nothing else.
    std::size_t i = 0;
    std::uint64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i)
        value = value * 8 + (field[i] - '0');
    if (i == 0 || i == field.size()) return std::nullopt;
    for (; i < field.size(); ++i)
        if (field[i] != 0 && field[i] != ' ') return std::nullopt;
    return value;
}

// strnlen keeps a name that fills its whole field without a NUL at full width, for example all 100
// bytes of the name field.
std::string_view text(const Block& block, std::size_t offset, std::size_t size) {
    const auto* start = reinterpret_cast<const char*>(block.data() + offset);
    return {start, strnlen(start, size)};
}

// A folder may end in one slash, which is dropped. Splitting on '/' then refuses "/a" (empty first
// component), "a//b", "a/./b", "../a" and a file named "a/".
std::expected<std::string, std::string> validPath(std::string path, bool folder) {
    if (folder && path.ends_with('/')) path.pop_back();
    if (path.empty() || path.size() > 255) return std::unexpected("an archive member has no valid name");
    std::size_t start = 0;
    // Running while start <= size visits the last component too; slash is clamped to the size for
    // it.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view component(path.data() + start, slash - start);
        if (component.empty() || component == "." || component == "..")
            return std::unexpected("an archive member's name leaves the archive: " + path);
        for (const char c : component)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return std::unexpected("an archive member's name has a control character");
        start = slash + 1;
    }
    return path;
}

std::expected<TarEntry, std::string> readHeader(const Block& block) {
    // Eight bytes cover the magic "ustar\0" and the version "00", so headers with any other magic
    // or version are refused.
    if (std::memcmp(block.data() + 257,
                    "ustar\0"
                    "00",
                    8) != 0)
        return std::unexpected("an archive header is not ustar");
    // The sum counts the eight checksum bytes as spaces, as writers do when they compute it.
    const auto checksum = octal(std::span(block).subspan(148, 8));
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < blockSize; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : block[i];
    if (!checksum || *checksum != sum) return std::unexpected("an archive header's checksum is wrong");

    TarEntry entry;
    // '0' or NUL is a regular file and '5' a folder; every other type byte is refused and named as
    // a character when printable, otherwise as a number.
    const char type = static_cast<char>(block[156]);
    if (type == '0' || type == '\0')
        entry.kind = TarEntry::Kind::file;
    else if (type == '5')
        entry.kind = TarEntry::Kind::folder;
    else
        return std::unexpected(std::string("an archive member is neither a file nor a folder (type ") +
                               (type >= 0x20 && type < 0x7f ? std::string(1, type) : std::to_string(+type)) +
                               ")");
    const bool folder = entry.kind == TarEntry::Kind::folder;

    const auto mode = octal(std::span(block).subspan(100, 8));
    const auto size = octal(std::span(block).subspan(124, 12));
    if (!mode || !size) return std::unexpected("an archive header has a malformed number");
    // Only the permission, setuid, setgid and sticky bits are kept, so a file-type bit above them
    // is ignored, while 04755 is refused.
    entry.mode = static_cast<std::uint32_t>(*mode & 07777);
    if (folder ? entry.mode != 0755 : entry.mode != 0755 && entry.mode != 0644)
        return std::unexpected("an archive member has a mode other than 0755 or 0644");
    if (folder && *size != 0) return std::unexpected("an archive folder has a size");
    entry.size = *size;

    // A non-empty prefix is joined to the name with '/'.
    const std::string_view prefix = text(block, 345, 155);
    const std::string_view name = text(block, 0, 100);
    auto path =
        validPath(prefix.empty() ? std::string(name) : std::string(prefix) + "/" + std::string(name), folder);
    if (!path) return std::unexpected(std::move(path.error()));
    entry.path = std::move(*path);
    return entry;
}

bool isZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

std::expected<void, std::string> readWholeBlock(Inflater& inflater, Block& block) {
    const auto read = inflater.read(block);
    if (!read) return std::unexpected(std::move(read.error()));
    if (*read != blockSize) return std::unexpected("the archive ends inside a member");
    return {};
}

// Reads errno, so it must be called straight after the failing system call.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::expected<TarSummary, std::string> readGzipTar(std::span<const std::uint8_t> archive, TarSink& sink,
                                                   const TarLimits& limits) {
    // Headers, padding and the end take blocks of their own beyond the members' bytes.
    const std::uint64_t inflatedLimit = limits.totalBytes + (limits.entries + 64) * 2 * blockSize + (1 << 20);
    Inflater inflater(archive, inflatedLimit);
    TarSummary summary;
    Block block{};
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (true) {
        const auto read = inflater.read(block);
        if (!read) return std::unexpected(std::move(read.error()));
        // The first all-zero block ends the member loop; a stream that ends before one has no end
        // marker.
        if (*read != blockSize) return std::unexpected("the archive has no end marker");
        if (isZero(block)) break;

        auto entry = readHeader(block);
        if (!entry) return std::unexpected(std::move(entry.error()));
        // Both limits are checked before the sink sees the member, so the sink never begins a
        // member that would break them.
        if (summary.files + summary.folders >= limits.entries)
            return std::unexpected("the archive has too many members");
        // The subtraction cannot wrap, because summary.bytes only grows by sizes that passed this
        // same check.
        if (entry->size > limits.fileBytes || entry->size > limits.totalBytes - summary.bytes)
            return std::unexpected("the archive holds more than allowed");
        if (auto began = sink.begin(*entry); !began) return std::unexpected(std::move(began.error()));

        std::uint64_t left = entry->size;
        while (left > 0) {
            // A 100000-byte member is read as 65536 bytes, then 34464.
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            const auto got = inflater.read(std::span(buffer).first(piece));
            if (!got) return std::unexpected(std::move(got.error()));
            if (*got != piece) return std::unexpected("the archive ends inside a member");
            if (auto written = sink.write(std::span(buffer).first(piece)); !written)
                return std::unexpected(std::move(written.error()));
            left -= piece;
        }
        // A 700-byte member has 324 bytes of padding (512 - 188); a 1024-byte member has none. The
        // padding is read into block and discarded.
        if (const std::size_t padding = (blockSize - entry->size % blockSize) % blockSize; padding > 0) {
            const auto got = inflater.read(std::span(block).first(padding));
            if (!got) return std::unexpected(std::move(got.error()));
            if (*got != padding) return std::unexpected("the archive ends inside a member");
        }
        // end comes only after the padding, so a member cut short inside its padding never gets
        // end.
        if (auto ended = sink.end(); !ended) return std::unexpected(std::move(ended.error()));
        summary.bytes += entry->size;
        ++(entry->kind == TarEntry::Kind::file ? summary.files : summary.folders);
    }
    // The second zero block, then zeros only to the end of the stream (writers pad the last record).
    if (auto second = readWholeBlock(inflater, block); !second || !isZero(block))
        return std::unexpected("the archive's end marker is not whole");
    // Consumes the rest of the stream; each block read must be zeros, and a short read is accepted
    // only as the stream's last.
    while (!inflater.ended()) {
        const auto got = inflater.read(block);
        if (!got) return std::unexpected(std::move(got.error()));
        if (!isZero(std::span(block).first(*got)))
            return std::unexpected("the archive has data after its end marker");
        if (*got < blockSize && !inflater.ended()) return std::unexpected("the archive is cut short");
    }
    return summary;
}

FolderTarSink::~FolderTarSink() {
    // Closes a file left open when the read stopped between begin and end.
    if (file_ >= 0) ::close(file_);
}

std::expected<void, std::string> FolderTarSink::begin(const TarEntry& entry) {
    // Walks to the parent folder one component at a time, never through a link.
    int parent = ::fcntl(root_, F_DUPFD_CLOEXEC, 0);
    if (parent < 0) return std::unexpected(systemError("cannot open the folder of", entry.path));
    std::size_t start = 0;
    for (std::size_t slash; (slash = entry.path.find('/', start)) != std::string::npos; start = slash + 1) {
        const std::string component = entry.path.substr(start, slash - start);
        // O_DIRECTORY with O_NOFOLLOW makes a link or a non-folder at a component fail rather than
        // be followed.
        int next = ::openat(parent, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A missing component is made and reopened; any other failure, or a failed mkdirat, leaves
        // next negative, and begin fails.
        if (next < 0 && errno == ENOENT && ::mkdirat(parent, component.c_str(), 0755) == 0) {
            next = ::openat(parent, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // 0755 whatever the process's umask, as a folder the archive names is.
            if (next >= 0 && ::fchmod(next, 0755) != 0) {
                ::close(next);
                next = -1;
            }
        }
        ::close(parent);
        if (next < 0) return std::unexpected(systemError("cannot make the folder of", entry.path));
        parent = next;
    }
    // Paths have already been validated, so the leaf is the non-empty last component.
    const std::string leaf = entry.path.substr(start);
    std::expected<void, std::string> result;
    if (entry.kind == TarEntry::Kind::folder) {
        struct stat status {};
        const bool made = ::mkdirat(parent, leaf.c_str(), 0755) == 0;
        // An existing entry is accepted only when it is a real folder (fstatat with
        // AT_SYMLINK_NOFOLLOW); the mode is then set on new and existing folders alike.
        if (!made &&
            !(errno == EEXIST && ::fstatat(parent, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
              S_ISDIR(status.st_mode)))
            result = std::unexpected(systemError("cannot make the folder", entry.path));
        else if (::fchmodat(parent, leaf.c_str(), entry.mode, 0) != 0)
            result = std::unexpected(systemError("cannot set the mode of", entry.path));
    } else {
        // O_EXCL with O_NOFOLLOW fails on any existing file or link at the leaf. The file is made
        // 0600 while written, and its archive mode is applied in end.
        file_ = ::openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        mode_ = entry.mode;
        if (file_ < 0) result = std::unexpected(systemError("cannot make the file", entry.path));
    }
    ::close(parent);
    return result;
}

std::expected<void, std::string> FolderTarSink::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // Loops over partial writes and retries on EINTR; a return of zero also stops the loop, so
        // it cannot spin.
        const ssize_t written = ::write(file_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return std::unexpected(systemError("cannot write", "a file of the update"));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::string> FolderTarSink::end() {
    // A folder member has no open file, so end does nothing for it.
    if (file_ < 0) return {};
    const bool ok = ::fchmod(file_, mode_) == 0;
    ::close(file_);
    // The file is closed even when fchmod fails; file_ is reset so the destructor does not close
    // it again.
    file_ = -1;
    if (!ok) return std::unexpected(systemError("cannot finish", "a file of the update"));
    return {};
}

}  // namespace varnel
