#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Readers/CPUTicks.h"
#include "Foundation/Clock.h"
#include "Platform/Linux/EnergyCountersSnapshot.h"
#include "Platform/Linux/KeptOpenFile.h"
#include "Sensors/Access/IOReportKind.h"
#include "Sensors/Access/IOReportSource.h"
#include "Sensors/Access/SourceStatus.h"

namespace varnel {

/// The IOReport channels of one kind, made from a Linux system under a root folder. Every counter
/// is read at each sample through kept-open files; intervals are the time between the two samples
/// on the continuous clock (CLOCK_BOOTTIME), ages are 0 (the counters are read when asked).
///
/// CPU:
/// - "CPU Energy": the sum of the RAPL zones named package-N (µJ, each corrected for its wrap at
///   max_energy_range_uj); "DRAM0" from a zone named dram.
/// - one state channel per CPU cluster ("PCPU", "ECPU" …, the letter of LinuxCPUClusters): "IDLE"
///   with the idle and iowait ticks of the cluster's CPUs in /proc/stat, then one state per
///   frequency of the cluster's table (readCPUFrequencyKilohertz, ascending; "RUN" when there is
///   none) sharing the busy ticks by the deltas of each CPU's cpufreq/stats/time_in_state, or,
///   without them, all given to the state nearest the CPU's scaling_cur_freq.
/// GPU:
/// - "GPU Energy": the RAPL zone named uncore, else amdgpu's energy1_input (µJ);
/// - "GPUPH": "IDLE" then one state per frequency of readLinuxGPUStates, in milliseconds: for
///   i915, the rc6 residency is idle and the rest of the interval runs at gt_act_freq_mhz; for
///   amdgpu, gpu_busy_percent of the interval runs at the level pp_dpm_sclk marks.
/// The required channels ("CPU Energy"; "GPU Energy" and "GPUPH") must be readable: without them
/// there is no source (`missing`), and so no frequencies either.
///
/// A RAPL counter (energy_uj) that sysfs refuses to read (EACCES: only root may, as on current
/// kernels) is taken from the energy helper's snapshot (EnergyCountersSnapshot, under the root at
/// run/varnel/energy-counters) while that snapshot is fresh, its instant serving for the rate.
/// Such a counter still makes the source; without a fresh snapshot its channel is missing from
/// the delta (listed in `IOReportDelta::missing`) and the delta is still a delta, and the
/// channel returns once two fresh snapshots were read. Sampling thread only.
class LinuxIOReportSource final : public IOReportSource {
public:
    using Clock = std::function<ContinuousInstant()>;

    static std::expected<std::unique_ptr<LinuxIOReportSource>, UnavailableReason> make(
        const std::string& root, IOReportKind kind, Clock clock = &ContinuousClock::now);

    bool takeReference() override;
    std::optional<IOReportDelta> readDelta() override;

    /// Channel → the files it is made from, for people.
    struct ChannelSource {
        std::string channel;
        std::vector<std::string> files;
    };
    std::vector<ChannelSource> channelSources() const;

private:
    struct EnergyCounter {
        std::string channel;
        KeptOpenFile counter;
        /// The wrap point of the counter in µJ (0 when unknown: a counter that went down fails).
        std::uint64_t range = 0;
        /// The zone's folder name, set when sysfs refuses the counter and the snapshot gives it.
        std::optional<std::string> snapshotZone;
    };
    struct CPUFiles {
        std::int64_t cpu = 0;
        KeptOpenFile timeInState;
        KeptOpenFile currentFrequency;
    };
    struct Cluster {
        std::string channel;
        std::vector<std::uint32_t> kilohertz;
        std::vector<CPUFiles> cpus;
    };
    struct GPUStates {
        bool amdgpu = false;
        std::vector<std::uint32_t> megahertz;
        /// i915: gt_act_freq_mhz, power/rc6_residency_ms; amdgpu: pp_dpm_sclk, gpu_busy_percent.
        KeptOpenFile frequency;
        KeptOpenFile activity;
    };
    struct Snapshot {
        ContinuousInstant instant;
        /// Per counter: its value (none when the snapshot it comes from is not fresh) and when it
        /// was read.
        std::vector<std::optional<std::uint64_t>> counters;
        std::vector<ContinuousInstant> counterInstants;
        std::vector<CoreTicks> ticks;
        /// Per cluster, per CPU: time in each table state (empty when not read).
        std::vector<std::vector<std::vector<std::uint64_t>>> timeInState;
        std::uint64_t rc6Milliseconds = 0;
    };

    LinuxIOReportSource(std::string root, Clock clock);
    std::optional<Snapshot> snapshot();

    std::string root_;
    Clock clock_;
    std::vector<EnergyCounter> counters_;
    std::vector<Cluster> clusters_;
    std::optional<GPUStates> gpu_;
    std::optional<KeptOpenFile> stat_;
    EnergySnapshotReader energySnapshot_;
    std::optional<Snapshot> reference_;
};

}  // namespace varnel
