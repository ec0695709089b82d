#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"

namespace varnel {

/// A charging preferences file as `lstat` found it at a path, and the reading of it that makes
/// sure the file read is that one. The checks keep a reader from being led elsewhere through a
/// symbolic link, from blocking on a FIFO or a device, and from reading more than such a file
/// ever holds.
struct ChargePolicyFile {
    /// The most bytes a charging preferences file may hold.
    static constexpr std::size_t largestBytes = 65'536;

    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    /// The modification time, to the nanosecond.
    Date modified;

    /// The file at `path`, its final symbolic link not followed; nullopt when there is none, or
    /// it is not a regular file (a link, a directory, a FIFO…) of at most `largestBytes`.
    static std::optional<ChargePolicyFile> at(const std::string& path);

    /// The bytes of the file at `path`, opened read-only without following a final symbolic link,
    /// without blocking and closed on exec. nullopt when it cannot be opened or read, when what was
    /// opened is not this file any more (another device, inode or size) or not a regular file of
    /// at most `largestBytes`, or when more than `largestBytes` could be read from it.
    std::optional<std::vector<std::uint8_t>> read(const std::string& path) const;
};

}  // namespace varnel
