#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Readers/DiskReader.h"
#include "Core/Readers/DiskSource.h"
#include "Core/Samples/DisksSample.h"
#include "Core/Sampling/ChangeFlag.h"
#include "Core/Sampling/SampleContext.h"

namespace varnel {

/// The reader of the disks module: the read and write throughput of every whole storage device
/// from its cumulative byte counters, and the mounted local volumes with their size, free space
/// and purgeable space.
///
/// The device list is rebuilt only when the change flag is raised (a medium appeared or went); a
/// listing that fails leaves the flag raised, so the next read lists again.
/// The volume list is rebuilt when none was built yet, when the set of mounts changes, every 60 s
/// (10 s while the module's detail is open) and when the purgeable figures wanted grow; between
/// rebuilds every sample repeats it. Virtual devices (disk images, device mappers, RAM disks) are
/// read only while the demand holds `detail` and never count in the total.
class DiskProvider final : public DiskReader {
public:
    using Mount = DiskMount;

    /// How a device is shown.
    struct DeviceInfo {
        std::string bsdName;
        std::string name;
        std::optional<std::string> interconnect;
        bool isInternal = false;
        bool isVirtual = false;
    };

    struct TrackedDevice {
        DeviceInfo info;
        /// The counters of the last read or baseline; absent when that did not read them.
        std::optional<DiskCounters> previous;
        /// Where the device's counters were in the last reading list (a hint; checked by name).
        std::size_t readingIndex = 0;
    };

    /// A purgeable-space answer and the free space at the time it was given.
    struct PurgeableReading {
        std::uint64_t bytes = 0;
        ContinuousInstant instant{};
        std::uint64_t freeAtRead = 0;

        friend bool operator==(const PurgeableReading&, const PurgeableReading&) = default;
    };

    /// What is kept of a volume across rebuilds while its mount point and device stay the same.
    struct VolumeInfo {
        std::string name;
        bool isInternal = false;
        bool isRemovable = false;
        bool isRotational = false;
        bool hasPurgeable = false;
        std::optional<PurgeableReading> purgeable;
        std::optional<ContinuousInstant> lastPurgeableQuery;
    };

    /// Which volumes may be asked for their purgeable space.
    struct PurgeableScope {
        enum class Kind { none, volume, all };
        Kind kind = Kind::none;
        std::string mountPoint;  ///< the volume, for Kind::volume

        friend bool operator==(const PurgeableScope&, const PurgeableScope&) = default;
    };

    static constexpr Duration volumeRefreshInterval = std::chrono::seconds(60);
    static constexpr Duration detailVolumeRefreshInterval = std::chrono::seconds(10);
    /// The shortest time between two purgeable queries of one volume.
    static constexpr Duration purgeableQueryInterval = std::chrono::seconds(300);
    /// A reading younger than this is not renewed while the free space stays within
    /// purgeableFreeSpaceTolerance of its value at the reading.
    static constexpr Duration purgeableRenewAge = std::chrono::seconds(1200);
    static constexpr std::uint64_t purgeableFreeSpaceTolerance = 1'000'000'000;
    /// A reading older than this is not shown.
    static constexpr Duration purgeableMaximumAge = std::chrono::seconds(1800);

    /// `devicesChanged` is raised by whatever notices storage media come and go; it starts
    /// raised, so the first use lists the devices. A null flag gets a flag of the reader's own.
    DiskProvider(std::unique_ptr<DiskSource> source, std::shared_ptr<ChangeFlag> devicesChanged);

    /// True when no baseline was taken or read yet, or the last one is older than the context
    /// allows.
    bool needsBaseline(const SampleContext& context) override;

    /// Stores every device's counters read now with the context's instant. Virtual devices are
    /// read only with `detail`; without it their counters are dropped.
    void takeBaseline(const SampleContext& context) override;

    /// Always a sample. A device whose counters cannot be read is left out; one read for the
    /// first time, or whose counters went backwards, has no rates. The total is incomplete when
    /// a device that is not virtual gave no rate, or when the devices could not be listed.
    std::optional<sampling::DisksSample> sample(const SampleContext& context) override;

    const std::optional<std::string>& spaceVolume() const override { return spaceVolume_; }
    void setSpaceVolume(const std::optional<std::string>& mountPoint) override;

    const std::vector<TrackedDevice>& devices() const noexcept { return devices_; }
    const PurgeableScope& purgeableScope() const noexcept { return purgeableScope_; }

private:
    void refreshDevices();
    const DiskCounters* countersOf(TrackedDevice& device) const noexcept;
    void refreshVolumes(const SampleContext& context);
    void rebuildVolumes(const SampleContext& context);
    void considerPurgeableQuery(VolumeInfo& info, const Mount& mount, ContinuousInstant now);

    std::unique_ptr<DiskSource> source_;
    std::shared_ptr<ChangeFlag> devicesChanged_;
    std::vector<TrackedDevice> devices_;
    /// The last device listing failed: no device is known, so no total is complete.
    bool deviceListingFailed_ = false;
    std::optional<ContinuousInstant> baselineInstant_;
    std::vector<sampling::VolumeSample> volumes_;
    /// Keyed by mount point, a zero character and device.
    std::map<std::string, VolumeInfo> volumeInfo_;
    std::optional<std::int64_t> mountStamp_;
    std::optional<ContinuousInstant> lastVolumeRefresh_;
    std::optional<std::string> spaceVolume_;
    PurgeableScope purgeableScope_;

    // Scratch storage, kept between reads so a steady read allocates nothing of its own.
    std::vector<DiskCounterReading> readings_;
    std::vector<DiskDeviceDescription> descriptions_;
    std::vector<Mount> mounts_;
};

}  // namespace varnel
