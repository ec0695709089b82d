#pragma once

#include <cstdint>
#include <optional>

namespace varnel {

/// The kernel's memory figures as read, before the memory reader maps them. Every figure is
/// absent when its source or its line could not be read.
struct MemoryCounters {
    // From the memory summary (/proc/meminfo), in bytes.
    std::optional<std::uint64_t> total;              ///< MemTotal
    std::optional<std::uint64_t> free;               ///< MemFree
    std::optional<std::uint64_t> available;          ///< MemAvailable
    std::optional<std::uint64_t> activeAnon;         ///< Active(anon)
    std::optional<std::uint64_t> inactiveAnon;       ///< Inactive(anon)
    std::optional<std::uint64_t> activeFile;         ///< Active(file)
    std::optional<std::uint64_t> inactiveFile;       ///< Inactive(file)
    std::optional<std::uint64_t> unevictable;        ///< Unevictable
    std::optional<std::uint64_t> slabUnreclaimable;  ///< SUnreclaim
    std::optional<std::uint64_t> kernelStack;        ///< KernelStack
    std::optional<std::uint64_t> pageTables;         ///< PageTables
    std::optional<std::uint64_t> perCPU;             ///< Percpu
    std::optional<std::uint64_t> zswap;              ///< Zswap: the compressed pool's own size
    std::optional<std::uint64_t> swapTotal;          ///< SwapTotal
    std::optional<std::uint64_t> swapFree;           ///< SwapFree

    /// Bytes of memory that compressed RAM disks occupy (sum over the devices); absent without any.
    std::optional<std::uint64_t> compressedDisks;
    /// Whether the compressed swap cache is turned on (/sys/module/zswap/parameters/enabled);
    /// absent where the kernel has none.
    std::optional<bool> zswapEnabled;

    // From the virtual-memory event counters (/proc/vmstat), cumulative since boot.
    std::optional<std::uint64_t> pagedInKiB;   ///< pgpgin: KiB read from block devices, not pages
    std::optional<std::uint64_t> pagedOutKiB;  ///< pgpgout: KiB written, not pages
    std::optional<std::uint64_t> swappedIn;    ///< pswpin: pages
    std::optional<std::uint64_t> swappedOut;   ///< pswpout: pages

    // From memory pressure stall information (/proc/pressure/memory), percent of the last 10 s.
    std::optional<double> someStalled10s;  ///< some avg10: at least one task stalled on memory
    std::optional<double> fullStalled10s;  ///< full avg10: every non-idle task stalled at once

    /// Bytes per page of the machine.
    std::uint64_t pageSize = 4096;
};

/// Where the memory reader gets the kernel's figures. Used on the sampling thread only.
class MemorySource {
public:
    virtual ~MemorySource() = default;

    /// Reads every figure afresh into `counters` (absent what cannot be read); never allocates
    /// once the source is warm.
    virtual void read(MemoryCounters& counters) = 0;
};

}  // namespace varnel
