#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// One CPU cluster of a Linux machine as the sensors name it: a performance level of the CPU
/// topology (Core/Readers/CPUTopology: hybrid core lists, else distinct cpu_capacity values, else
/// one level of every online CPU), fastest first.
struct LinuxCPUCluster {
    /// One letter: "P" for the fastest level, "E" for the slowest of two or more, and "M", "N" …
    /// for levels between them.
    std::string clusterType;
    /// The number of CPUs the system lists for the level.
    std::int64_t logicalCPUs = 0;
    /// The online CPUs listed for the level, ascending (a CPU whose kind cannot be read is in none).
    std::vector<std::int64_t> cpus;

    friend bool operator==(const LinuxCPUCluster&, const LinuxCPUCluster&) = default;
};

/// The clusters of the machine under `root` ("/" for the real system); empty when the online CPU
/// list cannot be read.
std::vector<LinuxCPUCluster> readLinuxCPUClusters(const std::string& root);

/// The frequencies a CPU's cpufreq policy can run at, in kilohertz, ascending, without zeros or
/// duplicates: from <root>/sys/devices/system/cpu/cpuN/cpufreq/scaling_available_frequencies, else
/// the first column of cpufreq/stats/time_in_state. Empty when neither is there (intel_pstate and
/// amd-pstate list none).
std::vector<std::uint32_t> readCPUFrequencyKilohertz(const std::string& root, std::int64_t cpu);

/// The first "model name" of /proc/cpuinfo text, blanks around it dropped; nullopt when there is
/// none or it is empty.
std::optional<std::string> parseCPUInfoModelName(std::string_view cpuinfo);

}  // namespace varnel
