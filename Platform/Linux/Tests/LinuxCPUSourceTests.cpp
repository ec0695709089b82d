/*
 * Tests the Linux CPU source and the CPUProvider built on it against fixture trees whose
 * /proc/stat is rewritten between a baseline and a sample, so every expected fraction is a tick
 * delta divided by a tick total. Each sampling test takes a baseline at context(0) and samples one
 * or two seconds later. The later tests check that an online CPU keeps its own number and level,
 * that levels run fastest first, and that per-core figures are withheld when the CPU set changes.
 * The last test checks that missing files give absent values rather than errors.
 */
#include <gtest/gtest.h>
#include <time.h>

#include "Core/Readers/CPUProvider.h"
#include "Platform/Linux/LinuxCPUSource.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"

namespace varnel {
namespace linux_cpu_source_tests {

using std::chrono::seconds;
using test::FixtureTree;

// Both clocks move by `second`, so context(1) is one second after context(0), well inside the
// 6-second baseline age. The default demand asks for per-core figures as well as the menu bar.
SampleContext context(int second, Demand demand = Demand{Demand::menuBar, Demand::perCore}) {
    SampleContext c;
    c.date = Date(seconds(1'800'000'000 + second));
    c.instant = ContinuousInstant(seconds(100 + second));
    c.demand = demand;
    c.maxBaselineAge = seconds(6);
    return c;
}

// A level with no name, as the source gives when cores differ only by capacity.
sampling::PerformanceLevel level(std::int64_t index, std::int64_t count) {
    return {index, std::nullopt, count};
}

/// A reader over a scratch copy of a fixture tree whose /proc/stat the test rewrites.
struct Machine {
    // Declared before `provider` because members are built in declaration order, and the
    // provider's initializer needs tree.root().
    FixtureTree tree;
    CPUProvider provider;

    explicit Machine(std::string_view fixture)
        : tree(fixture), provider(std::make_unique<LinuxCPUSource>(tree.root())) {}

    void stat(std::string_view text) const { tree.write("proc/stat", text); }
};

TEST(LinuxCPUSourceTests, CapturedMachine) {
    FixtureTree tree("machine8");
    LinuxCPUSource source(tree.root());
    // Read from the fixture's btime line; the last test covers a /proc/stat without one.
    EXPECT_EQ(source.bootTime(), Date(seconds(1797045376)));
    EXPECT_EQ(source.readLoadAverage(), (sampling::LoadAverage{4.71, 1.48, 0.54}));
    std::vector<std::int64_t> ids;
    ASSERT_TRUE(source.readOnlineCPUs(ids));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    CPUKindRecords kinds;
    source.readCPUKinds(ids, kinds);
    EXPECT_TRUE(kinds.hybridKinds.empty());
    ASSERT_EQ(kinds.capacities.size(), 8U);
    EXPECT_EQ(kinds.capacities[7].id, 7);
    EXPECT_EQ(kinds.capacities[7].capacity, 1024U);

    // One kind of core: one unnamed level of 8 CPUs.
    CPUProvider provider(std::make_unique<LinuxCPUSource>(tree.root()));
    provider.takeBaseline(context(0));
    // Only the aggregate line is needed, because this sample asks for the menu bar alone and no
    // per-core figures.
    tree.write("proc/stat", "cpu  38625 0 15858 286009 135 0 512 0 0 0\nbtime 1797045376\n");
    const std::optional<sampling::CPUSample> s = provider.sample(context(1, Demand::menuBar));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->total.user, 0.5);
    // No hybrid kinds and all eight capacities equal, so there is a single level holding every
    // CPU.
    EXPECT_EQ(s->performanceLevels, (std::vector<sampling::PerformanceLevel>{level(0, 8)}));
    EXPECT_EQ(s->bootTime, Date(seconds(1797045376)));
    EXPECT_EQ(s->loadAverage, (sampling::LoadAverage{4.71, 1.48, 0.54}));
}

TEST(LinuxCPUSourceTests, IowaitGoingDownIsNoUse) {
    Machine m("offline");
    m.stat(
        "cpu  1000 0 500 8000 300 0 0 0 0 0\n"
        "cpu0 100 0 100 4000 200 0 0 0 0 0\n"
        "cpu1 100 0 100 1000 0 0 0 0 0 0\n"
        "cpu3 100 0 100 1000 0 0 0 0 0 0\n");
    m.provider.takeBaseline(context(0));
    // Whole machine: user +50, system +50, idle +105 while iowait fell by 5: 200 ticks.
    // CPU 0: user +10, idle unchanged, iowait −10: idle + iowait fell, so 10 ticks, all user.
    m.stat(
        "cpu  1050 0 550 8105 295 0 0 0 0 0\n"
        "cpu0 110 0 100 4000 190 0 0 0 0 0\n"
        "cpu1 130 0 100 1010 0 0 0 0 0 0\n"
        "cpu3 100 0 100 1000 0 0 0 0 0 0\n");
    const std::optional<sampling::CPUSample> s = m.provider.sample(context(1));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->total.user, 0.25);
    EXPECT_DOUBLE_EQ(s->total.system, 0.25);
    ASSERT_EQ(s->cores.size(), 3U);
    EXPECT_EQ(s->cores[0].usage, (sampling::CPUUsage{1, 0}));
    // CPU 1: user +30 and idle +10 give 40 ticks, so 30 / 40 = 0.75.
    EXPECT_EQ(s->cores[1].usage, (sampling::CPUUsage{0.75, 0}));
    // CPU 3 did not move, and zero ticks give zero usage rather than a division by zero. Index 2
    // holds CPU 3, because cores are listed by position and not by number.
    EXPECT_EQ(s->cores[2].usage, sampling::CPUUsage::zero);
}

TEST(LinuxCPUSourceTests, CounterPassing32BitsGivesItsTrueDelta) {
    Machine m("offline");
    m.stat("cpu  4294967000 0 0 1000 0 0 0 0 0 0\ncpu0 4294967000 0 0 1000 0 0 0 0 0 0\n");
    m.provider.takeBaseline(context(0));
    // user 4,294,967,000 → 4,294,967,496: 496 ticks, with 504 idle.
    m.stat("cpu  4294967496 0 0 1504 0 0 0 0 0 0\ncpu0 4294967496 0 0 1504 0 0 0 0 0 0\n");
    // The counter crosses 2^32 (4,294,967,296) during the window, so the expected 0.496 holds only
    // if the source keeps counters wider than 32 bits.
    const std::optional<sampling::CPUSample> s = m.provider.sample(context(1));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->total.user, 0.496);
    // 504 idle out of 496 + 504 = 1000 ticks.
    EXPECT_DOUBLE_EQ(s->total.idle(), 0.504);
}

TEST(LinuxCPUSourceTests, OfflineCPUKeepsItsNumberAndLeavesTheLevels) {
    // CPU 2 is offline: /proc/stat skips it and its capacity (the only other 1024) is not counted.
    Machine m("offline");
    m.provider.takeBaseline(context(0));
    m.stat(
        "cpu  330 0 330 3240 0 0 0 0 0 0\n"
        "cpu0 110 0 110 1080 0 0 0 0 0 0\n"
        "cpu1 100 0 120 1080 0 0 0 0 0 0\n"
        "cpu3 120 0 100 1080 0 0 0 0 0 0\n");
    const std::optional<sampling::CPUSample> s = m.provider.sample(context(1));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->performanceLevels, (std::vector<sampling::PerformanceLevel>{level(0, 2), level(1, 1)}));
    ASSERT_EQ(s->cores.size(), 3U);
    // A CoreUsage holds the CPU number, its level and its usage. CPU 0 went up by 10 user and 10
    // system out of 100 ticks.
    EXPECT_EQ(s->cores[0], (sampling::CoreUsage{0, 0, sampling::CPUUsage{0.1, 0.1}}));
    EXPECT_EQ(s->cores[1], (sampling::CoreUsage{1, 0, sampling::CPUUsage{0, 0.2}}));
    // CPU 3 keeps its number 3 at position 2 and sits alone in level 1.
    EXPECT_EQ(s->cores[2], (sampling::CoreUsage{3, 1, sampling::CPUUsage{0.2, 0}}));
    // Level 0 (CPUs 0 and 1): user 10, system 30 of 200 ticks; level 1 (CPU 3): user 20 of 100.
    ASSERT_EQ(s->levelUsage.size(), 2U);
    EXPECT_DOUBLE_EQ(s->levelUsage[0].user, 0.05);
    EXPECT_DOUBLE_EQ(s->levelUsage[0].system, 0.15);
    EXPECT_DOUBLE_EQ(s->levelUsage[1].user, 0.2);
    EXPECT_DOUBLE_EQ(s->levelUsage[1].system, 0);
}

