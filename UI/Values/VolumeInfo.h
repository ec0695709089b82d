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

    /// 1 − available / total when the total is above 0, else 0; not clamped.
    double usedFraction() const noexcept;

    /// "Purgeable by macOS: " and the purgeable space as a decimal size (catalog key
    /// "Purgeable by macOS: %@"); none when the purgeable space is absent or 0.
    std::optional<std::string> purgeableText() const;

    friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
};

}  // namespace varnel
