#include "Platform/Linux/LinuxDiskSource.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "Platform/Linux/DiskParsers.h"
#include "Platform/Linux/ProcText.h"

namespace varnel {

namespace {

/// The target of the symbolic link at `path`, as written; nullopt when it is not a link.
std::optional<std::string> linkText(const std::string& path) {
    std::array<char, PATH_MAX> buffer;
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) == buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

bool diskPathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// The entry names of a folder, sorted; empty when it cannot be read.
std::vector<std::string> folderEntries(const std::string& path, bool* readable = nullptr) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (readable) *readable = dir != nullptr;
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

/// The interconnect named by the sysfs folders a device sits under.
std::optional<std::string> interconnectOf(std::string_view devicePath) {
    struct Bus {
        std::string_view folder;
        std::string_view name;
    };
    // USB first: a USB disk's path also runs through a SCSI host.
    static constexpr std::array<Bus, 5> buses = {
        {{"/usb", "USB"}, {"/nvme", "PCI-Express"}, {"/ata", "SATA"}, {"/mmc", "SD"}, {"/virtio", "Virtio"}}};
    for (const Bus& bus : buses) {
        if (devicePath.find(bus.folder) != std::string_view::npos) return std::string(bus.name);
    }
    return std::nullopt;
}

}  // namespace

std::optional<VolumeSpace> statvfsSpace(const std::string& mountPoint) {
    struct statvfs stats {};
    if (::statvfs(mountPoint.c_str(), &stats) != 0) return std::nullopt;
    const std::uint64_t unit = stats.f_frsize != 0 ? stats.f_frsize : stats.f_bsize;
    VolumeSpace space;
    std::uint64_t freeBytes = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(stats.f_blocks), unit, &space.totalBytes) ||
        __builtin_mul_overflow(static_cast<std::uint64_t>(stats.f_bavail), unit, &space.availableBytes) ||
        __builtin_mul_overflow(static_cast<std::uint64_t>(stats.f_bfree), unit, &freeBytes))
        return std::nullopt;
    space.freeBytes = freeBytes;
    return space;
}

LinuxDiskSource::LinuxDiskSource(std::string root, std::shared_ptr<ChangeFlag> devicesChanged,
                                 VolumeSpaceQuery space)
    : root_(std::move(root)),
      devicesChanged_(std::move(devicesChanged)),
      space_(std::move(space)),
      diskstats_(pathUnderRoot(root_, "proc/diskstats")),
      mountinfoPath_(pathUnderRoot(root_, "proc/self/mountinfo")),
      mountTable_(mountinfoPath_, 16384) {}

LinuxDiskSource::~LinuxDiskSource() {
    if (mountWatch_ >= 0) ::close(mountWatch_);
}

std::optional<DiskDeviceDescription> LinuxDiskSource::describeDevice(const std::string& name) const {
    const std::string folder = pathUnderRoot(root_, "sys/block/" + name);
    if (name.empty() || name.find('/') != std::string::npos || !diskPathExists(folder)) return std::nullopt;
    DiskDeviceDescription description;
    description.bsdName = name;
    const std::optional<std::string> link = linkText(folder);
    const bool isVirtual =
        link ? link->find("/devices/virtual/") != std::string::npos : !diskPathExists(folder + "/device");
    if (isVirtual) {
        if (name.starts_with("loop")) {
            description.location = std::string(DiskDescriptionText::fileLocation);
        } else {
            description.interconnect = std::string(DiskDescriptionText::virtualInterconnect);
        }
        return description;
    }
    if (link) description.interconnect = interconnectOf(*link);
    const bool removable = readTrimmedAttribute(folder + "/removable") == "1";
    const bool external = removable || description.interconnect == "USB";
    description.location =
        std::string(external ? DiskDescriptionText::externalLocation : DiskDescriptionText::internalLocation);
    const std::optional<std::string> model = readTrimmedAttribute(folder + "/device/model");
    const std::optional<std::string> vendor = readTrimmedAttribute(folder + "/device/vendor");
    if (model) {
        // libata disks all give the vendor "ATA", which says nothing of the disk.
        if (vendor && *vendor != "ATA" && !model->starts_with(*vendor)) {
            description.mediaName = *vendor + " " + *model;
        } else {
            description.mediaName = model;
        }
    } else if (vendor && *vendor != "ATA") {
        description.mediaName = vendor;
    }
    return description;
}

bool LinuxDiskSource::listDevices(std::vector<DiskDeviceDescription>& devices) {
    devices.clear();
    bool readable = false;
    const std::vector<std::string> names = folderEntries(pathUnderRoot(root_, "sys/block"), &readable);
    if (!readable) return false;
    for (const std::string& name : names) {
        // A device without a medium (an unused loop device, an empty card reader) has size 0.
        if (readTrimmedAttribute(pathUnderRoot(root_, "sys/block/" + name + "/size")) == "0") continue;
        if (std::optional<DiskDeviceDescription> description = describeDevice(name))
            devices.push_back(std::move(*description));
    }
    return true;
}

bool LinuxDiskSource::readCounters(std::vector<DiskCounterReading>& readings) {
    const std::optional<std::string_view> text = diskstats_.read();
    if (!text) {
        readings.clear();
        return false;
    }
    parseDiskstats(*text, readings);
    const std::uint64_t names = diskstatsNameHash(*text);
    if (diskstatsNames_ && *diskstatsNames_ != names && devicesChanged_) devicesChanged_->raise();
    diskstatsNames_ = names;
    return true;
}