TEST(LinuxCPUSourceTests, CPUSetChangingAtEqualCount) {
    Machine m("offline");
    m.provider.takeBaseline(context(0));
    // CPU 3 went offline and CPU 2 came online: still three CPUs.
    m.tree.write("sys/devices/system/cpu/online", "0-2\n");
    m.stat(
        "cpu  400 0 400 3300 0 0 0 0 0 0\n"
        "cpu0 120 0 100 1080 0 0 0 0 0 0\n"
        "cpu1 120 0 100 1080 0 0 0 0 0 0\n"
        "cpu2 10 0 10 80 0 0 0 0 0 0\n");
    // This sample becomes the baseline for the next one, even though it gives no per-core figures.
    std::optional<sampling::CPUSample> s = m.provider.sample(context(1));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->cores.empty());  // no figures rather than figures against another CPU's ticks
    EXPECT_TRUE(s->levelUsage.empty());
    // CPUs 0-2 all have capacity 1024: one level of 3.
    EXPECT_EQ(s->performanceLevels, (std::vector<sampling::PerformanceLevel>{level(0, 3)}));

    m.stat(
        "cpu  500 0 400 3500 0 0 0 0 0 0\n"
        "cpu0 120 0 100 1180 0 0 0 0 0 0\n"
        "cpu1 220 0 100 1080 0 0 0 0 0 0\n"
        "cpu2 10 0 10 180 0 0 0 0 0 0\n");
    // The deltas are taken from the previous sample. For CPU 1 that is user 220 − 120 = 100 of
    // 100, and CPUs 0 and 2 only idled.
    s = m.provider.sample(context(2));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->cores.size(), 3U);
    EXPECT_EQ(s->cores[1], (sampling::CoreUsage{1, 0, sampling::CPUUsage{1, 0}}));
    EXPECT_EQ(s->cores[2], (sampling::CoreUsage{2, 0, sampling::CPUUsage{0, 0}}));
    ASSERT_EQ(s->levelUsage.size(), 1U);
    // Across the single level, 100 user ticks out of 3 × 100.
    EXPECT_DOUBLE_EQ(s->levelUsage[0].user, 1.0 / 3);
}

