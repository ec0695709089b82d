/*
 * Checks how discoverTopology groups the online CPU IDs into performance levels, fastest first,
 * using the hybrid kind lists when there are any and per-CPU capacities otherwise. Each case
 * compares the levels, the per-ID level table and the kept ID list. The table is indexed by CPU
 * ID, and an ID that is not online maps to the level count, one past the last level; levelOf gives
 * the same value for IDs outside the table. Online CPUs with no capacity, or on no kind list, join
 * the slowest level without raising its logicalCPUCount.
 */
#include <gtest/gtest.h>

#include "Core/Readers/CPUTopology.h"

namespace varnel {
namespace cpu_topology_tests {

// Keeps the pairs in the given order, so a case can list capacities in any order.
std::vector<CPUKindRecords::Capacity> capacities(
    std::initializer_list<std::pair<std::int64_t, std::uint64_t>> list) {
    std::vector<CPUKindRecords::Capacity> result;
    for (const auto& [id, capacity] : list)
        result.push_back({id, capacity});
    return result;
}

// Levels found here carry no name, only an index and a CPU count.
sampling::PerformanceLevel level(std::int64_t index, std::int64_t count) {
    return {index, std::nullopt, count};
}

TEST(CPUTopologyTests, LevelsFromCapacitiesFastestFirst) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> ids;
        std::vector<CPUKindRecords::Capacity> capacities;
        std::vector<sampling::PerformanceLevel> levels;
        std::vector<std::int64_t> levelOfCPU;
    };
    // In "three kinds", capacity 1024 (CPUs 1 and 3) is level 0, 800 (CPU 2) is level 1 and 512
    // (CPUs 0 and 4) is level 2, which gives {2, 0, 1, 0, 2}. In the last case the table reaches
    // ID 5, and the offline IDs 3 and 4 read 1, the level count.
    const Case cases[] = {
        {"one capacity everywhere",
         {0, 1, 2, 3},
         capacities({{0, 1024}, {1, 1024}, {2, 1024}, {3, 1024}}),
         {level(0, 4)},
         {0, 0, 0, 0}},
        {"little cores numbered first",
         {0, 1, 2, 3, 4, 5},
         capacities({{0, 446}, {1, 446}, {2, 446}, {3, 446}, {4, 1024}, {5, 1024}}),
         {level(0, 2), level(1, 4)},
         {1, 1, 1, 1, 0, 0}},
        {"three kinds, mixed order",
         {0, 1, 2, 3, 4},
         capacities({{0, 512}, {1, 1024}, {2, 800}, {3, 1024}, {4, 512}}),
         {level(0, 2), level(1, 1), level(2, 2)},
         {2, 0, 1, 0, 2}},
        {"an offline CPU's capacity is left out",
         {0, 1, 3},
         capacities({{0, 1024}, {1, 1024}, {2, 300}, {3, 1024}}),
         {level(0, 3)},
         {0, 0, 1, 0}},
        // The system listed only CPUs 0 and 1: CPU 2 counts with the slowest level, unlisted.
        {"a CPU without a capacity starts in the slowest level",
         {0, 1, 2},
         capacities({{0, 1024}, {1, 600}}),
         {level(0, 1), level(1, 1)},
         {0, 1, 1}},
        {"nothing known: one level holding every CPU", {0, 1, 2, 5}, {}, {level(0, 4)}, {0, 0, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        CPUKindRecords records;
        records.capacities = c.capacities;
        // Only capacities are set here, so these cases never reach the hybrid path.
        const CPUTopology topology = discoverTopology(c.ids, records);
        EXPECT_EQ(topology.levels, c.levels) << c.name;
        EXPECT_EQ(topology.levelOfCPU, c.levelOfCPU) << c.name;
        EXPECT_EQ(topology.cpuIDs, c.ids) << c.name;
    }
}

TEST(CPUTopologyTests, HybridCoreKindsWinOverCapacities) {
    // Performance cores 0-3 (with capacities that differ by a few percent, as favoured cores do)
    // and efficiency cores 4-7; CPU 6 is offline.
    CPUKindRecords records;
    // The order of the lists sets the level order: the first list is level 0.
    records.hybridKinds = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    records.capacities =
        capacities({{0, 1024}, {1, 1000}, {2, 1024}, {3, 990}, {4, 600}, {5, 600}, {7, 600}});
    const std::vector<std::int64_t> ids{0, 1, 2, 3, 4, 5, 7};
    const CPUTopology topology = discoverTopology(ids, records);
    EXPECT_EQ(topology.levels, (std::vector<sampling::PerformanceLevel>{level(0, 4), level(1, 3)}));
    // CPU 6 is offline and maps to 2, the level count. The differing capacities of CPUs 0 to 3 do
    // not split their level.
    EXPECT_EQ(topology.levelOfCPU, (std::vector<std::int64_t>{0, 0, 0, 0, 1, 1, 2, 1}));
    // An ID past the end of the table, or a negative one, answers like an offline CPU.
    EXPECT_EQ(topology.levelOf(6), 2);
    EXPECT_EQ(topology.levelOf(8), 2);
    EXPECT_EQ(topology.levelOf(-1), 2);
}

// The core lists of a hybrid processor with the second kind's list unreadable: one level is
// known, and every online CPU is counted in it (the listed ones make its logicalCPUCount).
TEST(CPUTopologyTests, CPUsMissingFromTheKindListsStartInTheSlowestLevel) {
    CPUKindRecords records;
    records.hybridKinds = {{0, 1, 2, 3}};
    const std::vector<std::int64_t> ids{0, 1, 2, 3, 4, 5, 7};
    const CPUTopology topology = discoverTopology(ids, records);
    EXPECT_EQ(topology.levels, (std::vector<sampling::PerformanceLevel>{level(0, 4)}));
    // CPUs 4, 5 and 7 join the only level, so its count stays at the 4 listed CPUs.
    EXPECT_EQ(topology.levelOfCPU, (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(topology.levelOf(6), 1);  // offline: no level

    // With {4, 5} listed first, those CPUs become level 0. CPUs 0 and 1 become level 1, and the
    // unlisted 2, 3 and 7 join them as the slowest level; offline CPU 6 maps to 2.
    records.hybridKinds = {{4, 5}, {0, 1}};
    EXPECT_EQ(discoverTopology(ids, records).levelOfCPU, (std::vector<std::int64_t>{1, 1, 1, 1, 0, 0, 2, 1}));
}

TEST(CPUTopologyTests, AKindWithoutOnlineCPUsMakesNoLevel) {
    CPUKindRecords records;
    records.hybridKinds = {{0, 1}, {2, 3}};
    const std::vector<std::int64_t> ids{2, 3};
    const CPUTopology topology = discoverTopology(ids, records);
    // The first kind has no online CPU, so the second kind takes index 0, and offline CPUs 0 and 1
    // map to 1.
    EXPECT_EQ(topology.levels, (std::vector<sampling::PerformanceLevel>{level(0, 2)}));
    EXPECT_EQ(topology.levelOfCPU, (std::vector<std::int64_t>{1, 1, 0, 0}));
}

}  // namespace cpu_topology_tests
}  // namespace varnel
