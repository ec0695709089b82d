#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Core/Readers/CPUTicks.h"
#include "Core/Readers/MemorySource.h"
#include "Core/Samples/CPUSample.h"

/// Parsers of the kernel's text files. Free functions over text: no I/O, no clock, no allocation
/// beyond the storage of the lists they fill, no exceptions.
namespace varnel {

/// Folds one line of /proc/stat tick counters (user nice system idle iowait irq softirq steal
/// guest guest_nice, in USER_HZ ticks; at least the first four present) into CPUTicks: user = user
/// (guest time is already inside it), nice = nice, system = system + irq + softirq, idle = idle +
/// iowait + steal, each sum kept to its low 32 bits.
std::optional<CPUTicks> foldProcStatTicks(std::string_view fields) noexcept;

/// The whole-machine ticks of /proc/stat (its first line, "cpu ..."); nullopt when that line is
/// missing or malformed. When `cores` is given, it is cleared and receives one entry per "cpuN"
/// line, N being the CPU number; it is left empty when there is none, when one is malformed, or
/// when the numbers do not ascend (the kernel lists online CPUs in ascending order).
std::optional<CPUTicks> parseProcStat(std::string_view text, std::vector<CoreTicks>* cores);

/// The "btime" line of /proc/stat: the boot date in whole seconds since the Unix epoch.
std::optional<std::int64_t> parseBootTime(std::string_view text) noexcept;

/// The three load averages at the start of /proc/loadavg.
std::optional<sampling::LoadAverage> parseLoadAverage(std::string_view text) noexcept;

/// Fills the /proc/meminfo figures of `counters` (values given in kB become bytes); lines that
/// are missing or malformed leave their figure absent.
void parseMeminfo(std::string_view text, MemoryCounters& counters) noexcept;

/// Fills pgpgin, pgpgout, pswpin and pswpout of `counters` from /proc/vmstat.
void parseVmstat(std::string_view text, MemoryCounters& counters) noexcept;

/// Fills the 10-second averages of the "some" and "full" lines of /proc/pressure/memory.
void parseMemoryPressure(std::string_view text, MemoryCounters& counters) noexcept;

/// The memory a compressed RAM disk occupies, in bytes: the third field (mem_used_total) of its
/// mm_stat file; nullopt when there is no such field (a device not set up has an empty mm_stat).
std::optional<std::uint64_t> parseZramMemoryUsed(std::string_view text) noexcept;

/// A kernel CPU list such as "0-3,8,10-11" (sysfs "online", "cpus"), ascending and without
/// duplicates, into `ids` (cleared first); false, with `ids` empty, when it is malformed or names
/// more than 65,536 CPUs.
bool parseCPUList(std::string_view text, std::vector<std::int64_t>& ids);

}  // namespace varnel
