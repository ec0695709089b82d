#include "Core/Readers/CPUTopology.h"

#include <algorithm>

namespace varnel {

namespace {

bool contains(std::span<const std::int64_t> sortedIDs, std::int64_t id) {
    return std::binary_search(sortedIDs.begin(), sortedIDs.end(), id);
}

}  // namespace

CPUTopology discoverTopology(std::span<const std::int64_t> ids, const CPUKindRecords& records) {
    CPUTopology topology;
    topology.cpuIDs.assign(ids.begin(), ids.end());
    const std::int64_t bound = ids.empty() ? 0 : ids.back() + 1;

    // Each level's CPUs, fastest level first.
    std::vector<std::vector<std::int64_t>> members;
    for (const std::vector<std::int64_t>& kind : records.hybridKinds) {
        std::vector<std::int64_t> present;
        for (std::int64_t id : kind) {
            if (contains(ids, id)) present.push_back(id);
        }
        if (!present.empty()) members.push_back(std::move(present));
    }
    if (members.empty()) {
        std::vector<std::uint64_t> distinct;
        for (const CPUKindRecords::Capacity& c : records.capacities) {
            if (contains(ids, c.id)) distinct.push_back(c.capacity);
        }
        std::sort(distinct.begin(), distinct.end(), std::greater<>());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        members.resize(distinct.size());
        for (const CPUKindRecords::Capacity& c : records.capacities) {
            if (!contains(ids, c.id)) continue;
            const auto level = std::find(distinct.begin(), distinct.end(), c.capacity) - distinct.begin();
            members[static_cast<std::size_t>(level)].push_back(c.id);
        }
    }

    if (members.empty()) {
        topology.levels.push_back(
            sampling::PerformanceLevel{.index = 0, .name = std::nullopt, .logicalCPUCount = std::ssize(ids)});
        topology.levelOfCPU.assign(static_cast<std::size_t>(bound), 1);
        for (std::int64_t id : ids)
            topology.levelOfCPU[static_cast<std::size_t>(id)] = 0;
        return topology;
    }

    const auto noLevel = static_cast<std::int64_t>(members.size());
    topology.levelOfCPU.assign(static_cast<std::size_t>(bound), noLevel);
    for (std::size_t level = 0; level < members.size(); ++level) {
        std::int64_t count = 0;
        for (std::int64_t id : members[level]) {
            std::int64_t& slot = topology.levelOfCPU[static_cast<std::size_t>(id)];
            // A CPU listed in two kinds stays in the first (faster) one and counts there only.
            if (slot != noLevel) continue;
            slot = static_cast<std::int64_t>(level);
            ++count;
        }
        topology.levels.push_back(sampling::PerformanceLevel{
            .index = static_cast<std::int64_t>(level), .name = std::nullopt, .logicalCPUCount = count});
    }
    // An online CPU the records leave out (its kind or capacity could not be read) is counted with
    // the slowest level rather than left out of every level's figures. It does not add to that
    // level's logicalCPUCount, which tells only what the system listed.
    for (std::int64_t id : ids) {
        std::int64_t& slot = topology.levelOfCPU[static_cast<std::size_t>(id)];
        if (slot == noLevel) slot = noLevel - 1;
    }
    return topology;
}

}  // namespace varnel
