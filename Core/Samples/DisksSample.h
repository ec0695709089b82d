#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Clock.h"
#include "Foundation/Hash.h"

namespace varnel::sampling {

/// Read and write throughput in bytes per second.
struct DiskIORates {
    double readBytesPerSecond = 0;
    double writeBytesPerSecond = 0;

    static const DiskIORates zero;

    friend bool operator==(const DiskIORates&, const DiskIORates&) = default;
};
inline constexpr DiskIORates DiskIORates::zero{0, 0};

/// One mounted volume. Byte counts are unsigned 64-bit.
struct VolumeSample {
    std::string id;          ///< the mount point path; unique within a sample
    std::string name;        ///< display name
    std::string bsdName;     ///< the device the volume is mounted from
    std::string fileSystem;  ///< file system type name
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;  ///< the reader never reports more than totalBytes
    /// Space the system can free on demand; 0 where the file system has none, absent while no
    /// recent measurement exists.
    std::optional<std::uint64_t> purgeableBytes;
    bool isRoot = false;
    bool isInternal = false;
    bool isRemovable = false;
    /// Space not in use, at least availableBytes and at most totalBytes: a Linux file system keeps
    /// blocks for root that no user can fill (f_bfree). Absent where the system does not tell it
    /// apart from availableBytes.
    std::optional<std::uint64_t> freeBytes{};
    /// The volume's disk spins (a hard disk); false for flash and where the system does not say.
    bool isRotational = false;

    /// totalBytes − freeBytes (availableBytes when freeBytes is absent), or 0 when that is larger.
    std::uint64_t usedBytes() const noexcept {
        const std::uint64_t free = freeBytes.value_or(availableBytes);
        return free > totalBytes ? 0 : totalBytes - free;
    }
    /// The share in use as df shows it: usedBytes ÷ (usedBytes + availableBytes), so that the
    /// blocks reserved for root count neither as used nor as available; 0 when both are 0.
    double usedFraction() const noexcept { return fraction(usedBytes(), availableBytes); }
    /// availableBytes + purgeableBytes (0 when absent), at most totalBytes; totalBytes when the
    /// sum does not fit in 64 bits.
    std::uint64_t availableIncludingPurgeable() const noexcept {
        std::uint64_t sum = 0;
        if (__builtin_add_overflow(availableBytes, purgeableBytes.value_or(0), &sum)) return totalBytes;
        return sum > totalBytes ? totalBytes : sum;
    }
    /// usedBytes less the purgeable space (never negative): the purgeable space is in use for the
    /// file system but counts as available.
    std::uint64_t usedExcludingPurgeable() const noexcept {
        const std::uint64_t used = usedBytes();
        return used - std::min(used, purgeableBytes.value_or(0));
    }
    /// usedExcludingPurgeable ÷ (usedExcludingPurgeable + availableIncludingPurgeable); 0 when both
    /// are 0.
    double usedFractionExcludingPurgeable() const noexcept {
        return fraction(usedExcludingPurgeable(), availableIncludingPurgeable());
    }

    friend bool operator==(const VolumeSample&, const VolumeSample&) = default;

private:
    static double fraction(std::uint64_t used, std::uint64_t available) noexcept {
        const double whole = static_cast<double>(used) + static_cast<double>(available);
        return whole > 0 ? static_cast<double>(used) / whole : 0;
    }
};

/// One whole storage device.
struct DiskDeviceSample {
    std::string id;                           ///< the device's kernel name; unique within a sample
    std::string name;                         ///< display name
    std::optional<std::string> interconnect;  ///< absent when the device reports none
    bool isInternal = false;
    bool isVirtual = false;
    /// Throughput since the previous reading; absent on the first reading and when a counter
    /// went backwards.
    std::optional<DiskIORates> rates;
    std::uint64_t totalRead = 0;  ///< cumulative bytes read
    std::uint64_t totalWritten = 0;

    friend bool operator==(const DiskDeviceSample&, const DiskDeviceSample&) = default;
};

/// One reading of the disks module.
struct DisksSample {
    Date timestamp{};
    std::vector<VolumeSample> volumes;  ///< mounted local volumes, the root volume first
    std::vector<DiskDeviceSample> devices;
    DiskIORates total;  ///< the sum of the rates of the devices that are not virtual
    /// True when every non-virtual device contributed a rate to total. An incomplete total is not
    /// appended to the disk history.
    bool isTotalComplete = true;

    /// The first volume whose isRoot is set, or nullptr.
    const VolumeSample* rootVolume() const noexcept {
        for (const VolumeSample& volume : volumes) {
            if (volume.isRoot) return &volume;
        }
        return nullptr;
    }

    friend bool operator==(const DisksSample&, const DisksSample&) = default;
};

}  // namespace varnel::sampling

template <>
struct std::hash<varnel::sampling::DiskIORates> {
    std::size_t operator()(const varnel::sampling::DiskIORates& r) const noexcept {
        return varnel::hashValues(r.readBytesPerSecond, r.writeBytesPerSecond);
    }
};
