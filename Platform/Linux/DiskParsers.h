#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Readers/DiskSource.h"

/// Parsers of the kernel's block-device and mount tables. Free functions over text: no I/O, no
/// exceptions.
namespace varnel {

/// The bytes of one sector as /proc/diskstats counts them: always 512, whatever the device's
/// logical block size.
inline constexpr std::uint64_t diskstatsSectorBytes = 512;

/// Fills `readings` from the text of /proc/diskstats, one entry per line in the kernel's order
/// (whole devices and partitions alike): the name (third field) and the sectors read (sixth) and
/// written (tenth), in bytes. Lines too short or not numeric are left out. Reuses the storage of
/// `readings`, so a steady read allocates nothing.
void parseDiskstats(std::string_view text, std::vector<DiskCounterReading>& readings);

/// A 64-bit hash of the device names of /proc/diskstats in order, to notice devices that came or
/// went without keeping the names.
std::uint64_t diskstatsNameHash(std::string_view text) noexcept;

/// One line of /proc/self/mountinfo. Paths are unescaped.
struct MountinfoEntry {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::string root;        ///< the folder of the file system mounted here ("/" for all of it)
    std::string mountPoint;  ///< where it is mounted
    std::string fileSystem;  ///< the file system type
    std::string source;      ///< the mounted-from name ("/dev/vda1", "tmpfs", "server:/export")
};

/// The entry of one mountinfo line; nullopt when the line is malformed.
std::optional<MountinfoEntry> parseMountinfoLine(std::string_view line);

/// A mount table field with the kernel's octal escapes (\040 space, \011 tab, \012 newline,
/// \134 backslash; any backslash and three octal digits) turned back into their bytes. A backslash
/// not followed by three octal digits stays as it is.
std::string unescapeMountField(std::string_view field);

/// A name under /dev/disk/by-label with udev's \xHH escapes (\x20 for a space, \x2f for a slash)
/// turned back into their bytes.
std::string unescapeDeviceLabel(std::string_view name);

/// Whether a mount of `fileSystem` from `source` is a local volume a person browses: a disk file
/// system, or any file system mounted from a /dev block device, but no pseudo, memory, image or
/// network file system.
bool isLocalVolume(std::string_view fileSystem, std::string_view source) noexcept;

/// The mounts of `entries` to show as volumes, in table order: the local volumes (isLocalVolume),
/// one per mount point (the last mount there, the one visible) and one per device (the one at
/// "/", else the first that mounts the whole file system, else the first; bind mounts and
/// further mounts of a device are left out).
std::vector<const MountinfoEntry*> browsableMounts(const std::vector<MountinfoEntry>& entries);

}  // namespace varnel
