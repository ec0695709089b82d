/*
 * Tests LinuxIOReportSource, which turns Linux counters into IOReportDelta energies and state
 * residencies: energy in µJ from powercap or hwmon, CPU ticks from proc/stat, frequency statistics
 * from cpufreq, and GPU figures from DRM files. Each test opens a source over a fixture tree with
 * a TestClock, calls takeReference, then advances the clock, rewrites counter files and calls
 * readDelta, which reports the change since the previous read. make fails with missing when the
 * counters a kind needs are absent. A counter the process cannot read falls back to a snapshot
 * file under run/varnel, used only while it is fresh.
 */
#include "Platform/Linux/LinuxIOReportSource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "Platform/Linux/LinuxDeviceTreeSource.h"
#include "Platform/Linux/LinuxSystemValueSource.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"
#include "Platform/Linux/Tests/Support/Unprivileged.h"
#include "Sensors/Access/HardwareDescription.h"

namespace varnel {
namespace linux_io_report_source_tests {

using test::FixtureTree;
using namespace std::chrono_literals;

// The instant sits behind a shared_ptr so the function handed to the source sees every later
// advance made by the test; it starts at 100 s.
struct TestClock {
    std::shared_ptr<ContinuousInstant> instant = std::make_shared<ContinuousInstant>(100s);
    LinuxIOReportSource::Clock function() const {
        // Captures a copy of the shared_ptr, not this, so the function keeps the instant alive and
        // does not depend on the TestClock outliving it.
        return [instant = instant] { return *instant; };
    }
    void advance(Duration by) const { *instant += by; }
};

// Unwraps make's result; on an error it records a non-fatal failure and returns nullptr, so
// callers stop with ASSERT_NE.
std::unique_ptr<LinuxIOReportSource> open(const FixtureTree& tree, IOReportKind kind,
                                          const TestClock& clock) {
    auto source = LinuxIOReportSource::make(tree.root(), kind, clock.function());
    if (!source) {
        ADD_FAILURE() << "no source";
        return nullptr;
    }
    return std::move(*source);
}

TEST(LinuxIOReportSourceTests, CPUEnergyAndClusterStatesOfTheLaptop) {
    FixtureTree tree("sensors-intel-laptop");
    TestClock clock;
    auto source = open(tree, IOReportKind::cpu, clock);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->readDelta(), std::nullopt);  // no reference yet
    ASSERT_TRUE(source->takeReference());

    clock.advance(2s);
    tree.write("sys/class/powercap/intel-rapl:0/energy_uj", "133456789\n");  // +10 J
    // cpu0: +300 busy (user 200, nice 0, system 60 + irq 20 + softirq 20), +100 idle (idle 70 +
    // iowait 30); cpus 1…3 unchanged. Whole line unchanged: only the per-CPU lines count.
    tree.write("proc/stat",
               "cpu  4000 100 2000 40000 400 50 50 0 0 0\n"
               "cpu0 1200 25 560 10070 130 32 33 0 0 0\n"
               "cpu1 1000 25 500 10000 100 12 13 0 0 0\n"
               "cpu2 1000 25 500 10000 100 12 13 0 0 0\n"
               "cpu3 1000 25 500 10000 100 12 13 0 0 0\n");
    // cpu0's policy ran 1600 MHz for 10 units, 1200 MHz for 30, 800 MHz for 0: the 300 busy ticks
    // split 75 / 225.
    tree.write("sys/devices/system/cpu/cpu0/cpufreq/stats/time_in_state",
               "1600000 110\n1200000 230\n800000 700\n");

    const std::optional<IOReportDelta> delta = source->readDelta();
    ASSERT_TRUE(delta);
    // 10,000,000 µJ is 10 J over the 2 s the clock advanced; the age is 0 because the counter was
    // read directly, not from a snapshot.
    EXPECT_NEAR(delta->energy.at("CPU Energy"), 10.0, 1e-9);
    EXPECT_EQ(delta->intervals.at("CPU Energy"), 2.0);
    EXPECT_EQ(delta->ages.at("CPU Energy"), 0.0);
    EXPECT_EQ(delta->energy.size(), 1u);  // no dram zone on this laptop
    // IDLE takes cpu0's 100 idle ticks; the 300 busy ticks split in the ratio of the time_in_state
    // deltas (+10 at 1600 MHz, +30 at 1200 MHz): 300·30/40 = 225 to V1 and 300·10/40 = 75 to V2,
    // with V0 (800 MHz) getting none.
    const StateResidencies expected{{"IDLE", "V0", "V1", "V2"}, {100, 0, 225, 75}};
    EXPECT_EQ(delta->states.at("PCPU"), expected);

