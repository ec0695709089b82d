/*
 * Builds the "/cpus" and "/arm-io" nodes from the clusters and frequency lists of
 * LinuxCPUClusters, encoding each number as a little-endian 32-bit word.
 */
#include "Platform/Linux/LinuxDeviceTreeSource.h"

#include <algorithm>

#include "Platform/Linux/LinuxCPUClusters.h"

namespace varnel {

namespace {

// Writes the low byte first on any host: 800000 (0x000C3500) becomes 00 35 0C 00.
void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

}  // namespace

std::optional<std::vector<DeviceTreeNode>> LinuxDeviceTreeSource::children(std::string_view path) {
    if (path != "/cpus" && path != "/arm-io") return std::nullopt;
    const std::vector<LinuxCPUCluster> clusters = readLinuxCPUClusters(root_);
    if (clusters.empty()) return std::nullopt;

    if (path == "/cpus") {
        // Pairing each CPU with its cluster and sorting the pairs orders the nodes by CPU number.
        // CPUs in no cluster get no node.
        std::vector<std::pair<std::int64_t, const LinuxCPUCluster*>> cpus;
        for (const LinuxCPUCluster& cluster : clusters) {
            for (std::int64_t id : cluster.cpus)
                cpus.emplace_back(id, &cluster);
        }
        std::sort(cpus.begin(), cpus.end());
        std::vector<DeviceTreeNode> nodes;
        for (const auto& [id, cluster] : cpus) {
            std::vector<std::uint8_t> type(cluster->clusterType.begin(), cluster->clusterType.end());
            // The zero ends the letter as a C string: "P" becomes the bytes 'P', 0.
            type.push_back(0);
            nodes.push_back({"cpu" + std::to_string(id), {{{"cluster-type", std::move(type)}}}});
        }
        return nodes;
    }

    DeviceTreeNode powerManager{"pmgr", std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{}};
    // The property number is the cluster's position, so a cluster with no CPUs or no frequencies
    // leaves a gap, such as voltage-states0 followed by voltage-states2.
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        if (clusters[i].cpus.empty()) continue;
        const std::vector<std::uint32_t> kilohertz =
            readCPUFrequencyKilohertz(root_, clusters[i].cpus.front());
        if (kilohertz.empty()) continue;
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t frequency : kilohertz) {
            appendLittleEndian(bytes, frequency);
            appendLittleEndian(bytes, 0);
        }
        powerManager.properties->emplace_back("voltage-states" + std::to_string(i), std::move(bytes));
    }
    std::vector<DeviceTreeNode> nodes;
    if (const std::optional<LinuxGPUStates> gpu = readLinuxGPUStates(root_)) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t megahertz : gpu->megahertz) {
            // Megahertz become kilohertz to match the CPU entries: 1800 MHz is written as 1800000.
            appendLittleEndian(bytes, megahertz * 1000);
            appendLittleEndian(bytes, 0);
        }
        powerManager.properties->emplace_back("voltage-states-gpu", std::move(bytes));
        if (gpu->driver == LinuxGPUStates::Driver::amdgpu && gpu->megahertz.size() <= 64) {
            std::vector<std::uint8_t> count;
            appendLittleEndian(count, static_cast<std::uint32_t>(gpu->megahertz.size()));
            nodes.push_back({"sgx", std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{
                                        {"gpu-num-perf-states", std::move(count)}}});
        }
    }
    // pmgr goes first, ahead of any sgx node, and is returned even when it has no properties.
    nodes.insert(nodes.begin(), std::move(powerManager));
    return nodes;
}

}  // namespace varnel
