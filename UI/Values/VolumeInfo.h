#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

/// One mounted volume. Identified by `id` (the disks module's configured volume holds such an id).
struct VolumeInfo {
    std::string id{};
    std::string name{};
    /// Capacity in bytes.
    double totalBytes = 0;
    /// Free space in bytes.
    double availableBytes = 0;
    /// The volume is on an internal disk.
    bool isInternal = false;
    /// The volume is the boot volume.
    bool isBoot = false;
    /// The file system's name.
    std::string fileSystem{};
    /// Space the system can free on its own, in bytes.
    std::optional<std::uint64_t> purgeableBytes{};
    /// Space in use, in bytes: the total less the free space (root's reserve included) and the
    /// purgeable space. None where it is the total less the available space.
    std::optional<double> usedBytes{};
    /// The volume's disk spins (a hard disk).
    bool isRotational = false;

    /// The share in use as df shows it: used ÷ (used + available), where used is `usedBytes`, or
    /// total − available without it; 0 when the total or that sum is not above 0. Not clamped.
    double usedFraction() const noexcept;

    /// "Purgeable: " (catalog key "Purgeable by macOS: %@", Linux English) and the purgeable space
    /// as a decimal size; none when the purgeable space is absent or 0.
    std::optional<std::string> purgeableText() const;

    friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
};

}  // namespace varnel
