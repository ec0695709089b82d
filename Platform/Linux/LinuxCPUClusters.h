#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
/// the first column of cpufreq/stats/time_in_state, else (intel_pstate and amd-pstate list none)
/// cpuinfo_min_freq to cpuinfo_max_freq in steps of 100 MHz, the maximum always last. Empty when
/// none of these is there.
std::vector<std::uint32_t> readCPUFrequencyKilohertz(const std::string& root, std::int64_t cpu);

/// The performance states of the machine's GPU as the sensors count them.
struct LinuxGPUStates {
    enum class Driver : std::uint8_t { i915, amdgpu };
    Driver driver = Driver::i915;
    /// The DRM card folder (<root>/sys/class/drm/cardN).
    std::string card;
    /// The frequencies of the states in megahertz, ascending: amdgpu's pp_dpm_sclk levels; for
    /// i915, gt_RPn_freq_mhz to gt_RP0_freq_mhz in steps of 50 MHz, the maximum always last.
    std::vector<std::uint32_t> megahertz;

    friend bool operator==(const LinuxGPUStates&, const LinuxGPUStates&) = default;
};

/// The first DRM card under `root` whose driver gives its states (in card order); nullopt when
/// none does.
std::optional<LinuxGPUStates> readLinuxGPUStates(const std::string& root);

/// The levels of amdgpu's pp_dpm_sclk text ("0: 500Mhz\n1: 1800Mhz *\n"): the megahertz of each
/// line, and the position of the line marked current (nullopt when none is). Empty levels when a
/// line is malformed or the levels do not ascend.
std::pair<std::vector<std::uint32_t>, std::optional<std::size_t>> parseDPMLevels(std::string_view text);

/// The first "model name" of /proc/cpuinfo text, blanks around it dropped; nullopt when there is
/// none or it is empty.
std::optional<std::string> parseCPUInfoModelName(std::string_view cpuinfo);

}  // namespace varnel
