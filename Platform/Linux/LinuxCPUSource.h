#pragma once

#include <string>

#include "Core/Readers/CPUSource.h"
#include "Platform/Linux/KeptOpenFile.h"

namespace varnel {

/// The CPU figures of a Linux system under a root folder ("/" for the real system):
/// - ticks from <root>/proc/stat (kept open), folded as foldProcStatTicks says;
/// - load averages from <root>/proc/loadavg (kept open);
/// - the boot date from the "btime" line of /proc/stat, else now minus CLOCK_BOOTTIME;
/// - online CPUs from <root>/sys/devices/system/cpu/online;
/// - CPU kinds from the hybrid processor's core lists <root>/sys/devices/cpu_core/cpus (fastest)
///   and <root>/sys/devices/cpu_atom/cpus, and from each CPU's
///   <root>/sys/devices/system/cpu/cpuN/cpu_capacity.
class LinuxCPUSource final : public CPUSource {
public:
    explicit LinuxCPUSource(std::string root = "/");

    std::optional<CPUTicks> readTicks(std::vector<CoreTicks>* cores) override;
    std::optional<sampling::LoadAverage> readLoadAverage() override;
    Date bootTime() override;
    bool readOnlineCPUs(std::vector<std::int64_t>& ids) override;
    void readCPUKinds(std::span<const std::int64_t> ids, CPUKindRecords& records) override;

private:
    std::string root_;
    KeptOpenFile stat_;
    KeptOpenFile loadAverage_;
};

}  // namespace varnel