    // Without time_in_state changes, busy ticks go to the state nearest scaling_cur_freq (1.2 GHz).
    clock.advance(1s);
    // Only cpu1 changes, by +40 busy and +10 idle, and cpu0 is unchanged from the previous read,
    // so the delta counts from that read; the energy file is also unchanged, so the energy is 0 J.
    tree.write("proc/stat",
               "cpu  0 0 0 0 0 0 0 0 0 0\n"
               "cpu0 1200 25 560 10070 130 32 33 0 0 0\n"
               "cpu1 1040 25 500 10010 100 12 13 0 0 0\n"
               "cpu2 1000 25 500 10000 100 12 13 0 0 0\n"
               "cpu3 1000 25 500 10000 100 12 13 0 0 0\n");
    const std::optional<IOReportDelta> second = source->readDelta();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->energy.at("CPU Energy"), 0.0);
    EXPECT_EQ(second->states.at("PCPU"), (StateResidencies{{"IDLE", "V0", "V1", "V2"}, {10, 0, 40, 0}}));
}

TEST(LinuxIOReportSourceTests, EnergyCounterWrapsAtItsRange) {
    FixtureTree tree("sensors-intel-laptop");
    TestClock clock;
    auto source = open(tree, IOReportKind::cpu, clock);
    ASSERT_NE(source, nullptr);
    // Chosen just below the counter's range so that the next value wraps.
    tree.write("sys/class/powercap/intel-rapl:0/energy_uj", "262143000000\n");
    ASSERT_TRUE(source->takeReference());
    clock.advance(1s);
    tree.write("sys/class/powercap/intel-rapl:0/energy_uj",
               "671150\n");  // 328850 µJ to the wrap, then 671150
    const auto delta = source->readDelta();
    ASSERT_TRUE(delta);
    // The 328850 µJ up to the wrap plus 671150 µJ after it make 1,000,000 µJ, that is 1 J, rather
    // than a huge negative change.
    EXPECT_NEAR(delta->energy.at("CPU Energy"), 1.0, 1e-9);
}

TEST(LinuxIOReportSourceTests, StatesWithoutStatisticsFollowTheCurrentFrequency) {
    // amd-pstate: no frequency list and no statistics; the table is 550 MHz…4.85 GHz by 100 MHz.
    FixtureTree tree("sensors-amd-desktop");
    TestClock clock;
    auto source = open(tree, IOReportKind::cpu, clock);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->takeReference());
    clock.advance(1s);
    tree.write("proc/stat",
               "cpu  0 0 0 0 0 0 0 0 0 0\n"
               "cpu0 2010 0 1000 20090 0 0 0 0 0 0\n"    // 10 busy at 3.81 GHz → 3.85 GHz (V33)
               "cpu1 2020 0 1000 20080 0 0 0 0 0 0\n"    // 20 busy at 4.849 GHz → 4.85 GHz (V43)
               "cpu2 2030 0 1000 20070 0 0 0 0 0 0\n"    // 30 busy at 550 MHz (V0)
               "cpu3 2000 0 1040 20060 0 0 0 0 0 0\n");  // 40 busy at 2.01 GHz → 2.05 GHz (V15)
    const auto delta = source->readDelta();
    ASSERT_TRUE(delta);
    const StateResidencies& states = delta->states.at("PCPU");
    // 44 frequency states (550 MHz to 4.85 GHz) plus IDLE.
    ASSERT_EQ(states.names.size(), 45u);
    EXPECT_EQ(states.names.front(), "IDLE");
    std::vector<std::int64_t> expected(45, 0);
    // Idle ticks from all four CPUs add into the single IDLE slot.
    expected[0] = 90 + 80 + 70 + 60;
    expected[1 + 33] = 10;
    expected[1 + 43] = 20;
    expected[1 + 0] = 30;
    expected[1 + 15] = 40;
    EXPECT_EQ(states.residencies, expected);
}

