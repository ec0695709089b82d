/*
 * Implements CPUSource over a root folder. proc/stat and proc/loadavg stay open and are reread at
 * each call, while the sysfs CPU lists are opened afresh. bootTime shares the stat file with
 * readTicks.
 */
#include "Platform/Linux/LinuxCPUSource.h"

#include <time.h>

#include <array>

#include "Platform/Linux/ProcParsers.h"
#include "Platform/Linux/ProcText.h"

namespace varnel {

namespace {

/// Big enough for the CPU list of any machine this runs on ("0-8191" and the like).
using ListBuffer = std::array<char, 4096>;

std::int64_t nanoseconds(clockid_t clock) noexcept {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

LinuxCPUSource::LinuxCPUSource(std::string root)
    : root_(std::move(root)),
      stat_(pathUnderRoot(root_, "proc/stat"), 8192),
      loadAverage_(pathUnderRoot(root_, "proc/loadavg"), 1024) {}

std::optional<CPUTicks> LinuxCPUSource::readTicks(std::vector<CoreTicks>* cores) {
    const std::optional<std::string_view> text = stat_.read();
    if (!text) {
        // An unreadable stat file empties the per-core list, so the caller keeps no stale entries
        // from an earlier read.
        if (cores != nullptr) cores->clear();
        return std::nullopt;
    }
    return parseProcStat(*text, cores);
}

std::optional<sampling::LoadAverage> LinuxCPUSource::readLoadAverage() {
    const std::optional<std::string_view> text = loadAverage_.read();
    if (!text) return std::nullopt;
    return parseLoadAverage(*text);
}

Date LinuxCPUSource::bootTime() {
    if (const std::optional<std::string_view> text = stat_.read()) {
        if (const std::optional<std::int64_t> seconds = parseBootTime(*text))
            return Date(std::chrono::seconds(*seconds));
    }
    // The wall clock now minus the time since boot, suspended time included.
    const std::int64_t sinceEpoch = nanoseconds(CLOCK_REALTIME) - nanoseconds(CLOCK_BOOTTIME);
    return Date(std::chrono::nanoseconds(sinceEpoch));
}

bool LinuxCPUSource::readOnlineCPUs(std::vector<std::int64_t>& ids) {
    ListBuffer buffer;
    const std::optional<std::string_view> text =
        readSmallFile(pathUnderRoot(root_, "sys/devices/system/cpu/online"), buffer);
    if (!text) {
        ids.clear();
        return false;
    }
    return parseCPUList(*text, ids);
}

void LinuxCPUSource::readCPUKinds(std::span<const std::int64_t> ids, CPUKindRecords& records) {
    // Cleared first so that records from an earlier call never mix with this call's records.
    records.clear();
    ListBuffer buffer;
    std::vector<std::int64_t> list;
    // cpu_core is read first, so the performance cores' list comes first in hybridKinds. `list` is
    // reused, and a copy of it is pushed each time.
    for (const char* kind : {"sys/devices/cpu_core/cpus", "sys/devices/cpu_atom/cpus"}) {
        const std::optional<std::string_view> text = readSmallFile(pathUnderRoot(root_, kind), buffer);
        if (text && parseCPUList(*text, list) && !list.empty()) records.hybridKinds.push_back(list);
    }
    // Capacities are read only on machines without any hybrid list.
    if (!records.hybridKinds.empty()) return;

    for (std::int64_t id : ids) {
        const std::string path =
            pathUnderRoot(root_, "sys/devices/system/cpu/cpu" + std::to_string(id) + "/cpu_capacity");
        const std::optional<std::string_view> text = readSmallFile(path, buffer);
        // A CPU whose capacity is missing or not a number gets no record, so isListed leaves it
        // out of every cluster.
        if (!text) continue;
        if (const std::optional<std::uint64_t> capacity = proctext::parseUnsignedText(*text))
            records.capacities.push_back({id, *capacity});
    }
}

}  // namespace varnel
