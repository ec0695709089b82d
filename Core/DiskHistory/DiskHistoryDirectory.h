#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/DiskHistory/DiskHistoryFileSystem.h"
#include "Core/DiskHistory/DiskHistoryFormat.h"

namespace varnel {

/// The folder of the disk history's day files, and the only code that touches the file system
/// for them. Every operation opens the folder and verifies it (a plain directory, not a
/// symbolic link, owned by the real user, permission bits exactly 0700), then works relative
/// to that descriptor so the folder cannot be swapped between the check and the work. Holds no
/// descriptor between calls. Synchronous; unsynchronised (one writer thread, one reader thread).
class DiskHistoryDirectory {
public:
    /// Size cap of the day files, in allocated bytes.
    static constexpr std::int64_t maximumBytes = 5'000'000;

    struct Entry {
        std::string name;
        std::int64_t day = 0;
        std::int64_t part = 0;
        /// Allocated size: blocks × 512, not the length.
        std::int64_t size = 0;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Failure {
        enum class Kind { io, notAFolder };
        Kind kind = Kind::io;
        /// The errno of an io failure; 0 for notAFolder.
        int errorNumber = 0;

        static Failure io(int errorNumber) noexcept { return {Kind::io, errorNumber}; }
        static Failure notAFolder() noexcept { return {Kind::notAFolder, 0}; }
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    enum class Availability { missing, usable, unusable };

    /// Why a folder that exists fails the folder check.
    enum class Refusal {
        /// The path is a symbolic link (to a folder or not): never followed.
        symbolicLink,
        /// Something other than a folder is at the path.
        notAFolder,
        /// The folder belongs to another user.
        otherOwner,
        /// The user's own folder, whose permission bits are not 0700 and could not be set.
        notPrivate,
        /// The folder cannot be opened (no search permission on it or above it).
        unreachable,
    };

    /// Changes files through `fileSystem` (the real system calls unless a test injects faults).
    explicit DiskHistoryDirectory(
        std::filesystem::path url,
        std::shared_ptr<const DiskHistoryFileSystem> fileSystem = DiskHistoryFileSystem::system())
        : url_(std::move(url)), fileSystem_(std::move(fileSystem)) {}

    /// <applicationSupport>/<bundleIdentifier>/History. Creates nothing.
    static DiskHistoryDirectory standard(std::string_view bundleIdentifier,
                                         const std::filesystem::path& applicationSupport);
    /// The same inside applicationSupportFolder().
    static DiskHistoryDirectory standard(std::string_view bundleIdentifier);

    const std::filesystem::path& url() const noexcept { return url_; }

    Availability availability() const;

    /// Creates the folder (mode 0700, parents as needed) when nothing is at its path, sets the
    /// bits of the user's own folder to 0700 where they differ (`repairMode`, its answer in
    /// `repaired` when given), then verifies it. A symbolic link or a folder of another user is
    /// never changed.
    std::expected<void, Failure> prepare(std::optional<unsigned>* repaired = nullptr) const;

    /// When the path is a plain folder (not a symbolic link) of the real user whose permission
    /// bits are not 0700, sets them to 0700 through the open folder and answers the bits it had;
    /// nullopt when nothing was changed (a missing, private, foreign or linked folder, or a
    /// change that failed).
    std::optional<unsigned> repairMode() const;

    /// Why an existing folder fails the folder check; nullopt when it passes or is missing.
    std::optional<Refusal> refusal() const;

    /// Day files sorted by day, then part; empty when the folder is missing or unusable.
    std::vector<Entry> entries() const;

    /// Decoded day files with from ≤ day ≤ through in (day, part) order; unreadable and
    /// rejected files are left out.
    std::vector<DiskHistoryFormat::Decoded> decodedDays(std::int64_t from, std::int64_t through) const;

    /// Creates a new day file holding exactly `contents`, mode 0600. The name appears only
    /// once the bytes are on disk (written to a temporary, synced, then linked without
    /// replacing, then the folder synced): io(EEXIST) when the name exists, io(EINVAL) for a
    /// name that is not a day file's name, io(errno) when any step fails (a failed fchmod or
    /// fsync included); a failed create leaves no file of that name behind.
    std::expected<void, Failure> create(std::string_view name, std::span<const std::uint8_t> contents) const;

    /// Appends whole records to the part `name` when it still starts with `header`: a torn
    /// tail is cut back to whole records first. Answers the bytes appended, or nullopt (not
    /// appendable: the caller starts a new part) when the part is gone, replaced, damaged in its
    /// header, or would grow past the largest day-file size. A failed write, truncation, seek or
    /// fsync is io(errno), and the part is cut back to the whole records it held before.
    std::expected<std::optional<std::int64_t>, Failure> append(std::span<const std::uint8_t> records,
                                                               std::string_view name,
                                                               std::span<const std::uint8_t> header,
                                                               std::size_t recordSize) const;

    /// One above the highest part of `day` named in the folder, whatever the entry of that name
    /// is (a file, folder, FIFO or symbolic link); 1 when there is none or the folder is unusable.
    std::int64_t nextPart(std::int64_t day) const;

    /// Deletes whole days, oldest first, until the entries add up to at most `bytes`; never
    /// touches `keepingDay` or later. A file that cannot be deleted frees nothing. Answers the
    /// number of files deleted.
    int trim(std::int64_t bytes, std::int64_t keepingDay) const;

    /// Deletes every day file of a day before `day`; answers the number deleted.
    int deleteDays(std::int64_t before) const;

    std::int64_t totalBytes() const;

    /// Deletes every day file. True when none is left, or the folder does not exist.
    bool removeAll() const;

    /// Two values name the same folder.
    friend bool operator==(const DiskHistoryDirectory& a, const DiskHistoryDirectory& b) {
        return a.url_ == b.url_;
    }

private:
    std::filesystem::path url_;
    std::shared_ptr<const DiskHistoryFileSystem> fileSystem_;
};

}  // namespace varnel
