#include "Platform/Linux/LinuxMemorySource.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "Platform/Linux/ProcParsers.h"

namespace varnel {

LinuxMemorySource::LinuxMemorySource(std::string root)
    : meminfo_(pathUnderRoot(root, "proc/meminfo"), 8192),
      vmstat_(pathUnderRoot(root, "proc/vmstat"), 16384),
      pressure_(pathUnderRoot(root, "proc/pressure/memory"), 1024) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    pageSize_ = pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 4096;

    const std::string blockFolder = pathUnderRoot(root, "sys/block");
    std::vector<std::string> names;
    if (DIR* dir = opendir(blockFolder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.starts_with("zram")) names.emplace_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        compressedDisks_.emplace_back(blockFolder + "/" + name + "/mm_stat", 1024);
}

void LinuxMemorySource::read(MemoryCounters& counters) {
    counters = MemoryCounters{};
    counters.pageSize = pageSize_;
    if (const std::optional<std::string_view> text = meminfo_.read()) parseMeminfo(*text, counters);
    if (const std::optional<std::string_view> text = vmstat_.read()) parseVmstat(*text, counters);
    // Reading fails (EOPNOTSUPP) when the kernel runs with pressure stall information turned off.
    if (const std::optional<std::string_view> text = pressure_.read()) parseMemoryPressure(*text, counters);
    for (KeptOpenFile& disk : compressedDisks_) {
        const std::optional<std::string_view> text = disk.read();
        if (!text) continue;
        if (const std::optional<std::uint64_t> used = parseZramMemoryUsed(*text))
            counters.compressedDisks = counters.compressedDisks.value_or(0) + *used;
    }
}

}  // namespace varnel