TEST(LinuxCPUSourceTests, CapacityLevelsFastestFirst) {
    // CPUs 0-3 capacity 381, 4-9 capacity 870, 10-11 capacity 1024.
    Machine m("capacity12");
    // A baseline of all zeros for the aggregate line and for each of the 12 CPUs.
    std::string before = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    std::string after = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    for (int i = 0; i < 12; ++i) {
        before += "cpu" + std::to_string(i) + " 0 0 0 0 0 0 0 0 0 0\n";
        // CPU i spent i × 10 ticks in user mode of 120.
        after += "cpu" + std::to_string(i) + " " + std::to_string(i * 10) + " 0 0 " +
                 std::to_string(120 - i * 10) + " 0 0 0 0 0 0\n";
    }
    m.stat(before);
    m.provider.takeBaseline(context(0));
    // Drops the all-zero first line of `after` and puts in its place the real sum: user 0 + 10 + …
    // + 110 = 660, and idle 1440 − 660 = 780.
    m.stat("cpu  660 0 0 780 0 0 0 0 0 0\n" + after.substr(after.find('\n') + 1));
    // Detail demand, so the sample also carries cores and level usage.
    const std::optional<sampling::CPUSample> s = m.provider.sample(context(1, Demand::detail));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->performanceLevels,
              (std::vector<sampling::PerformanceLevel>{level(0, 2), level(1, 6), level(2, 4)}));
    ASSERT_EQ(s->cores.size(), 12U);
    EXPECT_EQ(s->cores[0].performanceLevel, 2);
    EXPECT_EQ(s->cores[4].performanceLevel, 1);
    // Level indices count from the fastest: CPUs 10 and 11 (capacity 1024) are level 0, and CPUs 0
    // to 3 (capacity 381) are level 2.
    EXPECT_EQ(s->cores[11].performanceLevel, 0);
    // Level 0: (100 + 110) of 240; level 1: (40 + … + 90) = 390 of 720; level 2: (0 + … + 30) = 60 of 480.
    ASSERT_EQ(s->levelUsage.size(), 3U);
    EXPECT_DOUBLE_EQ(s->levelUsage[0].user, 210.0 / 240);
    EXPECT_DOUBLE_EQ(s->levelUsage[1].user, 390.0 / 720);
    EXPECT_DOUBLE_EQ(s->levelUsage[2].user, 60.0 / 480);
    // 660 user ticks out of 12 × 120 = 1440.
    EXPECT_DOUBLE_EQ(s->total.user, 660.0 / 1440);
}

