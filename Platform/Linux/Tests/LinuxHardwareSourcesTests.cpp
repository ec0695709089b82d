/*
 * Tests that build a HardwareDescription from Linux files by writing only what each case needs
 * into a FixtureTree and checking the chip name, performance levels, cluster counts, frequency
 * tables and model identifier derived from them. Every case goes through describe, so the system
 * values and the device tree are read from one root. The last test runs the same path against "/"
 * and checks only that the results agree with one another, since the real machine's values are
 * unknown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Linux/LinuxCPUClusters.h"
#include "Platform/Linux/LinuxDeviceTreeSource.h"
#include "Platform/Linux/LinuxSystemValueSource.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"
#include "Sensors/Access/HardwareDescription.h"

namespace varnel {
namespace linux_hardware_sources_tests {

using test::FixtureTree;

// Both sources take the same root, so the values and the device-tree nodes come from the same
// fixture and nothing leaks in from the real machine.
HardwareDescription describe(const std::string& root) {
    LinuxSystemValueSource values(root);
    LinuxDeviceTreeSource tree(root);
    return HardwareDescription::current(values, tree);
}

// Reduces each table to its hertz list, in the order of description.frequencyTables, so a whole
// description can be checked against one nested-vector literal.
std::vector<std::vector<double>> tableHertz(const HardwareDescription& description) {
    std::vector<std::vector<double>> hertz;
    for (const FrequencyTable& table : description.frequencyTables)
        hertz.push_back(table.hertz());
    return hertz;
}

// Each case pairs cpuinfo text with the expected name: the first "model name" wins and loses its
// trailing spaces; an empty first value gives nullopt rather than a later line; the "model" field
// is not taken for it; text without the field, or empty text, gives nullopt.
TEST(LinuxHardwareSourcesTests, ModelNameOfCPUInfo) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.10GHz\n"
         "\nprocessor\t: 1\nmodel name\t: Other\n",
         "Intel(R) Xeon(R) CPU @ 2.10GHz"},
        {"model name : AMD EPYC 7763 64-Core Processor  ", "AMD EPYC 7763 64-Core Processor"},
        {"model name\t:\nmodel name\t: Later\n", std::nullopt},
        {"model\t\t: 154\nmodel name\t: Named", "Named"},
        {"processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\n", std::nullopt},
        {"", std::nullopt},
    };
    // Streaming the text names the failing case in the test output.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseCPUInfoModelName(text), expected) << text;
}

TEST(LinuxHardwareSourcesTests, HybridMachine) {
    FixtureTree tree;
    tree.write("proc/cpuinfo",
               "processor\t: 0\nmodel name\t: 12th Gen Intel(R) Core(TM) i7-1260P\n\n"
               "processor\t: 1\nmodel name\t: 12th Gen Intel(R) Core(TM) i7-1260P\n");
    tree.write("sys/class/dmi/id/product_name", "MacBookPro16,1\n");
    tree.write("sys/devices/system/cpu/online", "0-11\n");
    tree.write("sys/devices/cpu_core/cpus", "0-3\n");
    tree.write("sys/devices/cpu_atom/cpus", "4-11\n");
    // Frequencies in kHz, listed fastest first by acpi-cpufreq; the E cluster has only statistics.
    tree.write("sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies",
               "4700000 3000000 800000 \n");
    // The second cluster (cpu4) has only time_in_state, whose first column is kHz; every listed
    // state becomes a frequency, even 1600000 with zero time.
    tree.write("sys/devices/system/cpu/cpu4/cpufreq/stats/time_in_state",
               "800000 120\n2400000 35\n1600000 0\n");

    const HardwareDescription description = describe(tree.root());
    EXPECT_EQ(description.chip.name, "12th Gen Intel(R) Core(TM) i7-1260P");
    EXPECT_EQ(description.chip.generation, std::nullopt);
    EXPECT_EQ(description.levels,
              (std::vector<PerformanceLevelInfo>{{0, "Performance", 4}, {1, "Efficiency", 8}}));
    EXPECT_EQ(description.coresByClusterType, (std::map<std::string, int>{{"E", 8}, {"P", 4}}));
    // Tables come out ascending whatever the file order: 4700000 3000000 800000 kHz becomes {8e8,
    // 3e9, 4.7e9}, and the statistics give {8e8, 1.6e9, 2.4e9}.
    EXPECT_EQ(tableHertz(description),
              (std::vector<std::vector<double>>{{8e8, 3e9, 4.7e9}, {8e8, 1.6e9, 2.4e9}}));
    EXPECT_EQ(description.gpuStateCount, std::nullopt);
    EXPECT_EQ(description.modelIdentifier, "MacBookPro16,1");
    EXPECT_EQ(description.level("P"), (PerformanceLevelInfo{0, "Performance", 4}));
    EXPECT_EQ(description.level("E"), (PerformanceLevelInfo{1, "Efficiency", 8}));
}

TEST(LinuxHardwareSourcesTests, HomogeneousBoardWithADeviceTreeModel) {
    FixtureTree tree;
    tree.write("sys/devices/system/cpu/online", "0-3\n");
    // The string is written with its trailing NUL, and the expected identifier below has none, so
    // the device-tree reader must drop it.
    tree.write("sys/firmware/devicetree/base/model", std::string("Raspberry Pi 4 Model B Rev 1.4\0", 32));
    tree.write("sys/devices/system/cpu/cpu0/cpufreq/scaling_available_frequencies",
               "600000 700000 800000 900000 1000000 1100000 1200000 1300000 1400000 1500000 \n");

    const HardwareDescription description = describe(tree.root());
    EXPECT_EQ(description.chip.name, "") << "an ARM cpuinfo has no model name";
    // Without core-type lists or capacities, all four online CPUs form one unnamed level, counted
    // under type P.
    EXPECT_EQ(description.levels, (std::vector<PerformanceLevelInfo>{{0, std::nullopt, 4}}));
    EXPECT_EQ(description.coresByClusterType, (std::map<std::string, int>{{"P", 4}}));
    ASSERT_EQ(description.frequencyTables.size(), 1u);
    // Ten kHz entries, ascending; the last, 1500000 kHz, is 1.5e9 Hz.
    EXPECT_EQ(description.frequencyTables[0].count(), 10u);
    EXPECT_EQ(description.frequencyTables[0].hertz().back(), 1.5e9);
    EXPECT_EQ(description.modelIdentifier, "Raspberry Pi 4 Model B Rev 1.4");
    EXPECT_EQ(description.level("P"), (PerformanceLevelInfo{0, std::nullopt, 4}));
}

TEST(LinuxHardwareSourcesTests, CapacityTiers) {
    FixtureTree tree;
    tree.write("sys/devices/system/cpu/online", "0-7\n");
    // Distinct capacities become tiers, highest first: 1024 gives P (CPUs 0, 1), 870 gives M (2,
    // 3, 4), 400 gives E.
    const int capacities[] = {1024, 1024, 870, 870, 870, 400, 400, 400};
    for (int cpu = 0; cpu < 8; ++cpu) {
        tree.write("sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpu_capacity",
                   std::to_string(capacities[cpu]) + "\n");
    }
    // CPU 7's capacity cannot be read: it belongs to no cluster type.
    tree.remove("sys/devices/system/cpu/cpu7/cpu_capacity");

    const std::vector<LinuxCPUCluster> clusters = readLinuxCPUClusters(tree.root());
    EXPECT_EQ(clusters,
              (std::vector<LinuxCPUCluster>{{"P", 2, {0, 1}}, {"M", 3, {2, 3, 4}}, {"E", 2, {5, 6}}}));
    const HardwareDescription description = describe(tree.root());
    EXPECT_EQ(description.coresByClusterType, (std::map<std::string, int>{{"E", 2}, {"M", 3}, {"P", 2}}));
    // M is the second tier, so it takes level index 1.
    EXPECT_EQ(description.level("M"), (PerformanceLevelInfo{1, std::nullopt, 3}));
    // Here level("P") gives nullopt; the message ties this to P and E both having 2 CPUs.
    EXPECT_EQ(description.level("P"), std::nullopt) << "P and E have equal counts";
}

TEST(LinuxHardwareSourcesTests, NothingToRead) {
    FixtureTree tree;
    const HardwareDescription description = describe(tree.root());
    // An empty root gives an empty name, empty lists and absent optionals rather than a failure.
    EXPECT_EQ(description,
              (HardwareDescription{ChipIdentity::fromName(""), {}, {}, {}, std::nullopt, std::nullopt}));
    LinuxDeviceTreeSource deviceTree(tree.root());
    EXPECT_EQ(deviceTree.children("/cpus"), std::nullopt);
    EXPECT_EQ(deviceTree.children("/"), std::nullopt);
    LinuxSystemValueSource values(tree.root());
    // Missing files make a key or node absent (nullopt), not an error.
    EXPECT_EQ(values.size("kern.ostype"), std::nullopt);
    EXPECT_EQ(readSysctlText(values, "hw.perflevel0.name"), std::nullopt);
}

// The real machine: what the sources see agrees with itself, whatever the machine is.
TEST(LinuxHardwareSourcesTests, ThisMachine) {
    if (!std::filesystem::exists("/sys/devices/system/cpu/online")) GTEST_SKIP() << "no CPU list in /sys";
    const HardwareDescription description = describe("/");
    ASSERT_FALSE(description.levels.empty());
    long levelCPUs = 0;
    for (const PerformanceLevelInfo& level : description.levels)
        levelCPUs += level.logicalCPUs;
    int clusterCPUs = 0;
    for (const auto& [type, count] : description.coresByClusterType)
        clusterCPUs += count;
    // The CPUs counted across levels must equal the CPUs counted across cluster types.
    EXPECT_EQ(levelCPUs, clusterCPUs);
    EXPECT_TRUE(description.level("P")) << "the fastest cluster has a level";
    // A default-constructed source reads the real root; its level count must match the
    // description.
    LinuxSystemValueSource values;
    EXPECT_EQ(readSysctlInteger(values, "hw.nperflevels"), static_cast<long>(description.levels.size()));
}

}  // namespace linux_hardware_sources_tests
}  // namespace varnel
