/*
 * Tests the Linux disk parsers against a fixture file and inline text. Diskstats lines become
 * per-device byte counters, and a name hash follows only the device names. Mount-field and label
 * escapes are decoded, and mountinfo lines become entries. A filter then keeps one local mount per
 * device and mount point. Fixture paths are resolved under the directory named by VARNEL_FIXTURES.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/Linux/DiskParsers.h"

namespace varnel {
namespace disk_parsers_tests {

// Reads the whole fixture into a string; a file that cannot be opened yields an empty string,
// which the later size assertions would catch.
std::string fixtureFile(const std::string& relative) {
    std::ifstream file(std::string(VARNEL_FIXTURES) + "/" + relative);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(DiskParsers, DiskstatsCountsSectorsOf512BytesWhateverTheBlockSize) {
    std::vector<DiskCounterReading> readings;
    parseDiskstats(fixtureFile("disks/proc/diskstats"), readings);
    // Every full line, whole devices and partitions alike; the three-number "sdz" line is cut short.
    ASSERT_EQ(readings.size(), 13U);
    EXPECT_EQ(readings[0].bsdName, "nvme0n1");  // a device of 4096-byte blocks
    // Both counters are sector counts times 512, even though this device uses 4096-byte blocks.
    EXPECT_EQ(readings[0].counters, (DiskCounters{8123456ULL * 512, 16000000ULL * 512}));
    EXPECT_EQ(readings[1].bsdName, "nvme0n1p1");
    EXPECT_EQ(readings[5].bsdName, "sdb");  // the short form of old kernels (11 counters)
    // A line with only eleven counters still parses, and its counts scale by 512 like the longer
    // form.
    EXPECT_EQ(readings[5].counters, (DiskCounters{80 * 512, 0}));
    EXPECT_EQ(readings[6].counters, (DiskCounters{2723378ULL * 512, 38091832ULL * 512}));
    EXPECT_EQ(readings.back().bsdName, "zram0");

    // A second parse reuses the entries; fewer lines shrink the list.
    const char* storage = readings[0].bsdName.data();
    // Fields after the name are 1 0 2 0 3 0 4, so sectors 2 and 4 give 2 × 512 = 1024 and 4 × 512
    // = 2048; the "garbage" line yields no entry.
    parseDiskstats(" 259 0 nvme0n1 1 0 2 0 3 0 4 0 0 0 0\n garbage\n", readings);
    ASSERT_EQ(readings.size(), 1U);
    // The unchanged data pointer shows the first entry's name buffer was kept rather than rebuilt.
    EXPECT_EQ(readings[0].bsdName.data(), storage);
    EXPECT_EQ(readings[0].counters, (DiskCounters{1024, 2048}));
    // Empty input clears every earlier reading.
    parseDiskstats("", readings);
    EXPECT_TRUE(readings.empty());
}

TEST(DiskParsers, DiskstatsNameHashFollowsTheNamesOnly) {
    const std::uint64_t hash = diskstatsNameHash(" 8 0 sda 1 2 3\n 8 1 sda1 1 2 3\n");
    // Different counters with the same names give the same hash; the next checks show that
    // dropping or renaming a line changes it.
    EXPECT_EQ(hash, diskstatsNameHash(" 8 0 sda 9 9 9\n 8 1 sda1 9 9 9\n"));
    EXPECT_NE(hash, diskstatsNameHash(" 8 0 sda 1 2 3\n"));
    EXPECT_NE(hash, diskstatsNameHash(" 8 0 sda 1 2 3\n 8 1 sda2 1 2 3\n"));
    // "ab","c" and "a","bc" must differ, so the hash keeps the boundary between names rather than
    // joining them.
    EXPECT_NE(diskstatsNameHash(" 8 0 ab 1\n 8 1 c 1\n"), diskstatsNameHash(" 8 0 a 1\n 8 1 bc 1\n"));
}

TEST(DiskParsers, MountFieldEscapes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/media/user/My\\040Disk", "/media/user/My Disk"},
        {"/a\\011b\\012c", "/a\tb\nc"},
        {"/back\\134slash", "/back\\slash"},
        {"\\040", " "},
        {"/end\\04", "/end\\04"},  // cut short: kept
        {"/end\\0", "/end\\0"},
        {"/x\\400y", "/x\\400y"},  // beyond a byte: kept
        {"/x\\09y", "/x\\09y"},    // not octal: kept
        {"/plain", "/plain"},
    };
    // Only a backslash followed by three octal digits with a value of at most 255 is decoded;
    // anything else stays verbatim.
    for (const auto& [field, expected] : cases)
        EXPECT_EQ(unescapeMountField(field), expected) << field;

    // Labels use \x with two hex digits of either case; short or non-hex sequences stay as
    // written.
    EXPECT_EQ(unescapeDeviceLabel("My\\x20Disk"), "My Disk");
    EXPECT_EQ(unescapeDeviceLabel("a\\x2fb\\x2Fc"), "a/b/c");
    EXPECT_EQ(unescapeDeviceLabel("cut\\x2"), "cut\\x2");
    EXPECT_EQ(unescapeDeviceLabel("not\\xzz"), "not\\xzz");
}

TEST(DiskParsers, MountinfoLines) {
    // The optional fields "shared:4 master:1" are skipped up to the "-" separator, after which
    // come the file system and source.
    std::optional<MountinfoEntry> entry = parseMountinfoLine(
        "33 27 8:1 / /media/user/My\\040Disk rw,nosuid shared:4 master:1 - vfat /dev/sda1 rw,uid=1000");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->major, 8U);
    EXPECT_EQ(entry->minor, 1U);
    EXPECT_EQ(entry->root, "/");
    EXPECT_EQ(entry->mountPoint, "/media/user/My Disk");
    EXPECT_EQ(entry->fileSystem, "vfat");
    EXPECT_EQ(entry->source, "/dev/sda1");

    entry = parseMountinfoLine("31 27 254:1 /exports /home/shared rw - xfs /dev/vda1 rw");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->root, "/exports");

    // Rejected: empty, no major:minor, no "-" separator, a device number without ':', missing
    // super options, and a truncated line.
    for (const std::string_view bad :
         {"", "42 27 this line is broken", "1 2 8:1 / /x rw shared:1 xfs /dev/a rw",
          "1 2 8x1 / /x rw - xfs /dev/a rw", "1 2 8:1 / /x rw - xfs", "1 2 8:"})
        EXPECT_FALSE(parseMountinfoLine(bad)) << bad;
}

TEST(DiskParsers, LocalVolumesAndOneMountPerDeviceAndMountPoint) {
    struct Case {
        std::string_view fileSystem;
        std::string_view source;
        bool local;
    };
    const Case cases[] = {
        {"ext4", "/dev/vda1", true},       {"zfs", "tank/home", true},
        {"fuseblk", "/dev/sdb1", true},    {"btrfs", "/dev/nvme0n1p2", true},
        {"somefs", "/dev/sdc", true},      {"squashfs", "/dev/loop0", false},
        {"nfs4", "server:/export", false}, {"cifs", "//server/share", false},
        {"tmpfs", "tmpfs", false},         {"overlay", "overlay", false},
        {"proc", "proc", false},           {"fuse.sshfs", "me@host:", false},
        {"cgroup2", "cgroup2", false},
    };
    // Unknown file systems backed by a source count as local; loop-backed squashfs, network,
    // pseudo and FUSE-over-SSH mounts do not.
    for (const Case& c : cases)
        EXPECT_EQ(isLocalVolume(c.fileSystem, c.source), c.local) << c.fileSystem;

    std::vector<MountinfoEntry> entries;
    std::string_view text =
        "1 0 253:0 /@ / rw - btrfs /dev/dm-0 rw\n"          // a subvolume as root
        "2 1 253:0 /@home /home rw - btrfs /dev/dm-0 rw\n"  // the same file system
        "3 1 8:1 /data /srv rw - ext4 /dev/sda1 rw\n"       // bind mount first...
        "4 1 8:1 / /mnt/disk rw - ext4 /dev/sda1 rw\n"      // ...then the whole
        "5 1 8:17 / /mnt/old rw - ext4 /dev/sdb1 rw\n"
        "6 1 8:33 / /mnt/old rw - ext4 /dev/sdc1 rw\n"  // mounted over it
        "7 1 8:49 / /mnt/hidden rw - ext4 /dev/sdd1 rw\n"
        "8 1 0:50 / /mnt/hidden rw - tmpfs tmpfs rw\n";  // hidden by a tmpfs
    // Every line here ends in a newline and parses, so the dereference of each result holds.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        entries.push_back(*parseMountinfoLine(text.substr(0, end)));
        text.remove_prefix(end + 1);
    }
    std::vector<std::string> points;
    for (const MountinfoEntry* entry : browsableMounts(entries))
        points.push_back(entry->mountPoint);
    // "/home" is dropped as a second mount of device 253:0, and "/srv" is dropped in favour of the
    // whole-device mount at "/mnt/disk". "/mnt/hidden" goes because its top mount is tmpfs.
    EXPECT_EQ(points, (std::vector<std::string>{"/", "/mnt/disk", "/mnt/old"}));
    // Where two devices share "/mnt/old", the later mount, which covers the earlier, is the one
    // kept.
    EXPECT_EQ(browsableMounts(entries)[2]->source, "/dev/sdc1");
}

}  // namespace disk_parsers_tests
}  // namespace varnel
