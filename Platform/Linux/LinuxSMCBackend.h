#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Foundation/Clock.h"
#include "Platform/Linux/EnergyCountersSnapshot.h"
#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/LinuxSensorMap.h"
#include "Sensors/Access/SMCBackend.h"

namespace varnel {

/// The SMC back end of a Linux system: the keys of `mapLinuxSensors`, answered from the files they
/// map, which stay open and are read with pread at every value read. Values are "flt " (binary32,
/// little-endian) or "ui8 "; "#KEY" is "ui32", big-endian. A file that cannot be read, or a text
/// that is not a number, makes the read fail. Keys are listed in ascending order. Sampling thread
/// only.
class LinuxSMCBackend final : public SMCBackend {
public:
    /// The instant of a reading on the continuous clock (rates of energy counters).
    using Clock = std::function<ContinuousInstant()>;

    /// The back end over `entries`; nullptr when there are none.
    static std::unique_ptr<LinuxSMCBackend> make(std::vector<LinuxSensorEntry> entries,
                                                 Clock clock = &ContinuousClock::now);

    SMCKeyLookup lookUp(SMCKey key) override;
    std::optional<SMCBytes> read(SMCKey key, SMCKeyInfo info) override;
    std::optional<SMCKey> key(std::uint32_t index) override;
    /// The entry's label: the hwmon device's name and the channel's label (or tempN).
    std::optional<std::string> hardwareName(SMCKey key) override;

    const std::vector<LinuxSensorEntry>& entries() const noexcept { return entries_; }

    /// The value of entry `index` as a number, read now; nullopt when it cannot be read.
    std::optional<double> value(std::size_t index);

private:
    LinuxSMCBackend(std::vector<LinuxSensorEntry> entries, Clock clock);
    std::optional<std::int64_t> integer(std::size_t entry, std::size_t file);
    std::optional<double> snapshotEnergyRate(std::size_t index);

    struct EnergyMark {
        std::uint64_t microjoules = 0;
        ContinuousInstant instant;
    };

    std::vector<LinuxSensorEntry> entries_;
    std::unordered_map<SMCKey, std::size_t> positions_;
    /// One kept-open file per entry file (empty paths stay closed).
    std::vector<std::vector<KeptOpenFile>> files_;
    std::vector<std::optional<EnergyMark>> energyMarks_;
    /// Per entry read from the energy helper's snapshot: its reader, and the rate of the last
    /// snapshot (given again while the same snapshot is read).
    std::vector<std::unique_ptr<EnergySnapshotReader>> snapshots_;
    std::vector<std::optional<double>> snapshotRates_;
    Clock clock_;
};

}  // namespace varnel
