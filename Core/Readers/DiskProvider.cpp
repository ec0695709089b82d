/*
 * Turns a DiskSource's raw figures into disk samples: device throughput from counter differences
 * between reads, and a cached list of mounted volumes with free and purgeable space.
 * refreshDevices rebuilds the tracked device list only when the shared change flag is raised,
 * carrying each device's last counters over by kernel name. takeBaseline and sample then read all
 * counters and match them to devices through countersOf; each stores its instant, so the next
 * rates cover the time since then. Volumes are rebuilt through refreshVolumes and rebuildVolumes,
 * which keep per-volume facts across rebuilds and query purgeable space only within the current
 * scope and rate limits.
 */
#include "Core/Readers/DiskProvider.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "Core/Readers/StandardTextOrder.h"

namespace varnel {

namespace {

constexpr std::string_view mediaSuffix = " Media";

// The mount's free space within what a volume sample may hold: at least the available space, at
// most the total; none when the source does not give it.
std::optional<std::uint64_t> freeSpace(const DiskMount& mount) {
    if (!mount.freeBytes) return std::nullopt;
    // The lower bound is the smaller of available and total, so std::clamp always gets low ≤ high.
    // For example, free 120 with available 80 and total 100 gives 100.
    return std::clamp(*mount.freeBytes, std::min(mount.availableBytes, mount.totalBytes), mount.totalBytes);
}

/// How a device described by the system is shown; nullopt for a description without a name.
std::optional<DiskProvider::DeviceInfo> deviceInfo(const DiskDeviceDescription& description) {
    if (description.bsdName.empty()) return std::nullopt;
    DiskProvider::DeviceInfo info;
    info.bsdName = description.bsdName;
    info.name = description.mediaName.value_or(description.bsdName);
    // A media name such as "Foo Media" is shown as "Foo"; without a media name the kernel name is
    // used.
    if (std::string_view(info.name).ends_with(mediaSuffix))
        info.name.resize(info.name.size() - mediaSuffix.size());
    info.interconnect = description.interconnect;
    info.isInternal = description.location == DiskDescriptionText::internalLocation;
    // A device counts as virtual if either its interconnect or its file-backed location says so.
    info.isVirtual = description.interconnect == DiskDescriptionText::virtualInterconnect ||
                     description.location == DiskDescriptionText::fileLocation;
    return info;
}

/// The last component of a path; "/" for the root.
std::string lastPathComponent(std::string_view path) {
    // Trailing slashes are stripped, but one character is kept: "/Volumes/Data/" becomes
    // "/Volumes/Data", giving "Data", and "///" becomes "/", which is returned as the root.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/") return std::string(path);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

/// Rates over `elapsed` seconds from `before` to `now`; nullopt when a counter went backwards.
std::optional<sampling::DiskIORates> ratesBetween(const DiskCounters& before, const DiskCounters& now,
                                                  double elapsed) {
    // A non-finite elapsed time is refused here; callers floor it at 0.001 s, so it is never zero.
    // Counters 1000→3000 read bytes over 2 s give 1000 bytes per second.
    if (now.read < before.read || now.written < before.written || !std::isfinite(elapsed))
        return std::nullopt;
    return sampling::DiskIORates{static_cast<double>(now.read - before.read) / elapsed,
                                 static_cast<double>(now.written - before.written) / elapsed};
}

}  // namespace

DiskProvider::DiskProvider(std::unique_ptr<DiskSource> source, std::shared_ptr<ChangeFlag> devicesChanged)
    : source_(std::move(source)),
      devicesChanged_(devicesChanged ? std::move(devicesChanged) : std::make_shared<ChangeFlag>()) {}

void DiskProvider::setSpaceVolume(const std::optional<std::string>& mountPoint) {
    if (spaceVolume_ != mountPoint) spaceVolume_ = mountPoint;
}

bool DiskProvider::needsBaseline(const SampleContext& context) {
    return !baselineInstant_ || context.instant - *baselineInstant_ > context.maxBaselineAge;
}

void DiskProvider::refreshDevices() {
    if (!devicesChanged_->take()) return;
    // The old list is moved out so its counters can be carried over; clear then leaves the
    // moved-from vector in a known empty state.
    std::vector<TrackedDevice> old = std::move(devices_);
    devices_.clear();
    deviceListingFailed_ = !source_->listDevices(descriptions_);
    if (deviceListingFailed_) {
        // Nothing tells when the listing would work again; the next read tries once more.
        devicesChanged_->raise();
        return;
    }
    for (const DiskDeviceDescription& description : descriptions_) {
        std::optional<DeviceInfo> info = deviceInfo(description);
        // Descriptions with an empty kernel name are skipped.
        if (!info) continue;
        // Counters survive a rescan by name; of two old devices of one name the first one's win.
        const auto same = std::find_if(old.begin(), old.end(), [&](const TrackedDevice& device) {
            return device.info.bsdName == info->bsdName;
        });
        TrackedDevice& device = devices_.emplace_back();
        device.info = std::move(*info);
        if (same != old.end()) {
            device.previous = same->previous;
            device.readingIndex = same->readingIndex;
        }
    }
    // Internal devices come first, then devices are ordered by kernel name; a stable sort keeps
    // the listing order for names that compare equal.
    std::stable_sort(devices_.begin(), devices_.end(), [](const TrackedDevice& a, const TrackedDevice& b) {
        if (a.info.isInternal != b.info.isInternal) return a.info.isInternal;
        return standardLess(a.info.bsdName, b.info.bsdName);
    });
}

const DiskCounters* DiskProvider::countersOf(TrackedDevice& device) const noexcept {
    const std::string& name = device.info.bsdName;
    // The stored index is tried first, which is a constant-time hit while the source lists devices
    // in the same order. Otherwise a linear search by name runs and updates the hint.
    if (device.readingIndex < readings_.size() && readings_[device.readingIndex].bsdName == name)
        return &readings_[device.readingIndex].counters;
    for (std::size_t i = 0; i < readings_.size(); ++i) {
        if (readings_[i].bsdName == name) {
            device.readingIndex = i;
            return &readings_[i].counters;
        }
    }
    return nullptr;
}

void DiskProvider::takeBaseline(const SampleContext& context) {
    refreshDevices();
    // On failure the list is cleared, so every device then finds no counters and its previous
    // value is reset.
    if (!source_->readCounters(readings_)) readings_.clear();
    const bool detail = context.includeDetails();
    for (TrackedDevice& device : devices_) {
        if (device.info.isVirtual && !detail) {
            // Counters kept from an earlier read would be measured against this baseline's
            // instant at the next read; dropping them keeps that read from a false rate.
            device.previous.reset();
            continue;
        }
        const DiskCounters* counters = countersOf(device);
        device.previous = counters ? std::optional<DiskCounters>(*counters) : std::nullopt;
    }
    baselineInstant_ = context.instant;
}

std::optional<sampling::DisksSample> DiskProvider::sample(const SampleContext& context) {
    refreshDevices();
    double elapsed = 1;
    // Elapsed time is floored at 1 ms, so equal or backward instants never divide by zero or yield
    // negative rates.
    if (baselineInstant_) elapsed = std::max(seconds(context.instant - *baselineInstant_), 0.001);
    // The instant is stored before counters are read, so the next read measures from this one even
    // when this read fails for some devices.
    baselineInstant_ = context.instant;
    if (!source_->readCounters(readings_)) readings_.clear();

    const bool detail = context.includeDetails();
    sampling::DisksSample result;
    result.timestamp = context.date;
    // The total starts incomplete when the device listing failed; virtual devices never lower it.
    result.isTotalComplete = !deviceListingFailed_;
    result.devices.reserve(devices_.size());
    for (TrackedDevice& device : devices_) {
        const DeviceInfo& info = device.info;
        if (info.isVirtual && !detail) {
            device.previous.reset();
            continue;
        }
        const DiskCounters* counters = countersOf(device);
        if (!counters) {
            // Counters from before this read would be measured over this read's interval alone
            // at the next one; with none kept, that read has no rate instead of a false one.
            device.previous.reset();
            if (!info.isVirtual) result.isTotalComplete = false;
            continue;
        }
        std::optional<sampling::DiskIORates> rates;
        // A device with no previous counters gets no rate on this read, but its counters are kept
        // so the next read has one.
        if (device.previous) rates = ratesBetween(*device.previous, *counters, elapsed);
        device.previous = *counters;
        if (!rates) {
            if (!info.isVirtual) result.isTotalComplete = false;
        } else if (!info.isVirtual) {
            result.total.readBytesPerSecond += rates->readBytesPerSecond;
            result.total.writeBytesPerSecond += rates->writeBytesPerSecond;
        }
        // Devices without rates are still listed, with their cumulative counters.
        result.devices.push_back(sampling::DiskDeviceSample{info.bsdName, info.name, info.interconnect,
                                                            info.isInternal, info.isVirtual, rates,
                                                            counters->read, counters->written});
    }

    refreshVolumes(context);
    result.volumes = volumes_;
    return result;
}

void DiskProvider::refreshVolumes(const SampleContext& context) {
    const std::int64_t stamp = source_->mountStamp();
    const bool detail = context.includeDetails();

    PurgeableScope::Kind kind = PurgeableScope::Kind::none;
    std::string_view scopeVolume;
    if (detail) {
        kind = PurgeableScope::Kind::all;
    } else if (context.demand.contains(Demand::diskSpace)) {
        kind = PurgeableScope::Kind::volume;
        scopeVolume = spaceVolume_ ? std::string_view(*spaceVolume_) : std::string_view("/");
    }

    const Duration interval = detail ? detailVolumeRefreshInterval : volumeRefreshInterval;
    const bool sameVolume = purgeableScope_.kind == kind && purgeableScope_.mountPoint == scopeVolume;
    // A rebuild happens on the first call, on a mount-stamp change, when the interval has passed,
    // or when the scope widens to all or moves to another volume. Narrowing the scope to none
    // changes it without forcing a rebuild.
    const bool rebuild = !lastVolumeRefresh_ ||
                         (kind == PurgeableScope::Kind::all && purgeableScope_.kind != kind) ||
                         (kind == PurgeableScope::Kind::volume && !sameVolume) ||
                         context.instant - *lastVolumeRefresh_ > interval || mountStamp_ != stamp;
    // The scope is stored before rebuildVolumes runs, which reads it to decide which volumes to
    // query.
    if (purgeableScope_.kind != kind || purgeableScope_.mountPoint != scopeVolume) {
        purgeableScope_.kind = kind;
        purgeableScope_.mountPoint.assign(scopeVolume);
    }
    if (!rebuild) return;
    mountStamp_ = stamp;
    rebuildVolumes(context);
}

void DiskProvider::rebuildVolumes(const SampleContext& context) {
    lastVolumeRefresh_ = context.instant;
    source_->listMounts(mounts_);
    std::map<std::string, VolumeInfo> kept;
    volumes_.clear();
    for (const Mount& mount : mounts_) {
        // One volume per mount point, so the list's ids stay unique.
        if (std::any_of(volumes_.begin(), volumes_.end(),
                        [&](const sampling::VolumeSample& volume) { return volume.id == mount.mountPoint; }))
            continue;
        std::string key = mount.mountPoint;
        // The zero character separates the two parts, so mount point "/a" with device "bc" and
        // mount point "/ab" with device "c" get different keys.
        key.push_back('\0');
        key.append(mount.device);
        VolumeInfo info;
        // extract moves a known volume's facts out of the old map. Volumes not seen in this
        // rebuild stay behind and are dropped when the map is replaced below.
        if (auto old = volumeInfo_.extract(key)) {
            info = std::move(old.mapped());
        } else {
            VolumeDescription description = source_->describeVolume(mount);
            info.name = description.name && !description.name->empty() ? std::move(*description.name)
                                                                       : lastPathComponent(mount.mountPoint);
            info.isInternal = description.isInternal;
            info.isRemovable = description.isRemovable;
            info.isRotational = description.isRotational;
            info.hasPurgeable = source_->hasPurgeableSpace(mount);
        }

        const bool inScope = purgeableScope_.kind == PurgeableScope::Kind::all ||
                             (purgeableScope_.kind == PurgeableScope::Kind::volume &&
                              purgeableScope_.mountPoint == mount.mountPoint);
        if (info.hasPurgeable && inScope) considerPurgeableQuery(info, mount, context.instant);

        std::optional<std::uint64_t> purgeable;
        if (!info.hasPurgeable) {
            // A file system without purgeable space reports 0. A reading older than
            // purgeableMaximumAge, or none at all, leaves the value absent.
            purgeable = 0;
        } else if (info.purgeable && context.instant - info.purgeable->instant <= purgeableMaximumAge) {
            // Space freed since the reading was most likely purged space.
            const PurgeableReading& reading = *info.purgeable;
            const std::uint64_t growth =
                mount.availableBytes > reading.freeAtRead ? mount.availableBytes - reading.freeAtRead : 0;
            // Example: a 5 GB reading taken at 100 GB available, now 102 GB available, gives
            // growth 2 GB and 3 GB purgeable; growth of 5 GB or more gives 0.
            purgeable = growth >= reading.bytes ? 0 : reading.bytes - growth;
        }

        volumes_.push_back(sampling::VolumeSample{
            mount.mountPoint, info.name, mount.device, mount.fileSystem, mount.totalBytes,
            std::min(mount.availableBytes, mount.totalBytes), purgeable, mount.mountPoint == "/",
            info.isInternal, info.isRemovable, freeSpace(mount), info.isRotational});
        kept.emplace(std::move(key), std::move(info));
    }
    // The root volume comes first, then internal volumes, then the rest by name.
    std::stable_sort(volumes_.begin(), volumes_.end(),
                     [](const sampling::VolumeSample& a, const sampling::VolumeSample& b) {
                         if (a.isRoot != b.isRoot) return a.isRoot;
                         if (a.isInternal != b.isInternal) return a.isInternal;
                         return standardLess(a.name, b.name);
                     });
    volumeInfo_ = std::move(kept);
}

void DiskProvider::considerPurgeableQuery(VolumeInfo& info, const Mount& mount, ContinuousInstant now) {
    // Queries run only during rebuilds, at most once per purgeableQueryInterval for each volume.
    if (info.lastPurgeableQuery && now - *info.lastPurgeableQuery < purgeableQueryInterval) return;
    if (const std::optional<PurgeableReading>& reading = info.purgeable) {
        const std::uint64_t moved = mount.availableBytes > reading->freeAtRead
                                        ? mount.availableBytes - reading->freeAtRead
                                        : reading->freeAtRead - mount.availableBytes;
        // A reading is kept while free space has moved by at most the tolerance in either
        // direction and the reading is younger than purgeableRenewAge.
        if (moved <= purgeableFreeSpaceTolerance && now - reading->instant < purgeableRenewAge) return;
    }
    // The query time is recorded before asking, so a failed query is also rate-limited. A failed
    // query keeps the previous reading.
    info.lastPurgeableQuery = now;
    if (const std::optional<std::uint64_t> bytes = source_->queryPurgeable(mount))
        info.purgeable = PurgeableReading{*bytes, now, mount.availableBytes};
}

}  // namespace varnel
