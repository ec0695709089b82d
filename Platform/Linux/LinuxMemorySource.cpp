/*
 * Gathers a Linux system's memory counters from files under a root folder. The constructor opens
 * each file once and lists the zram devices a single time. Each read() clears the counters and
 * then fills them from meminfo, vmstat (through readVmstat), memory pressure, the summed mm_stat
 * of each set-up zram device, and the zswap switch. readVmstat remembers how many bytes of vmstat
 * held its four counters, so later reads take only that prefix and fall back to a whole read when
 * it misses one.
 */
#include "Platform/Linux/LinuxMemorySource.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "Platform/Linux/ProcParsers.h"

namespace varnel {

LinuxMemorySource::LinuxMemorySource(std::string root)
    : meminfo_(pathUnderRoot(root, "proc/meminfo"), 8192),
      vmstat_(pathUnderRoot(root, "proc/vmstat"), 16384),
      pressure_(pathUnderRoot(root, "proc/pressure/memory"), 1024),
      zswapEnabled_(pathUnderRoot(root, "sys/module/zswap/parameters/enabled"), 64) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when the value is unknown, so 4096 is used instead.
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
    // readdir gives no set order; sorting keeps it stable. The two vectors below share an index
    // per device.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        compressedDisks_.emplace_back(blockFolder + "/" + name + "/mm_stat", 1024);
        compressedDiskSizes_.emplace_back(blockFolder + "/" + name + "/disksize", 64);
    }
}

void LinuxMemorySource::readVmstat(MemoryCounters& counters) {
    const auto complete = [&] {
        return counters.pagedInKiB && counters.pagedOutKiB && counters.swappedIn && counters.swappedOut;
    };
    if (vmstatPrefix_ > 0) {
        if (const std::optional<std::string_view> text = vmstat_.readPrefix(vmstatPrefix_)) {
            parseVmstat(*text, counters);
            // A prefix may cut a line or lack a counter. Then complete() fails and the whole file
            // is read instead.
            if (complete()) return;
        }
    }
    vmstatPrefix_ = 0;
    const std::optional<std::string_view> text = vmstat_.read();
    if (!text) return;
    parseVmstat(*text, counters);
    if (!complete()) return;
    // The end of the last of the four lines, and room for each number to gain a few digits.
    std::size_t end = 0;
    for (const std::string_view key : {"\npgpgin ", "\npgpgout ", "\npswpin ", "\npswpout "}) {
        const std::size_t at = text->find(key);
        if (at == std::string_view::npos) return;
        end = std::max(end, text->find('\n', at + 1));
    }
    // If the last of the four lines ends at byte 300, the prefix is 300 + 1 + 64 = 365. If that
    // line has no newline, end is npos and the prefix stays 0.
    if (end != std::string_view::npos) vmstatPrefix_ = end + 1 + 64;
}

void LinuxMemorySource::read(MemoryCounters& counters) {
    // Cleared first, so a figure missing from this read stays empty rather than keeping the last
    // read's value.
    counters = MemoryCounters{};
    counters.pageSize = pageSize_;
    if (const std::optional<std::string_view> text = meminfo_.read()) parseMeminfo(*text, counters);
    readVmstat(counters);
    // Reading fails (EOPNOTSUPP) when the kernel runs with pressure stall information turned off.
    if (const std::optional<std::string_view> text = pressure_.read()) parseMemoryPressure(*text, counters);
    for (std::size_t i = 0; i < compressedDisks_.size(); ++i) {
        // A device that is not set up (disksize 0) compresses nothing: it is no compressor.
        const std::optional<std::string_view> size = compressedDiskSizes_[i].read();
        // If disksize cannot be read, mm_stat is still read.
        if (size && size->starts_with('0')) continue;
        const std::optional<std::string_view> text = compressedDisks_[i].read();
        if (!text) continue;
        if (const std::optional<std::uint64_t> used = parseZramMemoryUsed(*text))
            counters.compressedDisks = counters.compressedDisks.value_or(0) + *used;
    }
    if (const std::optional<std::string_view> text = zswapEnabled_.read()) {
        if (text->starts_with('Y') || text->starts_with('1')) counters.zswapEnabled = true;
        // Any other first character leaves zswapEnabled unset.
        if (text->starts_with('N') || text->starts_with('0')) counters.zswapEnabled = false;
    }
}

}  // namespace varnel
