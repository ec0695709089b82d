#pragma once

#include <string>
#include <vector>

#include "Core/Readers/MemorySource.h"
#include "Platform/Linux/KeptOpenFile.h"

namespace varnel {

/// The memory figures of a Linux system under a root folder ("/" for the real system), from
/// <root>/proc/meminfo, <root>/proc/vmstat and <root>/proc/pressure/memory (all kept open), and
/// the mm_stat of each compressed RAM disk <root>/sys/block/zram* present at construction.
/// The page size is the running system's.
class LinuxMemorySource final : public MemorySource {
public:
    explicit LinuxMemorySource(std::string root = "/");

    void read(MemoryCounters& counters) override;

private:
    KeptOpenFile meminfo_;
    KeptOpenFile vmstat_;
    KeptOpenFile pressure_;
    std::vector<KeptOpenFile> compressedDisks_;
    std::uint64_t pageSize_;
};

}  // namespace varnel