std::int64_t LinuxDiskSource::mountStamp() {
    if (mountChanges_) {
        mountWatchReports_ = true;
        if (mountChanges_->take()) ++mountEvents_;
        return mountEvents_;
    }
    if (mountWatch_ < 0) {
        mountWatch_ = ::open(mountinfoPath_.c_str(), O_RDONLY | O_CLOEXEC);
        if (mountWatch_ < 0) return mountEvents_;
        struct statfs fileSystem {};
        mountWatchReports_ =
            ::fstatfs(mountWatch_, &fileSystem) == 0 && fileSystem.f_type == PROC_SUPER_MAGIC;
    }
    // The mount table reports a change since the last poll of this open file as an exceptional
    // condition; a plain file (a fixture) never does.
    pollfd watch{mountWatch_, POLLPRI, 0};
    int n = 0;
    do {
        n = ::poll(&watch, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0 && (watch.revents & (POLLPRI | POLLERR)) != 0) ++mountEvents_;
    return mountEvents_;
}

void LinuxDiskSource::listMounts(std::vector<DiskMount>& mounts) {
    mounts.clear();
    // A change before this poll is in the table read below; one after it, at the next poll.
    const std::int64_t events = mountStamp();
    if (!mountWatchReports_ || listedEvents_ != events) {
        listedEvents_.reset();
        mountEntries_.clear();
        const std::optional<std::string_view> text = mountTable_.read();
        if (!text) return;
        std::string_view rest = *text;
        while (!rest.empty()) {
            if (std::optional<MountinfoEntry> entry = parseMountinfoLine(proctext::takeLine(rest)))
                mountEntries_.push_back(std::move(*entry));
        }
        listedEvents_ = events;
    }
    for (const MountinfoEntry* entry : browsableMounts(mountEntries_)) {
        const std::optional<VolumeSpace> space = space_(entry->mountPoint);
        if (!space) continue;
        std::string_view device = entry->source;
        proctext::consumePrefix(device, "/dev/");
        mounts.push_back({entry->mountPoint, std::string(device), entry->fileSystem, space->totalBytes,
                          space->availableBytes, space->freeBytes});
    }
}

std::optional<std::string> LinuxDiskSource::wholeDeviceOf(std::string name) const {
    // A partition belongs to the device whose folder holds it; a device mapper or RAID device
    // sits on the devices in its "slaves" folder. A few steps cover any real stack.
    for (int step = 0; step < 8; ++step) {
        const std::string folder = pathUnderRoot(root_, "sys/class/block/" + name);
        if (name.empty() || name.find('/') != std::string::npos || !diskPathExists(folder))
            return std::nullopt;
        if (diskPathExists(folder + "/partition")) {
            const std::optional<std::string> link = linkText(folder);
            if (!link) return std::nullopt;
            std::string_view path = *link;
            path.remove_suffix(lastComponent(path).size());
            name = std::string(lastComponent(path));
            continue;
        }
        const std::vector<std::string> lower =
            folderEntries(pathUnderRoot(root_, "sys/block/" + name + "/slaves"));
        if (lower.empty()) return name;
        name = lower.front();
    }
    return std::nullopt;
}

std::optional<std::string> LinuxDiskSource::labelOf(const std::string& kernelName) const {
    const std::string folder = pathUnderRoot(root_, "dev/disk/by-label");
    for (const std::string& entry : folderEntries(folder)) {
        const std::optional<std::string> link = linkText(folder + "/" + entry);
        if (link && lastComponent(*link) == kernelName) return unescapeDeviceLabel(entry);
    }
    return std::nullopt;
}

VolumeDescription LinuxDiskSource::describeVolume(const DiskMount& mount) {
    VolumeDescription description;
    // "mapper/root" and other names under /dev may be links to the kernel's name ("dm-0").
    const std::optional<std::string> link = linkText(pathUnderRoot(root_, "dev/" + mount.device));
    const std::string kernelName(
        lastComponent(link ? std::string_view(*link) : std::string_view(mount.device)));
    description.name = labelOf(kernelName);
    const std::optional<std::string> whole = wholeDeviceOf(kernelName);
    if (!whole) return description;
    const std::optional<DiskDeviceDescription> device = describeDevice(*whole);
    if (!device) return description;
    description.isInternal = device->location == DiskDescriptionText::internalLocation;
    description.isRemovable =
        readTrimmedAttribute(pathUnderRoot(root_, "sys/block/" + *whole + "/removable")) == "1";
    // The block layer's own flag (Documentation/ABI/stable/sysfs-block): 1 for a spinning disk. A
    // virtual device's flag says nothing of what holds its data, so it counts only for real disks.
    description.isRotational =
        device->location != DiskDescriptionText::fileLocation &&
        device->interconnect != DiskDescriptionText::virtualInterconnect &&
        readTrimmedAttribute(pathUnderRoot(root_, "sys/block/" + *whole + "/queue/rotational")) == "1";
    return description;
}

bool LinuxDiskSource::hasPurgeableSpace(const DiskMount&) { return false; }

std::optional<std::uint64_t> LinuxDiskSource::queryPurgeable(const DiskMount&) {
    // No Linux file system keeps space that the system frees on demand: everything it could free
    // is already counted as available.
    return 0;
}

}  // namespace varnel