TEST(LinuxIOReportSourceTests, GPUStatesOfEachDriver) {
    {
        SCOPED_TRACE("i915: rc6 residency is idle, the rest runs at the actual frequency");
        FixtureTree tree("sensors-intel-laptop");
        TestClock clock;
        auto source = open(tree, IOReportKind::gpu, clock);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->takeReference());
        clock.advance(2s);
        // The rc6 delta is idle time in ms; the other 500 ms of the 2 s go to gt_act_freq_mhz, and
        // 700 MHz is step (700 − 300) / 50 = 8 of the 50 MHz table.
        tree.write("sys/class/drm/card0/power/rc6_residency_ms", "101500\n");  // 1.5 s of 2 s idle
        tree.write("sys/class/drm/card0/gt_act_freq_mhz", "700\n");
        // GPU energy comes from the rapl sub-zone 0:1: 0.5 J over the interval.
        tree.write("sys/class/powercap/intel-rapl:0:1/energy_uj", "2500000\n");
        const auto delta = source->readDelta();
        ASSERT_TRUE(delta);
        EXPECT_NEAR(delta->energy.at("GPU Energy"), 0.5, 1e-9);
        const StateResidencies& states = delta->states.at("GPUPH");
        ASSERT_EQ(states.names.size(), 18u);  // IDLE + 300…1100 MHz by 50
        std::vector<std::int64_t> expected(18, 0);
        expected[0] = 1500;
        expected[1 + 8] = 500;  // 700 MHz
        EXPECT_EQ(states.residencies, expected);
    }
    {
        SCOPED_TRACE("amdgpu: the busy share runs at the marked level");
        FixtureTree tree("sensors-amd-desktop");
        TestClock clock;
        auto source = open(tree, IOReportKind::gpu, clock);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->takeReference());
        clock.advance(1s);
        tree.write("sys/devices/pci0000:00/0000:00:03.1/0000:0a:00.0/hwmon/hwmon0/energy1_input",
                   "9500000\n");
        const auto delta = source->readDelta();
        ASSERT_TRUE(delta);
        // The hwmon energy file is in µJ as well; the change gives 2.5 J.
        EXPECT_NEAR(delta->energy.at("GPU Energy"), 2.5, 1e-9);
        // The 1 s interval becomes 1000 ms, split 630 to IDLE and 370 to P1, the level the fixture
        // marks as current.
        EXPECT_EQ(delta->states.at("GPUPH"),
                  (StateResidencies{{"IDLE", "P0", "P1", "P2"}, {630, 0, 370, 0}}));
    }
}

TEST(LinuxIOReportSourceTests, MissingWithoutTheRequiredCounters) {
    FixtureTree mac("sensors-intel-mac");  // no RAPL, no DRM
    // Both kinds report missing when the fixture has neither energy zones nor DRM cards.
    EXPECT_EQ(LinuxIOReportSource::make(mac.root(), IOReportKind::cpu).error(), UnavailableReason::missing);
    EXPECT_EQ(LinuxIOReportSource::make(mac.root(), IOReportKind::gpu).error(), UnavailableReason::missing);
    // GPU energy without GPU states is not enough either.
    FixtureTree laptop("sensors-intel-laptop");
    // Removing the DRM tree leaves the GPU energy zone but no GPU states.
    laptop.remove("sys/class/drm");
    EXPECT_EQ(LinuxIOReportSource::make(laptop.root(), IOReportKind::gpu).error(),
              UnavailableReason::missing);
}

