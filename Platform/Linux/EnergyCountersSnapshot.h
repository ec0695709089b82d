#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Clock.h"

namespace varnel {

/// The RAPL counters the energy helper's sampler publishes for every local user, while the
/// figures are wanted, in a file it replaces every 2 s:
///
///     varnel-energy 1 <CLOCK_BOOTTIME ns when the zones were read> <sample number>
///     <zone folder> <zone name> <energy_uj> <max_energy_range_uj>      (one line per zone)
///
/// The sensors read it for the zones whose energy_uj only root may read.
struct EnergyCountersSnapshot {
    struct Zone {
        /// The zone's folder under the powercap class ("intel-rapl:0") and its name ("package-0").
        std::string folder;
        std::string name;
        std::uint64_t energy = 0;
        std::uint64_t maxRange = 0;

        friend bool operator==(const Zone&, const Zone&) = default;
    };

    /// When the zones were read, on the continuous clock.
    ContinuousInstant instant;
    std::uint64_t sample = 0;
    std::vector<Zone> zones;

    /// The zone in `folder`, or null.
    const Zone* zone(std::string_view folder) const noexcept;

    friend bool operator==(const EnergyCountersSnapshot&, const EnergyCountersSnapshot&) = default;
};

/// The largest snapshot read, and the most zones it may list.
inline constexpr std::size_t energySnapshotMaximumBytes = 8192;
inline constexpr std::size_t energySnapshotMaximumZones = 64;

/// The snapshot in `text`, or nullopt unless it is exactly in the form above: the header "varnel-
/// energy 1", a positive boot time and a sample number from 1, then zone lines of four fields
/// separated by single spaces, each line ending in a newline; folders and names of letters,
/// digits and ":._-" (at most 64 bytes), no folder twice; numbers of decimal digits only that fit
/// 64 bits; at most `energySnapshotMaximumBytes` and `energySnapshotMaximumZones`.
std::optional<EnergyCountersSnapshot> parseEnergyCountersSnapshot(std::string_view text);

/// Reads the snapshot at a path when asked: the file is opened, read and closed each time (the
/// sampler replaces it by renaming, so a descriptor kept open would read an old one). Sampling
/// thread only.
class EnergySnapshotReader {
public:
    /// A snapshot older than this is no longer fresh: the sampler writes every 2 s.
    static constexpr Duration maximumAge = std::chrono::seconds(5);
    /// Where the sampler writes, under the system's root folder.
    static constexpr std::string_view defaultPath = "run/varnel/energy-counters";

    explicit EnergySnapshotReader(std::string path);

    /// The snapshot when it can be read and was taken at most `maximumAge` before `now` (and not
    /// after it); null otherwise. Valid until the next call.
    const EnergyCountersSnapshot* fresh(ContinuousInstant now);

    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    std::array<char, energySnapshotMaximumBytes> buffer_{};
    std::optional<EnergyCountersSnapshot> last_;
};

}  // namespace varnel
