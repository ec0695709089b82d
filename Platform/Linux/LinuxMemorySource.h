#pragma once

#include <string>
#include <vector>

#include "Core/Readers/MemorySource.h"
#include "Platform/Linux/KeptOpenFile.h"

namespace varnel {

/// The memory figures of a Linux system under a root folder ("/" for the real system), from
/// <root>/proc/meminfo, <root>/proc/vmstat and <root>/proc/pressure/memory (all kept open), and
/// the mm_stat of each compressed RAM disk <root>/sys/block/zram* present at construction, and
/// whether zswap is on (<root>/sys/module/zswap/parameters/enabled: "Y" or "N").
/// The page size is the running system's. Of vmstat only the prefix that held the four counters
/// read (pgpgin, pgpgout, pswpin, pswpout, near its start) at the last whole read is read, with room
/// for their numbers to grow; when that prefix lacks one, the whole file is read again.
class LinuxMemorySource final : public MemorySource {
public:
    explicit LinuxMemorySource(std::string root = "/");

    void read(MemoryCounters& counters) override;

private:
    /// Fills the four vmstat counters, from the prefix when it holds them.
    void readVmstat(MemoryCounters& counters);

    KeptOpenFile meminfo_;
    KeptOpenFile vmstat_;
    /// Bytes of vmstat that hold the four counters; 0 until a whole read found them.
    std::size_t vmstatPrefix_ = 0;
    KeptOpenFile pressure_;
    std::vector<KeptOpenFile> compressedDisks_;
    /// Each device's disksize, in the same order: "0" while it is not set up.
    std::vector<KeptOpenFile> compressedDiskSizes_;
    KeptOpenFile zswapEnabled_;
    std::uint64_t pageSize_;
};

}  // namespace varnel
