/*
 * Parses kernel text tables without I/O. /proc/diskstats lines become reusable byte-counter
 * readings plus a hash of device names. Mountinfo lines become entries with octal escapes undone,
 * and udev label names get their hex escapes undone. browsableMounts then filters parsed entries
 * in two passes: it keeps local volumes not hidden by a later mount at the same point, then keeps
 * one entry per device number.
 */
#include "Platform/Linux/DiskParsers.h"

#include <algorithm>
#include <array>

#include "Platform/Linux/ProcText.h"

namespace varnel {

namespace {

constexpr bool isOctal(char c) noexcept { return c >= '0' && c <= '7'; }

// The value of one hex digit in either case; -1 for any other character.
constexpr int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// "major:minor".
bool parseDeviceNumber(std::string_view text, std::uint32_t& major, std::uint32_t& minor) noexcept {
    // Both numbers must take their whole part: "8:1x" fails because the minor stops early, and
    // ":1" fails because the major is empty.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const char* end = text.data() + text.size();
    const auto [afterMajor, majorError] = std::from_chars(text.data(), text.data() + colon, major);
    const auto [afterMinor, minorError] = std::from_chars(text.data() + colon + 1, end, minor);
    return majorError == std::errc{} && minorError == std::errc{} && afterMajor == text.data() + colon &&
           afterMinor == end;
}

// File systems counted as local volumes whatever their source.
constexpr std::array<std::string_view, 24> diskFileSystems = {
    "ext2",    "ext3", "ext4",   "xfs",      "btrfs", "f2fs",    "vfat",     "msdos",
    "exfat",   "ntfs", "ntfs3",  "fuseblk",  "zfs",   "jfs",     "reiserfs", "hfs",
    "hfsplus", "apfs", "nilfs2", "bcachefs", "udf",   "iso9660", "ufs",      "minix"};

/// File systems that are never browsed as volumes even when mounted from a block device: read-only
/// images (snap packages, live systems) and network or host shares.
constexpr std::array<std::string_view, 16> excludedFileSystems = {
    "squashfs", "erofs", "overlay", "tmpfs", "ramfs",     "nfs", "nfs4",     "cifs",
    "smb3",     "smbfs", "9p",      "ceph",  "glusterfs", "afs", "virtiofs", "fuse.sshfs"};

// A linear search; the lists hold at most 24 names.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) noexcept {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

void parseDiskstats(std::string_view text, std::vector<DiskCounterReading>& readings) {
    // `count` is the number of entries filled so far; entries already in `readings` are
    // overwritten rather than reallocated.
    std::size_t count = 0;
    while (!text.empty()) {
        std::string_view line = proctext::takeLine(text);
        const auto major = proctext::takeUnsigned(line);
        const auto minor = proctext::takeUnsigned(line);
        const std::string_view name = proctext::takeWord(line);
        // Lines lacking the major, minor or name are skipped before any entry is touched.
        if (!major || !minor || name.empty()) continue;
        // The seven numbers after the name. Index 2 is sectors read and index 6 is sectors
        // written. For example, 2048 sectors read give 2048 × 512 = 1048576 bytes.
        std::array<std::uint64_t, 7> fields{};
        bool complete = true;
        for (std::uint64_t& field : fields) {
            const auto value = proctext::takeUnsigned(line);
            if (!value) {
                complete = false;
                break;
            }
            field = *value;
        }
        if (!complete) continue;
        // The vector grows only when this reading has more devices than any earlier one.
        if (count == readings.size()) readings.emplace_back();
        DiskCounterReading& reading = readings[count++];
        reading.bsdName.assign(name);
        // Sector counts are kept to 64 bits by the kernel; so are their byte counts here.
        reading.counters.read = fields[2] * diskstatsSectorBytes;
        reading.counters.written = fields[6] * diskstatsSectorBytes;
    }
    // Drops entries left over from an earlier, longer reading.
    readings.resize(count);
}

std::uint64_t diskstatsNameHash(std::string_view text) noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    while (!text.empty()) {
        std::string_view line = proctext::takeLine(text);
        // Skips the major and minor numbers; only the name is hashed.
        proctext::takeWord(line);
        proctext::takeWord(line);
        const std::string_view name = proctext::takeWord(line);
        for (const char c : name) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ULL;
        }
        // Without a mark between names, the lists "ab","c" and "a","bc" would hash alike.
        hash ^= 0xFF;  // a separator no name holds
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::optional<MountinfoEntry> parseMountinfoLine(std::string_view line) {
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    MountinfoEntry entry;
    // Skips the mount id and parent id.
    proctext::takeWord(line);
    proctext::takeWord(line);
    if (!parseDeviceNumber(proctext::takeWord(line), entry.major, entry.minor)) return std::nullopt;
    const std::string_view root = proctext::takeWord(line);
    const std::string_view mountPoint = proctext::takeWord(line);
    if (root.empty() || mountPoint.empty()) return std::nullopt;
    proctext::takeWord(line);  // mount options
    // The optional fields vary in number and end at "-". A line with no "-" is rejected.
    for (;;) {
        const std::string_view field = proctext::takeWord(line);
        if (field.empty()) return std::nullopt;
        if (field == "-") break;
    }
    const std::string_view fileSystem = proctext::takeWord(line);
    const std::string_view source = proctext::takeWord(line);
    if (fileSystem.empty() || source.empty()) return std::nullopt;
    // Fields are unescaped only once the whole line has been checked.
    entry.root = unescapeMountField(root);
    entry.mountPoint = unescapeMountField(mountPoint);
    entry.fileSystem = unescapeMountField(fileSystem);
    entry.source = unescapeMountField(source);
    return entry;
}

std::string unescapeMountField(std::string_view field) {
    std::string result;
    result.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Needs all three octal digits. For example, "a\040b" becomes "a b", while "a\04" stays as
        // it is.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Three octal digits can reach 511. Above 0xFF, as in "\777", the backslash is copied
            // as is.
            if (value <= 0xFF) {
                result.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        result.push_back(field[i]);
    }
    return result;
}

std::string unescapeDeviceLabel(std::string_view name) {
    std::string result;
    result.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // For example, "My\x20Disk" becomes "My Disk". Two hex digits never exceed 255, so every
        // match is decoded.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hexValue(name[i + 2]) >= 0 &&
            hexValue(name[i + 3]) >= 0) {
            result.push_back(static_cast<char>(hexValue(name[i + 2]) * 16 + hexValue(name[i + 3])));
            i += 3;
            continue;
        }
        result.push_back(name[i]);
    }
    return result;
}

