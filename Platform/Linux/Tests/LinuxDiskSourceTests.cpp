/*
 * Tests LinuxDiskSource and the DiskProvider over it, mostly against the "disks" fixture tree and
 * partly against the live machine. Devices and their descriptions come from sysfs and byte
 * counters from /proc/diskstats. Volumes come from mountinfo, with FakeSpace answering in place of
 * statvfs and recording which mount points were asked. A shared ChangeFlag and the mount stamp
 * decide when devices and mounts are listed again. Tests on the live machine, or ones that need a
 * private mount namespace, skip themselves when the machine cannot support them.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "Core/Readers/DiskProvider.h"
#include "Platform/Linux/LinuxDiskSource.h"
#include "Platform/Linux/LinuxReaders.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"

namespace varnel {
namespace linux_disk_source_tests {

using std::chrono::seconds;
using test::FixtureTree;

// Second offsets move both clocks together. The instant base differs from the CPU tests but plays
// the same role.
SampleContext at(int second, Demand demand) {
    SampleContext c;
    c.date = Date(seconds(1'800'000'000 + second));
    c.instant = ContinuousInstant(seconds(500 + second));
    c.demand = demand;
    c.maxBaselineAge = seconds(6);
    return c;
}

// Detail demand, under which virtual devices are also sampled.
const Demand detail{Demand::menuBar, Demand::detail};

/// statvfs answers of the fixture's file systems, recording who was asked.
struct FakeSpace {
    // Keyed by mount point, each holding total bytes then available bytes. A mount point missing
    // from the map gets no answer.
    std::map<std::string, VolumeSpace> answers;
    // Every query in call order, repeats included, so tests can check both which mounts were asked
    // and how often.
    std::vector<std::string> asked;

    // The returned query keeps `this`, so this FakeSpace must outlive every call made through it.
    VolumeSpaceQuery query() {
        return [this](const std::string& mountPoint) -> std::optional<VolumeSpace> {
            asked.push_back(mountPoint);
            const auto found = answers.find(mountPoint);
            if (found == answers.end()) return std::nullopt;
            return found->second;
        };
    }
};

FakeSpace fixtureSpace() {
    FakeSpace space;
    // "/tank" is left out on purpose, so the zfs pool gets no answer and must drop out of the
    // volumes.
    space.answers = {{"/", {500'000'000'000, 200'000'000'000}},
                     {"/boot/efi", {1'000'000'000, 900'000'000}},
                     {"/srv/data", {2'000'000'000'000, 1'500'000'000'000}},
                     {"/media/user/My Disk", {64'000'000'000, 60'000'000'000}},
                     {"/mnt/sata", {500'000'000'000, 10'000'000'000}}};
    return space;
}

TEST(LinuxDiskSource, DevicesOfTheFixture) {
    FixtureTree tree("disks");
    LinuxDiskSource source(tree.root());
    std::vector<DiskDeviceDescription> devices;
    ASSERT_TRUE(source.listDevices(devices));

    struct Expected {
        std::optional<std::string> mediaName;
        std::optional<std::string> interconnect;
        std::optional<std::string> location;
    };
    const std::map<std::string, Expected> expected = {
        {"dm-0", {std::nullopt, "Virtual Interface", std::nullopt}},
        {"loop0", {std::nullopt, std::nullopt, "File"}},
        {"mmcblk0", {std::nullopt, "SD", "Internal"}},
        {"nvme0n1", {"Example NVMe SSD 1TB", "PCI-Express", "Internal"}},
        {"sda", {"SanDisk Cruzer Blade", "USB", "External"}},
        {"sdb", {"Example SATA 500", "SATA", "Internal"}},  // the vendor "ATA" says nothing
        {"vda", {std::nullopt, "Virtio", "Internal"}},
        {"zram0", {std::nullopt, "Virtual Interface", std::nullopt}},
    };
    // The same count, plus membership of each name in the map, means the listing matches the eight
    // names exactly.
    ASSERT_EQ(devices.size(), expected.size());
    for (const DiskDeviceDescription& device : devices) {
        SCOPED_TRACE(device.bsdName);
        ASSERT_TRUE(expected.contains(device.bsdName));
        const Expected& e = expected.at(device.bsdName);
        EXPECT_EQ(device.mediaName, e.mediaName);
        EXPECT_EQ(device.interconnect, e.interconnect);
        EXPECT_EQ(device.location, e.location);
    }

    // With no block directory the listing fails and leaves no stale devices behind.
    tree.remove("sys/block");
    EXPECT_FALSE(source.listDevices(devices));
    EXPECT_TRUE(devices.empty());
}

TEST(LinuxDiskSource, ReaderOverTheFixtureDevices) {
    FixtureTree tree("disks");
    auto flag = std::make_shared<ChangeFlag>();
    FakeSpace space = fixtureSpace();
    // The same flag goes to the source, which raises it, and to the provider, which takes it to
    // decide when to list again.
    DiskProvider provider(std::make_unique<LinuxDiskSource>(tree.root(), flag, space.query()), flag);

    provider.takeBaseline(at(0, Demand::menuBar));
    // The first sample follows the baseline at menu-bar demand, so dm-0, loop0 and zram0 are left
    // out and the counters have not moved yet.
    std::optional<sampling::DisksSample> s = provider.sample(at(1, Demand::menuBar));
    std::vector<std::string> ids;
    for (const sampling::DiskDeviceSample& d : s->devices)
        ids.push_back(d.id);
    // Internal devices first, then the USB stick; the virtual ones only with detail.
    EXPECT_EQ(ids, (std::vector<std::string>{"mmcblk0", "nvme0n1", "sdb", "vda", "sda"}));
    EXPECT_EQ(s->devices[1].name, "Example NVMe SSD 1TB");
    // Totals are in bytes: sectors from /proc/diskstats times 512.
    EXPECT_EQ(s->devices[1].totalRead, 8123456ULL * 512);
    EXPECT_EQ(s->devices[1].totalWritten, 16000000ULL * 512);
    // vda has no media name, so its kernel name stands in.
    EXPECT_EQ(s->devices[3].name, "vda");
    EXPECT_TRUE(s->isTotalComplete);
    // No counter moved since the baseline, so the total rate is zero, and it is complete because
    // every device was read.
    EXPECT_EQ(s->total, sampling::DiskIORates::zero);

    // Counters move: nvme0n1 read 2,048 more sectors in a second; the kept file is read afresh.
    std::string diskstats;
    {
        std::ifstream file(tree.root() + "/proc/diskstats");
        diskstats.assign(std::istreambuf_iterator<char>(file), {});
    }
    std::string moved = diskstats;
    // 8,125,504 − 8,123,456 = 2,048 more sectors read by nvme0n1, which is 1,048,576 bytes in one
    // second.
    moved.replace(moved.find("8123456"), 7, "8125504");
    tree.write("proc/diskstats", moved);
    s = provider.sample(at(2, detail));
    EXPECT_EQ(s->devices[1].rates, (sampling::DiskIORates{2048.0 * 512, 0}));
    EXPECT_EQ(s->total, (sampling::DiskIORates{2048.0 * 512, 0}));
    // Detail demand brings in the three virtual devices as well, for eight in all.
    EXPECT_EQ(s->devices.size(), 8U);
    EXPECT_TRUE(s->isTotalComplete);

    // A device that came: the names of /proc/diskstats changed, so the next read lists again.
    EXPECT_FALSE(flag->isRaised());
    // sde is new, and the source raises the flag after seeing the set of names change.
    tree.write("proc/diskstats", moved + "   8      64 sde 1 0 8 0 0 0 0 0 0 0 0\n");
    provider.sample(at(3, detail));
    EXPECT_TRUE(flag->isRaised());
}

TEST(LinuxDiskSource, VolumesOfTheFixture) {
    FixtureTree tree("disks");
    FakeSpace space = fixtureSpace();
    DiskProvider provider(std::make_unique<LinuxDiskSource>(tree.root(), nullptr, space.query()), nullptr);
    // No baseline is taken first. Space figures need only one reading, so volumes come back from
    // the first sample.
    const std::optional<sampling::DisksSample> s =
        provider.sample(at(0, Demand{Demand::menuBar, Demand::diskSpace}));

    // Only local volumes were asked for their space: no pseudo, memory, image or network file
    // system, no bind mount or second mount of a device, no mount hidden under another.
    std::sort(space.asked.begin(), space.asked.end());
    // "/tank" is asked but gets no answer, which is why it is missing from the volumes below.
    EXPECT_EQ(space.asked, (std::vector<std::string>{"/", "/boot/efi", "/media/user/My Disk", "/mnt/sata",
                                                     "/srv/data", "/tank"}));

    std::vector<std::string> ids;
    for (const sampling::VolumeSample& v : s->volumes)
        ids.push_back(v.id);
    // The root first, then the internal volumes by name (data, efi, sata), then the stick; the
    // zfs pool, whose space could not be read, is left out.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"/", "/srv/data", "/boot/efi", "/mnt/sata", "/media/user/My Disk"}));

    const sampling::VolumeSample& root = s->volumes[0];
    // The fields in order are id, name, kernel name, file system type, total bytes and available
    // bytes, then purgeable bytes as 0, then three flags.
    EXPECT_EQ(root, (sampling::VolumeSample{"/", "root", "mapper/root", "ext4", 500'000'000'000,
                                            200'000'000'000, 0, true, true, false}));
    // The name is the last part of the mount point "/srv/data".
    EXPECT_EQ(s->volumes[1].name, "data");
    EXPECT_TRUE(s->volumes[1].isInternal);
    EXPECT_EQ(s->volumes[2].name, "efi");
    EXPECT_EQ(s->volumes[2].bsdName, "nvme0n1p1");
    EXPECT_TRUE(s->volumes[2].isInternal);
    EXPECT_EQ(s->volumes[4], (sampling::VolumeSample{"/media/user/My Disk", "My Disk", "sda1", "vfat",
                                                     64'000'000'000, 60'000'000'000, 0, false, false, true}));
}

TEST(LinuxDiskSource, HardDisksAreToldFromFlashByTheBlockLayersFlag) {
    FixtureTree tree("disks");
    FakeSpace space = fixtureSpace();
    // A fresh provider on each call, so every call reads the rotational flags from the tree again.
    const auto spinning = [&] {
        DiskProvider provider(std::make_unique<LinuxDiskSource>(tree.root(), nullptr, space.query()),
                              nullptr);
        std::map<std::string, bool> found;
        const std::optional<sampling::DisksSample> sample =
            provider.sample(at(0, Demand{Demand::menuBar, Demand::diskSpace}));
        if (!sample) return found;
        for (const sampling::VolumeSample& v : sample->volumes)
            found[v.id] = v.isRotational;
        return found;
    };
    // The root sits on a device mapper over the NVMe disk, whose flag decides; the virtio disk and
    // the SATA disk say they spin; the stick, which gives no flag, does not.
    EXPECT_EQ(spinning(), (std::map<std::string, bool>{{"/", false},
                                                       {"/boot/efi", false},
                                                       {"/srv/data", true},
                                                       {"/mnt/sata", true},
                                                       {"/media/user/My Disk", false}}));

    const std::string nvme =
        "sys/devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/queue/rotational";
    const std::string sata =
        "sys/devices/pci0000:00/0000:00:17.0/ata1/host1/target1:0:0/1:0:0:0/block/sdb/queue/rotational";
    // Marking the NVMe disk as spinning must flip both "/", through its device mapper, and
    // /boot/efi, which is a partition of that disk.
    tree.write(nvme, "1\n");
    // With the SATA disk's flag gone, nothing says that it spins.
    tree.remove(sata);
    const std::map<std::string, bool> changed = spinning();
    EXPECT_TRUE(changed.at("/"));
    EXPECT_TRUE(changed.at("/boot/efi"));
    // Without the flag nothing is known: no hard disk is made up.
    EXPECT_FALSE(changed.at("/mnt/sata"));
}

TEST(LinuxDiskSource, NoPurgeableSpaceOnLinux) {
    FixtureTree tree("disks");
    LinuxDiskSource source(tree.root(), nullptr, fixtureSpace().query());
    // Even a Mac file system mounted here has nothing the system frees on demand.
    EXPECT_EQ(source.queryPurgeable(DiskMount{"/mnt/mac", "sdc2", "hfs", 100, 50}),
              std::optional<std::uint64_t>(0));

    // ... so such a volume has 0 purgeable bytes even when it is never asked: not "unknown".
    std::string mountinfo;
    {
        std::ifstream file(tree.root() + "/proc/self/mountinfo");
        mountinfo.assign(std::istreambuf_iterator<char>(file), {});
    }
    // Adds a mount of an hfs partition at /mnt/mac so that a provider lists it as a volume.
    tree.write("proc/self/mountinfo", mountinfo + "50 27 8:34 / /mnt/mac rw - hfs /dev/sdc2 rw\n");
    FakeSpace space = fixtureSpace();
    // Without an answer the volume would be dropped, as /tank is, and there would be nothing to
    // check.
    space.answers["/mnt/mac"] = {100'000'000'000, 50'000'000'000};
    DiskProvider provider(std::make_unique<LinuxDiskSource>(tree.root(), nullptr, space.query()), nullptr);
    const std::optional<sampling::DisksSample> s = provider.sample(at(0, Demand::menuBar));
    const auto mac = std::find_if(s->volumes.begin(), s->volumes.end(),
                                  [](const sampling::VolumeSample& v) { return v.id == "/mnt/mac"; });
    ASSERT_NE(mac, s->volumes.end());
    EXPECT_EQ(mac->purgeableBytes, std::optional<std::uint64_t>(0));
}

TEST(LinuxDiskSource, MissingFilesLeaveTheirPartsEmpty) {
    FixtureTree tree;
    auto flag = std::make_shared<ChangeFlag>();
    DiskProvider provider(std::make_unique<LinuxDiskSource>(tree.root(), flag, fixtureSpace().query()), flag);
    // The tree is empty: no sysfs, /proc/diskstats or mountinfo.
    const std::optional<sampling::DisksSample> s = provider.sample(at(0, detail));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->devices.empty());
    EXPECT_FALSE(s->isTotalComplete);  // no device list: nothing was measured
    EXPECT_TRUE(s->volumes.empty());
}

/// /sys/block/<name>/stat read independently: sectors read and written.
std::optional<DiskCounters> sysfsSectors(const std::string& name) {
    std::ifstream file("/sys/block/" + name + "/stat");
    // In the kernel's block stat format, field 2 is sectors read and field 6 is sectors written,
    // so only the first seven fields are read. A short or missing file gives nullopt.
    std::uint64_t fields[7] = {};
    for (std::uint64_t& field : fields) {
        if (!(file >> field)) return std::nullopt;
    }
    return DiskCounters{fields[2], fields[6]};
}

TEST(LinuxDiskSource, ThisMachineMatchesTheKernelsPerDeviceCounters) {
    LinuxDiskSource source;
    std::vector<DiskDeviceDescription> devices;
    ASSERT_TRUE(source.listDevices(devices));
    std::vector<DiskCounterReading> readings;
    std::map<std::string, DiskCounters> before;
    for (const DiskDeviceDescription& device : devices) {
        if (const auto sectors = sysfsSectors(device.bsdName)) before[device.bsdName] = *sectors;
    }
    // Read between the two sysfs reads. The counters only grow, so each reading must lie between
    // the sysfs values before and after, once sectors are turned into bytes at 512 each.
    ASSERT_TRUE(source.readCounters(readings));
    for (const auto& [name, sectors] : before) {
        const auto after = sysfsSectors(name);
        const auto reading = std::find_if(readings.begin(), readings.end(),
                                          [&](const DiskCounterReading& r) { return r.bsdName == name; });
        ASSERT_NE(reading, readings.end()) << name;
        ASSERT_TRUE(after);
        EXPECT_GE(reading->counters.read, sectors.read * 512) << name;
        EXPECT_LE(reading->counters.read, after->read * 512) << name;
        EXPECT_GE(reading->counters.written, sectors.written * 512) << name;
        EXPECT_LE(reading->counters.written, after->written * 512) << name;
    }

    DiskProvider provider(std::make_unique<LinuxDiskSource>(), nullptr);
    const std::optional<sampling::DisksSample> s = provider.sample(at(0, detail));
    ASSERT_TRUE(s);
    // Every device whose sysfs stat could be read is expected among the sampled devices.
    EXPECT_EQ(s->devices.size(), before.size());
    for (const sampling::VolumeSample& volume : s->volumes) {
        EXPECT_LE(volume.availableBytes, volume.totalBytes);
        EXPECT_EQ(volume.isRoot, volume.id == "/");
    }
    // When a root volume exists it is listed first.
    if (!s->volumes.empty() && s->rootVolume()) {
        EXPECT_TRUE(s->volumes[0].isRoot);
    }
}

TEST(LinuxDiskSource, FactoryHandsOutTheFlagItsDiskReaderTakes) {
    FixtureTree tree("disks");
    LinuxReaders readers = makeLinuxReaders(tree.root());
    ASSERT_TRUE(readers.disks && readers.diskChanges);
    // The flag starts raised, so the first sample lists the devices and takes the flag.
    EXPECT_TRUE(readers.diskChanges->isRaised());
    readers.disks->sample(at(0, detail));
    EXPECT_FALSE(readers.diskChanges->isRaised());
    EXPECT_EQ(readers.disks->devices().size(), 8U);

    // A notifier raising the flag makes the next read list the devices again.
    tree.remove("sys/block/sda");
    // Removing sda changes nothing until the flag is raised, because the device list is kept
    // between samples.
    readers.disks->sample(at(1, detail));
    EXPECT_EQ(readers.disks->devices().size(), 8U);
    readers.diskChanges->raise();
    readers.disks->sample(at(2, detail));
    EXPECT_EQ(readers.disks->devices().size(), 7U);
}

// Listings with no mount-table change between them keep the table but ask every volume for its
// space again; one after a change reads the table again.
TEST(LinuxDiskSource, EveryListingHasFreshSpaceWhetherTheTableChangedOrNot) {
    std::uint64_t asked = 0;
    LinuxDiskSource source("/", nullptr, [&](const std::string&) -> std::optional<VolumeSpace> {
        ++asked;
        // Available bytes equal the running count of queries, so each answer shows when it was
        // asked.
        return VolumeSpace{1'000'000, asked};
    });
    std::vector<DiskMount> first;
    source.listMounts(first);
    if (first.empty()) GTEST_SKIP() << "no local volume here";
    std::vector<DiskMount> second;
    source.listMounts(second);
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].mountPoint, first[i].mountPoint);
        EXPECT_EQ(second[i].device, first[i].device);
        // Each listing asks every mount once and in the same order, so the i-th answer of the
        // second listing comes exactly first.size() queries after its answer in the first.
        EXPECT_EQ(second[i].availableBytes, first[i].availableBytes + first.size());
    }
}

TEST(LinuxDiskSource, MountStampMovesWhenTheMountTableChanges) {
    // In a private mount namespace of a child process, so nothing outside sees the mount.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 77 means the child could not get a private mount namespace or a folder, and the parent
        // turns that into a skip.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        char folder[] = "/tmp/varnel-mount-XXXXXX";
        if (mkdtemp(folder) == nullptr) _exit(77);
        int result = 0;
        {
            LinuxDiskSource source;
            const std::int64_t first = source.mountStamp();
            // With no mount change in between, the stamp must not move.
            if (source.mountStamp() != first) result = 1;
            if (mount("varnel", folder, "tmpfs", 0, "size=1m") != 0) {
                result = 77;
            } else {
                const std::int64_t mounted = source.mountStamp();
                if (mounted == first) result = 2;
                if (source.mountStamp() != mounted) result = 3;
                umount(folder);
                // Unmounting must move the stamp away from its mounted value as well.
                if (source.mountStamp() == mounted) result = 4;
            }
        }
        rmdir(folder);
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit codes 1 to 4 say which stamp check failed.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LinuxDiskSource, WithTheNotifiersFlagTheStampMovesExactlyWhenItWasRaised) {
    LinuxDiskSource source;
    const auto changes = std::make_shared<ChangeFlag>();  // raised from the start
    source.useMountChanges(changes);
    // The first read takes the raised flag, as the next line checks.
    const std::int64_t first = source.mountStamp();
    EXPECT_FALSE(changes->isRaised()) << "taken";
    EXPECT_EQ(source.mountStamp(), first);
    changes->raise();
    // One raise moves the stamp by exactly one, and it stays there until the flag is raised again.
    EXPECT_EQ(source.mountStamp(), first + 1);
    EXPECT_EQ(source.mountStamp(), first + 1);
}

}  // namespace linux_disk_source_tests
}  // namespace varnel
