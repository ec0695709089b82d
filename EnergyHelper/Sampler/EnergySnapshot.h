#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "EnergyHelper/Sampler/PowercapZones.h"

namespace varnel {

/// The counters the sampler publishes, as every local user may read them:
///
///     varnel-energy 1 <boot-time ns> <sample number>
///     <zone folder> <name> <energy_uj> <max_energy_range_uj>      (one line per zone)
///
/// The boot time is CLOCK_BOOTTIME when the zones were read; samples count from 1 in each run.
struct EnergySnapshot {
    std::int64_t bootTime = 0;
    std::uint64_t sample = 0;
    std::vector<std::pair<PowercapZone, ZoneReading>> zones;

    std::string text() const;
};

/// Replaces the file at `path` with `text` at once: a temporary file in the same folder, made
/// 0644 whatever the umask, then renamed over it, so a reader sees the old snapshot or the new
/// one, never a part. The error says what failed; the temporary file is removed then.
std::expected<void, std::string> writeFileAtomically(const std::string& path, const std::string& text);

}  // namespace varnel