bool isLocalVolume(std::string_view fileSystem, std::string_view source) noexcept {
    // The exclusion is checked first, so a squashfs image mounted from "/dev/loop0" is left out
    // despite its /dev source.
    if (listed(excludedFileSystems, fileSystem)) return false;
    return listed(diskFileSystems, fileSystem) || source.starts_with("/dev/");
}

std::vector<const MountinfoEntry*> browsableMounts(const std::vector<MountinfoEntry>& entries) {
    // A later mount at the same point, of whatever kind, hides the earlier ones.
    std::vector<const MountinfoEntry*> local;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (!isLocalVolume(entry->fileSystem, entry->source)) continue;
        // Any later entry at the same point hides this one, even one that is not a local volume.
        // This makes the loop quadratic in the table size.
        const bool hidden = std::any_of(entry + 1, entries.end(), [&](const MountinfoEntry& later) {
            return later.mountPoint == entry->mountPoint;
        });
        if (!hidden) local.push_back(&*entry);
    }

    const auto sameDevice = [](const MountinfoEntry* a, const MountinfoEntry* b) {
        return a->major == b->major && a->minor == b->minor;
    };
    const auto rank = [](const MountinfoEntry* entry) {
        // 0 for the root mount, 1 for a mount of the whole file system, 2 for a subfolder such as
        // a bind mount.
        return entry->mountPoint == "/" ? 0 : entry->root == "/" ? 1 : 2;
    };
    std::vector<const MountinfoEntry*> chosen;
    for (const MountinfoEntry* entry : local) {
        const auto same = std::find_if(chosen.begin(), chosen.end(),
                                       [&](const MountinfoEntry* other) { return sameDevice(entry, other); });
        // A strict comparison, so on equal rank the earlier entry stays.
        if (same == chosen.end()) {
            chosen.push_back(entry);
        } else if (rank(entry) < rank(*same)) {
            *same = entry;
        }
    }
    // Back into table order.
    std::sort(chosen.begin(), chosen.end());
    // All pointers point into `entries`, so sorting by address gives the order of the table.
    return chosen;
}

}  // namespace varnel
