#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Core/Samples/CPUSample.h"

namespace varnel {

/// What the system says about the kinds of its CPUs, as read, before any grouping.
struct CPUKindRecords {
    /// The CPU numbers of each core kind of a hybrid processor, the fastest kind first; empty on
    /// a processor with one kind or when the system does not tell.
    std::vector<std::vector<std::int64_t>> hybridKinds;

    struct Capacity {
        std::int64_t id = 0;
        std::uint64_t capacity = 0;  ///< the scheduler's relative capacity; bigger is faster
    };
    /// The capacity of each CPU whose capacity could be read.
    std::vector<Capacity> capacities;

    void clear() noexcept {
        hybridKinds.clear();
        capacities.clear();
    }
};

/// The processor's performance levels and the level of each logical CPU.
struct CPUTopology {
    /// Sorted by index ascending; index 0 is the fastest kind of core.
    std::vector<sampling::PerformanceLevel> levels;
    /// Indexed by CPU number (up to the highest number the topology was made for); the index of
    /// the CPU's level, or levels.size() for a number that is not among cpuIDs.
    std::vector<std::int64_t> levelOfCPU;
    /// The CPU numbers the topology was made for, ascending.
    std::vector<std::int64_t> cpuIDs;

    /// The level of CPU `id`, or levels.size() when it has none.
    std::int64_t levelOf(std::int64_t id) const noexcept {
        if (id < 0 || static_cast<std::uint64_t>(id) >= levelOfCPU.size())
            return static_cast<std::int64_t>(levels.size());
        return levelOfCPU[static_cast<std::size_t>(id)];
    }

    friend bool operator==(const CPUTopology&, const CPUTopology&) = default;
};

/// Groups the CPUs `ids` (ascending, without duplicates) into performance levels:
/// - by the hybrid core kinds when the records hold any, one level per kind that has a CPU among
///   `ids`, in the records' order;
/// - otherwise by distinct capacities, the biggest capacity as level 0;
/// - otherwise, or when neither gives a level, one level 0 that holds every CPU.
/// Levels have no name: the system names none. A CPU of `ids` that the records leave out is put in
/// the last (slowest) level without adding to its logicalCPUCount.
CPUTopology discoverTopology(std::span<const std::int64_t> ids, const CPUKindRecords& records);

}  // namespace varnel
