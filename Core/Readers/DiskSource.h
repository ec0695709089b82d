#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// Cumulative byte counts of one storage device.
struct DiskCounters {
    std::uint64_t read = 0;
    std::uint64_t written = 0;

    friend bool operator==(const DiskCounters&, const DiskCounters&) = default;
};

/// Texts a device description may carry: the location a virtual device gives when it is backed
/// by a file (a disk image), the interconnect of devices that are not physical disks, and the
/// location of devices built into the machine.
namespace DiskDescriptionText {
inline constexpr std::string_view fileLocation = "File";
inline constexpr std::string_view internalLocation = "Internal";
inline constexpr std::string_view externalLocation = "External";
inline constexpr std::string_view virtualInterconnect = "Virtual Interface";
}  // namespace DiskDescriptionText

/// What the system tells of one whole storage device.
struct DiskDeviceDescription {
    std::string bsdName;                      ///< the kernel's name of the device; never empty
    std::optional<std::string> mediaName;     ///< the medium's own name, when it gives one
    std::optional<std::string> interconnect;  ///< the physical interconnect, when known
    std::optional<std::string> location;      ///< "Internal", "External", "File" or absent
};

/// One device's cumulative counters as read now.
struct DiskCounterReading {
    std::string bsdName;
    DiskCounters counters;
};

/// One mounted local file system.
struct DiskMount {
    std::string mountPoint;
    std::string device;      ///< the mounted-from name without a leading "/dev/"
    std::string fileSystem;  ///< the file system type name
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;  ///< available to unprivileged users
    /// Not in use, the blocks a file system reserves for root included; none when the system does
    /// not tell it apart from the available space.
    std::optional<std::uint64_t> freeBytes{};

    friend bool operator==(const DiskMount&, const DiskMount&) = default;
};

/// What the system tells of a mounted volume.
struct VolumeDescription {
    std::optional<std::string> name;  ///< its display name (a label), when it has one
    bool isInternal = false;
    bool isRemovable = false;
    /// The medium spins (a hard disk): false for flash and where the system does not say.
    bool isRotational = false;
};

/// Where the disk reader gets the system's raw figures. Implementations never fail loudly: what
/// they cannot read they report as absent or empty. Used on the sampling thread only.
class DiskSource {
public:
    virtual ~DiskSource() = default;

    /// Fills `devices` (cleared first) with every whole storage device; false when the list
    /// could not be read.
    virtual bool listDevices(std::vector<DiskDeviceDescription>& devices) = 0;

    /// Fills `readings` with the counters of every device the system counts, reusing its
    /// storage; false (the list then empty) when they could not be read.
    virtual bool readCounters(std::vector<DiskCounterReading>& readings) = 0;

    /// A cheap number that changes whenever the set of mounted file systems changes (on some
    /// systems their count). Read at every sample; the mounts are listed only when it changes
    /// or the volume list is due.
    virtual std::int64_t mountStamp() = 0;

    /// Fills `mounts` (cleared first) with the mounted local file systems that a user browses,
    /// in the system's order, without asking file systems that might not answer at once.
    virtual void listMounts(std::vector<DiskMount>& mounts) = 0;

    /// The display name and kind of the volume of `mount`; defaults where unknown.
    virtual VolumeDescription describeVolume(const DiskMount& mount) = 0;

    /// Whether the file system of `mount` may keep space the system frees on demand, so that its
    /// volume is asked for it (queryPurgeable); a volume without such space has 0 purgeable bytes.
    /// By default the file systems that keep it: "apfs" and "hfs".
    virtual bool hasPurgeableSpace(const DiskMount& mount) {
        return mount.fileSystem == "apfs" || mount.fileSystem == "hfs";
    }

    /// The bytes the system could free on the volume of `mount` on demand; 0 where the file
    /// system keeps no such space, nullopt when the query failed.
    virtual std::optional<std::uint64_t> queryPurgeable(const DiskMount& mount) = 0;
};

}  // namespace varnel
