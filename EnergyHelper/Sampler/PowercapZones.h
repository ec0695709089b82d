#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// One RAPL zone of the powercap class: its folder (the entry's name under the class folder, such
/// as "intel-rapl:0") and the name the kernel gives it ("package-0", "dram"…).
struct PowercapZone {
    std::string folder;
    std::string name;

    friend bool operator==(const PowercapZone&, const PowercapZone&) = default;
};

/// What one zone reads: its energy counter and the value at which that counter wraps, in µJ.
struct ZoneReading {
    std::uint64_t energy = 0;
    std::uint64_t maxRange = 0;

    friend bool operator==(const ZoneReading&, const ZoneReading&) = default;
};

/// Whether a zone of this name is measured: "package-<N>", "dram", "uncore" or "psys" (the
/// cores' zone lies inside its package's and is left out).
bool isMeasuredZoneName(std::string_view name);

/// The measured zones under the powercap class folder `root` (/sys/class/powercap), by folder
/// name; empty when the folder cannot be read.
std::vector<PowercapZone> measuredZones(const std::string& root);

/// Whether a package zone exists under `root`: the machine has counters to keep fresh.
bool hasPackageZone(const std::string& root);

/// The zone's "energy_uj" and "max_energy_range_uj", read now; nullopt when either cannot be read
/// (the zone vanished, or only root may read it) or is not a decimal number.
std::optional<ZoneReading> readZone(const std::string& root, const PowercapZone& zone);

}  // namespace varnel
