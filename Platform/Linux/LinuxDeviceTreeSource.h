#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Sensors/Access/DeviceTreeSource.h"

namespace varnel {

/// The two device-tree nodes the hardware description reads, built from a Linux system under a
/// root folder ("/" for the real system):
/// - "/cpus": one child "cpu<N>" per online CPU, with "cluster-type" the letter of its cluster
///   (LinuxCPUClusters) and a terminating zero; a CPU whose kind cannot be read has no property;
/// - "/arm-io": one child "pmgr" with a property "voltage-states<i>" per cluster i (0 the fastest)
///   whose first CPU's cpufreq policy lists its frequencies: 8-byte entries, ascending, the
///   frequency in kilohertz as a little-endian word and a zero word where the voltage would be.
///   After them, "voltage-states-gpu": the GPU's states (readLinuxGPUStates) in the same form.
/// - and, for amdgpu, a child "sgx" whose "gpu-num-perf-states" is the number of pp_dpm_sclk
///   levels as a 4-byte little-endian word (i915 has no fixed count of states).
/// Any other path does not exist; "/cpus" and "/arm-io" do not exist when the online CPU list
/// cannot be read. Reads the files at every call; one thread at a time.
class LinuxDeviceTreeSource final : public DeviceTreeSource {
public:
    explicit LinuxDeviceTreeSource(std::string root = "/") : root_(std::move(root)) {}

    std::optional<std::vector<DeviceTreeNode>> children(std::string_view path) override;

private:
    std::string root_;
};

}  // namespace varnel
