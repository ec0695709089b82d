#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace varnel {

/// One member of an archive: a regular file or a folder, by its relative path ("a/b").
struct TarEntry {
    enum class Kind : std::uint8_t { file, folder };
    std::string path;
    Kind kind = Kind::file;
    /// 0755 or 0644 for a file, 0755 for a folder.
    std::uint32_t mode = 0;
    std::uint64_t size = 0;
};

/// Where the members of an archive go, in order: `begin`, the file's bytes in pieces, `end`.
class TarSink {
public:
    virtual ~TarSink() = default;
    virtual std::expected<void, std::string> begin(const TarEntry& entry) = 0;
    virtual std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
    virtual std::expected<void, std::string> end() = 0;
};

/// How much an archive may hold.
struct TarLimits {
    std::size_t entries = 20000;
    std::uint64_t fileBytes = std::uint64_t{512} << 20;
    std::uint64_t totalBytes = std::uint64_t{1} << 30;
};

/// What an archive held.
struct TarSummary {
    std::size_t files = 0;
    std::size_t folders = 0;
    std::uint64_t bytes = 0;
};

/// Reads the gzip'd POSIX ustar archive `archive` into `sink`, strictly: one gzip member and
/// nothing after it; each header's magic, version and checksum right and its numbers in octal;
/// only regular files and folders (no links, devices, long-name or extended headers); paths
/// relative, of non-empty components other than "." and "..", without control characters; modes
/// 0755 or 0644 (folders 0755); the two zero blocks at the end followed by zeros only; within
/// `limits`. Fails with the reason at the first fault; what the sink got until then stays.
std::expected<TarSummary, std::string> readGzipTar(std::span<const std::uint8_t> archive, TarSink& sink,
                                                   const TarLimits& limits = {});

/// A sink that writes the members under the folder `folderFd`: every component opened with
/// `O_NOFOLLOW`, files made new (`O_EXCL`), so nothing lands outside that folder; a folder the
/// archive names only as a parent is made 0755.
class FolderTarSink : public TarSink {
public:
    explicit FolderTarSink(int folderFd) : root_(folderFd) {}
    ~FolderTarSink() override;
    FolderTarSink(const FolderTarSink&) = delete;
    FolderTarSink& operator=(const FolderTarSink&) = delete;

    std::expected<void, std::string> begin(const TarEntry& entry) override;
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override;
    std::expected<void, std::string> end() override;

private:
    int root_;
    int file_ = -1;
    std::uint32_t mode_ = 0;
};

}  // namespace varnel