TEST(LinuxIOReportSourceTests, ARefusedCounterComesFromTheHelpersSnapshotWhileItIsFresh) {
    FixtureTree tree("sensors-amd-desktop");
    const std::string counter = tree.root() + "/sys/class/powercap/intel-rapl:0/energy_uj";
    // Mode 0400 leaves the counter readable only by its owner, so an unprivileged reader is
    // refused.
    ASSERT_EQ(::chmod(counter.c_str(), 0400), 0);  // as Debian 12's kernels leave it: root only
    // The fixture root and run/varnel must be reachable and writable by the unprivileged user the
    // body runs as.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    tree.write("run/varnel/.keep", "");
    ASSERT_EQ(::chmod((tree.root() + "/run/varnel").c_str(), 0777), 0);
    if (::geteuid() == 0) {
        // Root reads the counter itself and never looks at the snapshot.
        TestClock clock;
        auto source = open(tree, IOReportKind::cpu, clock);
        ASSERT_TRUE(source && source->takeReference());
        clock.advance(2s);
        const auto delta = source->readDelta();
        ASSERT_TRUE(delta);
        // The fixture counter is never rewritten, so root sees a direct change of 0 J and nothing
        // missing.
        EXPECT_EQ(delta->energy.at("CPU Energy"), 0.0);
        EXPECT_TRUE(delta->missing.empty());
    }
    // Root reads any file: the rest runs as an unprivileged user.
    const auto body = [&] {
        test::ChildChecks c;
        TestClock clock;  // at 100 s
        // Writes a snapshot stamped with the given instant in ns, naming the zone, its µJ value
        // and the range it wraps at.
        const auto publish = [&](Duration at, std::uint64_t microjoules) {
            std::ofstream(tree.root() + "/run/varnel/energy-counters") << test::energySnapshotText(
                std::chrono::nanoseconds(at).count(),
                "intel-rapl:0 package-0 " + std::to_string(microjoules) + " 262143328850\n");
        };
        auto made = LinuxIOReportSource::make(tree.root(), IOReportKind::cpu, clock.function());
        c.check(made.has_value(), "a refused counter still makes a source");
        if (!made) return c.failures;
        LinuxIOReportSource& source = **made;
        // A reference can be taken even before any snapshot exists.
        c.check(source.takeReference(), "a reference without a snapshot");
        const auto pass = [&](Duration advance) {
            clock.advance(advance);
            return source.readDelta();
        };
        const auto missing = [&](const std::optional<IOReportDelta>& delta, const std::string& when) {
            c.check(delta && delta->missing == std::set<std::string, std::less<>>{"CPU Energy"} &&
                        !delta->energy.contains("CPU Energy"),
                    "the channel is missing, the delta is not: " + when);
        };
        // The first pass is at 102 s with no snapshot: the channel is missing, but the delta is
        // still produced.
        missing(pass(2s), "no snapshot");
        publish(101500ms, 5000000);
        // A single snapshot (101.5 s) has nothing to compare with, so it serves only as the
        // reference.
        missing(pass(2s), "the first snapshot");
        publish(103500ms, 15000000);
        // 15 J − 5 J = 10 J across the snapshot stamps 101.5 s and 103.5 s; the clock is at 106 s,
        // so the age is 2.5 s.
        auto delta = pass(2s);
        c.check(delta && delta->energy["CPU Energy"] == 10.0 && delta->intervals["CPU Energy"] == 2.0 &&
                    delta->ages["CPU Energy"] == 2.5 && delta->missing.empty(),
                "10 J over the snapshots' 2 s");
        // At 112 s the last snapshot (103.5 s) is 8.5 s old and is not used.
        missing(pass(6s), "a snapshot 8.5 s old");
        publish(111500ms, 20000000);
        // After a stale gap the next snapshot only restarts the reference, as at the start.
        missing(pass(1s), "the first fresh snapshot after");
        publish(113500ms, 24000000);
        // 24 J − 20 J = 4 J across stamps 2 s apart.
        delta = pass(1s);
        c.check(delta && delta->energy["CPU Energy"] == 4.0 && delta->intervals["CPU Energy"] == 2.0,
                "back at the second fresh snapshot");
        return c.failures;
    };
    // The body runs as an unprivileged user, and an empty string back means every check in it
    // passed.
    EXPECT_EQ(test::failuresAsNobody(body), "");
}

TEST(LinuxIOReportSourceTests, HardwareDescriptionOfTheDesktop) {
    FixtureTree tree("sensors-amd-desktop");
    LinuxSystemValueSource values(tree.root());
    LinuxDeviceTreeSource deviceTree(tree.root());
    const HardwareDescription hardware = HardwareDescription::current(values, deviceTree);
    EXPECT_EQ(hardware.chip.name, "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(hardware.modelIdentifier, "MS-7C56");
    // The desktop fixture has three GPU levels.
    EXPECT_EQ(hardware.gpuStateCount, 3);
    ASSERT_EQ(hardware.frequencyTables.size(), 2u);
    // "voltage-states-gpu" sorts before "voltage-states0".
    EXPECT_EQ(hardware.frequencyTables[0].hertz(), (std::vector<double>{5e8, 1.8e9, 2.5e9}));
    // The CPU table is the second after sorting: 44 entries, ascending from 550 MHz to 4.85 GHz in
    // steps of 100 MHz.
    const std::vector<double>& cpu = hardware.frequencyTables[1].hertz();
    ASSERT_EQ(cpu.size(), 44u);
    EXPECT_EQ(cpu.front(), 5.5e8);
    EXPECT_EQ(cpu[1], 6.5e8);
    EXPECT_EQ(cpu.back(), 4.85e9);
}

}  // namespace linux_io_report_source_tests
}  // namespace varnel
