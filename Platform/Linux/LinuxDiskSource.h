#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Readers/DiskSource.h"
#include "Core/Sampling/ChangeFlag.h"
#include "Platform/Linux/DiskParsers.h"
#include "Platform/Linux/KeptOpenFile.h"

namespace varnel {

/// The size and free space of a mounted file system.
struct VolumeSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;  ///< available to unprivileged users
    /// Not in use, the blocks reserved for root included; none when not known.
    std::optional<std::uint64_t> freeBytes{};
};

/// Asks the file system mounted at a path for its space; nullopt when it does not answer.
using VolumeSpaceQuery = std::function<std::optional<VolumeSpace>(const std::string& mountPoint)>;

/// statvfs(): blocks × fragment size, the blocks available to unprivileged users (f_bavail) and
/// the free blocks (f_bfree, root's reserve included).
std::optional<VolumeSpace> statvfsSpace(const std::string& mountPoint);

/// The storage devices and volumes of a Linux system under a root folder ("/" for the real one).
///
/// Devices: the whole devices are the entries of <root>/sys/block that hold a medium (a size
/// other than 0; an unused loop device or an empty card reader has none); their counters come from
/// <root>/proc/diskstats (kept open), sectors × 512 bytes. Where the device sits is read from the
/// sysfs folder its entry links to:
/// - under devices/virtual (loop, zram, device mapper, md, RAM and network block devices) it is
///   virtual: a loop device is a file's image (location "File"), the others interconnect
///   "Virtual Interface";
/// - otherwise the interconnect is "USB", "PCI-Express" (NVMe), "SATA" (libata), "SD" (MMC) or
///   "Virtio" by the folders on the way, absent when none matches; the location is "External"
///   for a USB or removable device, else "Internal";
/// - the medium's name is device/model, after device/vendor when that adds something.
/// When the names in /proc/diskstats change between two reads, `devicesChanged` is raised, so a
/// device that comes or goes is seen even where no change notification arrives.
///
/// Volumes: <root>/proc/self/mountinfo, filtered as browsableMounts() says before any file
/// system is asked for its space (a network file system may not answer), then `space` for each.
/// The mount stamp counts the kernel's mount-table change events: those a change notifier raised
/// (useMountChanges), else a poll on the open table, which costs one system call. Where those events come
/// (the table is procfs's), a listing with no event since the last one keeps the parsed table and asks only
/// for the space again. A volume's name is its label (<root>/dev/disk/by-label); it is internal and removable
/// as the whole device under it (through partitions and the devices a device mapper sits on). Linux keeps no
/// purgeable space: every volume has 0.
class LinuxDiskSource final : public DiskSource {
public:
    explicit LinuxDiskSource(std::string root = "/", std::shared_ptr<ChangeFlag> devicesChanged = nullptr,
                             VolumeSpaceQuery space = statvfsSpace);
    ~LinuxDiskSource() override;

    /// Counts the mount table's changes by `changes`, raised at each by a notifier that watches
    /// the table (MountChangeNotifier), instead of polling it; this source is the flag's only taker.
    void useMountChanges(std::shared_ptr<ChangeFlag> changes) { mountChanges_ = std::move(changes); }
    LinuxDiskSource(const LinuxDiskSource&) = delete;
    LinuxDiskSource& operator=(const LinuxDiskSource&) = delete;

    bool listDevices(std::vector<DiskDeviceDescription>& devices) override;
    bool readCounters(std::vector<DiskCounterReading>& readings) override;
    std::int64_t mountStamp() override;
    void listMounts(std::vector<DiskMount>& mounts) override;
    VolumeDescription describeVolume(const DiskMount& mount) override;
    /// False: no Linux file system keeps space the system frees on demand, whatever its type.
    bool hasPurgeableSpace(const DiskMount& mount) override;
    std::optional<std::uint64_t> queryPurgeable(const DiskMount& mount) override;

    /// The description of the whole device `name` (an entry of /sys/block); nullopt when there is
    /// no such device.
    std::optional<DiskDeviceDescription> describeDevice(const std::string& name) const;

private:
    std::optional<std::string> wholeDeviceOf(std::string name) const;
    std::optional<std::string> labelOf(const std::string& kernelName) const;

    std::string root_;
    std::shared_ptr<ChangeFlag> devicesChanged_;
    VolumeSpaceQuery space_;
    KeptOpenFile diskstats_;
    std::optional<std::uint64_t> diskstatsNames_;
    std::string mountinfoPath_;
    /// The mount table as listMounts reads it, kept open between rebuilds, and its parsed lines.
    KeptOpenFile mountTable_;
    std::vector<MountinfoEntry> mountEntries_;
    int mountWatch_ = -1;
    std::shared_ptr<ChangeFlag> mountChanges_;
    /// The watch reports every change of the mount table (it is procfs's, not a plain file).
    bool mountWatchReports_ = false;
    /// mountEvents_ when mountEntries_ was read; absent when it must be read again.
    std::optional<std::int64_t> listedEvents_;
    std::int64_t mountEvents_ = 0;
};

}  // namespace varnel