TEST(LinuxCPUSourceTests, HybridCoreListsGiveTheLevels) {
    FixtureTree tree("hybrid");
    LinuxCPUSource source(tree.root());
    std::vector<std::int64_t> ids;
    ASSERT_TRUE(source.readOnlineCPUs(ids));
    CPUKindRecords kinds;
    source.readCPUKinds(ids, kinds);
    // The kinds come from the cpu_core and cpu_atom lists, so there are two levels of 8 each.
    const CPUTopology topology = discoverTopology(ids, kinds);
    // Capacities 1024 and 1009 among the performance cores do not split them into two levels.
    EXPECT_EQ(topology.levels, (std::vector<sampling::PerformanceLevel>{level(0, 8), level(1, 8)}));
    EXPECT_EQ(topology.levelOf(7), 0);
    EXPECT_EQ(topology.levelOf(8), 1);

    tree.remove("sys/devices/cpu_core");
    tree.remove("sys/devices/cpu_atom");
    // The same `kinds` object is read again. The three capacity levels expected below show that
    // the hybrid records from the first read no longer decide the levels.
    source.readCPUKinds(ids, kinds);
    EXPECT_EQ(discoverTopology(ids, kinds).levels,
              (std::vector<sampling::PerformanceLevel>{level(0, 2), level(1, 6), level(2, 8)}));
}

TEST(LinuxCPUSourceTests, UnreadableFilesGiveAbsentParts) {
    FixtureTree tree("offline");
    tree.remove("proc/loadavg");
    // Has ticks but no btime line, so boot time must come from the clocks.
    tree.write("proc/stat", "cpu  1 2 3 4\n");  // no btime
    LinuxCPUSource source(tree.root());
    EXPECT_FALSE(source.readLoadAverage());

    // Boot time falls back to now minus the time since boot.
    timespec real{}, boot{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_BOOTTIME, &boot);
    // Wall time minus time since boot gives the boot moment in seconds since the epoch. The
    // 5-second tolerance allows for time passing between the two reads.
    const double expected =
        static_cast<double>(real.tv_sec - boot.tv_sec) + (real.tv_nsec - boot.tv_nsec) / 1e9;
    EXPECT_NEAR(secondsSinceEpoch(source.bootTime()), expected, 5);

    tree.remove("proc/stat");
    LinuxCPUSource withoutStat(tree.root());
    // Filled beforehand so the check can show that a failed read empties the vector.
    std::vector<CoreTicks> cores{{1, {}}};
    EXPECT_FALSE(withoutStat.readTicks(&cores));
    EXPECT_TRUE(cores.empty());
    tree.remove("sys/devices/system/cpu/online");
    std::vector<std::int64_t> ids;
    // `source` was built before the file was removed, so the failure shows that the online list is
    // read on each call.
    EXPECT_FALSE(source.readOnlineCPUs(ids));
}

}  // namespace linux_cpu_source_tests
}  // namespace varnel
