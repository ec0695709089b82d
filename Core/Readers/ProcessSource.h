#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace varnel {

/// One process over its whole life: its id and its start time, which tells apart two processes
/// that had the same id at different times. The start time is in the source's own unit (clock
/// ticks since boot on Linux); only equality and order matter.
struct ProcessKey {
    std::int32_t pid = 0;
    std::uint64_t start = 0;

    friend auto operator<=>(const ProcessKey&, const ProcessKey&) = default;
};

/// One process's cumulative counters as read now.
struct ProcessReading {
    std::uint64_t cpuTicks = 0;     ///< user plus system time, in the source's ticks
    std::uint64_t memory = 0;       ///< physical footprint in bytes
    std::uint64_t diskRead = 0;     ///< bytes read from storage
    std::uint64_t diskWritten = 0;  ///< bytes written to storage
    std::uint64_t energy = 0;       ///< nanojoules; 0 where the system keeps no such counter
    /// Whether diskRead and diskWritten were read. False when the process's storage counters are
    /// closed to this reader (another user's process) or were not asked for; both are then 0 and
    /// mean nothing.
    bool diskKnown = true;

    friend bool operator==(const ProcessReading&, const ProcessReading&) = default;
};

/// What reading one process gave.
enum class ProcessReadResult {
    read,    ///< the record was filled (its storage counters perhaps unknown: see diskKnown)
    denied,  ///< the process is there but none of its counters may be read
    gone,    ///< the process ended after it was listed
};

/// Where the process reader gets the processes and their counters. Never fails loudly: what it
/// cannot read it reports as such. Used on the sampling thread only.
class ProcessSource {
public:
    virtual ~ProcessSource() = default;

    /// Fills `pids` (cleared first, storage kept) with the ids of every process now; false, with
    /// `pids` empty, when the processes cannot be listed.
    virtual bool listProcesses(std::vector<std::int32_t>& pids) = 0;

    /// Whether readProcess reads the storage counters (the default). When not, every reading has
    /// `diskKnown` false and the source spends nothing on them.
    virtual void setReadsStorage(bool reads) { static_cast<void>(reads); }

    /// Reads the process `pid`: on `read`, `key` and `reading` are filled.
    virtual ProcessReadResult readProcess(std::int32_t pid, ProcessKey& key, ProcessReading& reading) = 0;

    /// Seconds per tick of ProcessReading::cpuTicks.
    virtual double secondsPerTick() = 0;

    /// The process's short name as raw bytes, valid until the next call on this source; nullopt
    /// when it cannot be read.
    virtual std::optional<std::string_view> readShortName(std::int32_t pid) = 0;

    /// Short names this long or longer may have been cut by the system.
    virtual std::size_t shortNameCutLength() = 0;

    /// The path of the process's executable file, valid until the next call on this source;
    /// nullopt when it cannot be read.
    virtual std::optional<std::string_view> readExecutablePath(std::int32_t pid) = 0;
};

}  // namespace varnel
