/*
 * Tests SimulatedSampleGenerator and the SplitMix64 sequence that feeds it. It checks exact
 * reference outputs, the order and number of draws each call takes, repeatable batches for a seed,
 * ranges held over thousands of calls, the battery and process flags, and the shape of one batch.
 * Many expected numbers are worked by hand from the seed-0 draws and the formulas in the comments,
 * so any change to which draw feeds which figure, or to how many draws a call takes, changes these
 * results. Dates come from at(), a fixed base plus an offset in seconds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Core/Samples/SimulatedSampleGenerator.h"
#include "Core/Samples/SplitMix64.h"

namespace varnel {
namespace simulated_sample_generator_tests {

using std::chrono::seconds;

// Offsets are in whole seconds, so tests can line up call dates such as at(2 * i) and compare them
// exactly.
Date at(int second) { return Date(seconds(1'800'000'000 + second)); }

TEST(SimulatedSampleGeneratorTests, SplitMix64GivesTheReferenceSequence) {
    struct Case {
        std::uint64_t seed;
        std::vector<std::uint64_t> outputs;
    };
    // Each seed's outputs must come out in this order. Any change to the state step or the mixing
    // changes every entry.
    const std::vector<Case> cases{
        {0, {0xE220'A839'7B1D'CDAF, 0x6E78'9E6A'A1B9'65F4, 0x06C4'5D18'8009'454F, 0xF88B'B8A8'724C'81EC}},
        {1'234'567,
         {6457827717110365317u, 3203168211198807973u, 9817491932198370423u, 4593380528125082431u,
          16408922859458223821u}},
    };
    for (const Case& c : cases) {
        SplitMix64 random{c.seed};
        for (std::size_t i = 0; i < c.outputs.size(); ++i) {
            EXPECT_EQ(random.next(), c.outputs[i]) << "seed " << c.seed << " draw " << i;
        }
    }
    // The top 53 bits of 0xE220A8397B1DCDAF, scaled to [0, 1).
    SplitMix64 random{0};
    // This is an exact comparison rather than DOUBLE_EQ, so the scaling to [0, 1) must match bit
    // for bit.
    EXPECT_EQ(random.nextUniform(), 0.8833108082136426);
    SplitMix64 lowest{0 - 0x9E37'79B9'7F4A'7C15};  // the next state is 0, whose mix is 0
    // This shows that the lower end of [0, 1) can be reached.
    EXPECT_EQ(lowest.nextUniform(), 0.0);
}

// Expected figures worked out by hand from the seed-0 draws u1 = 0.8833108082136426,
// u2 = 0.43152799704850997, u3 = 0.026433771592597743, u7 = 0.17386786595968284.
TEST(SimulatedSampleGeneratorTests, DrawsAreTakenInTheirOrder) {
    // The arguments are seed, hasBattery and an optional boot time; leaving the boot time out
    // makes the generator derive it from the first call.
    SimulatedSampleGenerator generator(0, true, std::nullopt);
    const sampling::SampleBatch batch = generator.next(at(0), false);
    const double cpuLevel = 0.24132972931418278;  // 0.18 + 0.16 u1 − 0.08
    // The one-minute and fifteen-minute load averages are 18 and 12 times the CPU level, so
    // dividing by 18 recovers the level.
    EXPECT_DOUBLE_EQ(batch.cpu->loadAverage->oneMinute, 18 * cpuLevel);
    EXPECT_DOUBLE_EQ(batch.cpu->loadAverage->fifteenMinutes, 12 * cpuLevel);
    EXPECT_DOUBLE_EQ(*batch.memory->pressureFraction, 0.31863055994097017);  // 0.62 + 0.02 u2 − 0.01 − 0.3
    EXPECT_DOUBLE_EQ(batch.network->total.inBytesPerSecond, 238987.48234148324);
    EXPECT_DOUBLE_EQ(batch.cpu->cores[0].usage.user, 0.10044306237146133);  // 0.7 (cpuLevel + 0.3 u7 − 0.15)
}

// A call takes 24 draws without the processes and 32 with them: the next call's first draw is
// the 25th or the 33rd of the sequence.
TEST(SimulatedSampleGeneratorTests, ProcessesTakeEightMoreDraws) {
    const struct {
        bool includeProcesses;
        double nextCPULevel;  // 0.24132972931418278 + 0.16 u − 0.08 with u the 25th or 33rd draw
    } cases[] = {{false, 0.2997574811592302}, {true, 0.16913711785404384}};
    for (const auto& c : cases) {
        SimulatedSampleGenerator generator(0, true, std::nullopt);
        (void)generator.next(at(0), c.includeProcesses);
        const sampling::SampleBatch second = generator.next(at(2), false);
        EXPECT_DOUBLE_EQ(second.cpu->loadAverage->oneMinute, 18 * c.nextCPULevel) << c.includeProcesses;
    }
}

TEST(SimulatedSampleGeneratorTests, SameSeedAndCallsGiveTheSameBatches) {
    SimulatedSampleGenerator a(7, true, std::nullopt);
    SimulatedSampleGenerator b(7, true, std::nullopt);
    SimulatedSampleGenerator other(8, true, std::nullopt);
    bool differs = false;
    for (int i = 0; i < 300; ++i) {
        // Asking for processes on every third call varies the draw count between calls, so the two
        // generators stay in step only if they take draws the same way.
        const bool processes = i % 3 == 0;
        const sampling::SampleBatch batch = a.next(at(2 * i), processes);
        ASSERT_EQ(batch, b.next(at(2 * i), processes)) << "call " << i;
        // This only needs one difference over the 300 calls, since a single batch could match by
        // chance.
        differs = differs || batch != other.next(at(2 * i), processes);
    }
    EXPECT_TRUE(differs);
}

TEST(SimulatedSampleGeneratorTests, FiguresStayWithinTheirRanges) {
    SimulatedSampleGenerator generator(123, true, std::nullopt);
    // Calls are 2 s apart, matching the batch's expected interval.
    for (int call = 1; call <= 4000; ++call) {
        const sampling::SampleBatch batch = generator.next(at(2 * call), true);
        const sampling::CPUSample& cpu = *batch.cpu;
        const double cpuLevel = cpu.loadAverage->oneMinute / 18;
        // The 1e-12 margins allow for rounding in the division by 18 and in the sums.
        ASSERT_GE(cpuLevel, 0.02 - 1e-12);
        ASSERT_LE(cpuLevel, 0.95 + 1e-12);
        for (const sampling::CoreUsage& core : cpu.cores) {
            ASSERT_GE(core.usage.user, 0);
            ASSERT_LE(core.usage.user + core.usage.system, 1 + 1e-12);
        }
        const sampling::MemorySample& memory = *batch.memory;
        // Adding 0.3 undoes the offset in pressureFraction, as in the 0.62 + 0.02 u2 − 0.01 − 0.3
        // figure of the draw-order test.
        const double memoryLevel = *memory.pressureFraction + 0.3;
        ASSERT_GE(memoryLevel, 0.3 - 1e-12);
        ASSERT_LE(memoryLevel, 0.95 + 1e-12);
        // Pressure is warning only above 0.9, and at most 0.95 can be reached, so critical never
        // appears.
        ASSERT_EQ(memory.pressure,
                  memoryLevel > 0.9 ? sampling::MemoryPressure::warning : sampling::MemoryPressure::normal);
        ASSERT_LE(memory.used() + memory.free, memory.physical);
        const sampling::TransferRates& network = batch.network->total;
        ASSERT_GE(network.inBytesPerSecond, 0);
        ASSERT_LE(network.inBytesPerSecond, 50'000'000);
        ASSERT_GE(network.outBytesPerSecond, 0);
        ASSERT_LE(network.outBytesPerSecond, 10'000'000);
        const sampling::DiskIORates& disks = batch.disks->total;
        ASSERT_GE(disks.readBytesPerSecond, 0);
        ASSERT_LE(disks.readBytesPerSecond, 500'000'000);
        ASSERT_GE(disks.writeBytesPerSecond, 0);
        ASSERT_LE(disks.writeBytesPerSecond, 300'000'000);
        for (const sampling::ProcessUsage& process : batch.processes->topByCPU)
            ASSERT_GE(process.cpu, 0);
        // The charge drains by 0.0005 a call from 0.8; after 1,500 calls it is a hair above 0.05.
        if (call <= 1500) {
            ASSERT_NEAR(batch.battery->charge, 0.8 - 0.0005 * call, 1e-9) << call;
            ASSERT_GT(batch.battery->charge, 0.05) << call;
        } else {
            // From call 1,501 the charge is held exactly at 0.05 instead of draining further.
            ASSERT_EQ(batch.battery->charge, 0.05) << call;
        }
    }
}

TEST(SimulatedSampleGeneratorTests, BatteryAndProcessesFollowTheFlags) {
    SimulatedSampleGenerator generator(1, false, std::nullopt);
    sampling::SampleBatch batch = generator.next(at(0), false);
    // With no battery, the batch leaves the battery out and lists it as the only unavailable
    // module.
    EXPECT_FALSE(batch.battery);
    EXPECT_EQ(batch.unavailable, ModuleSet{ModuleID::battery});
    EXPECT_FALSE(batch.processes);

    // Turning the battery on between calls takes effect on the next batch.
    generator.setHasBattery(true);
    EXPECT_TRUE(generator.hasBattery());
    batch = generator.next(at(2), true);
    ASSERT_TRUE(batch.battery);
    EXPECT_TRUE(batch.unavailable.isEmpty());
    // The time to empty is derived from the charge itself, so it scales with that charge.
    EXPECT_DOUBLE_EQ(*batch.battery->timeToEmpty, batch.battery->charge * 43'200);
    EXPECT_EQ(batch.battery->timestamp, at(2));
    ASSERT_TRUE(batch.processes);
}

TEST(SimulatedSampleGeneratorTests, BatchIsCompleteAndDatedThroughout) {
    SimulatedSampleGenerator generator(5, true, std::nullopt);
    const sampling::SampleBatch batch = generator.next(at(10), true);
    // Every record in the batch carries the call's date, not a date of its own.
    EXPECT_EQ(batch.timestamp, at(10));
    for (Date date : {batch.cpu->timestamp, batch.memory->timestamp, batch.network->timestamp,
                      batch.disks->timestamp, batch.processes->timestamp}) {
        EXPECT_EQ(date, at(10));
    }
    EXPECT_EQ(batch.expectedInterval, 2);
    // The generator never fills GPU, per-process network, bar interval or extension data.
    EXPECT_FALSE(batch.gpu);
    EXPECT_FALSE(batch.networkProcesses);
    EXPECT_FALSE(batch.barInterval);
    EXPECT_TRUE(batch.extensions.isEmpty());

    // Boot time: three days before the first call's date, and kept from then on.
    EXPECT_EQ(batch.cpu->bootTime, at(10) - seconds(259'200));
    EXPECT_EQ(generator.next(at(500), false).cpu->bootTime, at(10) - seconds(259'200));
    // A boot time given to the constructor is used as it stands instead of the three-day rule.
    SimulatedSampleGenerator booted(5, true, at(-40));
    EXPECT_EQ(booted.next(at(10), false).cpu->bootTime, at(-40));

    // 18 CPUs: ids 0…11 at level 1 ("Performance", 12), ids 12…17 at level 0 ("Super", 6); each
    // level's usage is the mean of its cores, the total the mean of all.
    const sampling::CPUSample& cpu = *batch.cpu;
    ASSERT_EQ(cpu.cores.size(), 18u);
    ASSERT_EQ(cpu.performanceLevels.size(), 2u);
    EXPECT_EQ(cpu.performanceLevels[0], (sampling::PerformanceLevel{0, "Super", 6}));
    EXPECT_EQ(cpu.performanceLevels[1], (sampling::PerformanceLevel{1, "Performance", 12}));
    // Only the user shares are summed, one slot for each performance level, and those levels are 0
    // and 1.
    sampling::CPUUsage sums[2];
    for (const sampling::CoreUsage& core : cpu.cores) {
        EXPECT_EQ(core.performanceLevel, core.id < 12 ? 1 : 0);
        // system is 3/7 of user, so the two split a core's share 0.7 to 0.3, matching the 0.7
        // factor on u7 in the draw-order test.
        EXPECT_DOUBLE_EQ(core.usage.system, core.usage.user * 3 / 7);
        sums[core.performanceLevel].user += core.usage.user;
    }
    ASSERT_EQ(cpu.levelUsage.size(), 2u);
    EXPECT_DOUBLE_EQ(cpu.levelUsage[0].user, sums[0].user / 6);
    EXPECT_DOUBLE_EQ(cpu.levelUsage[1].user, sums[1].user / 12);
    EXPECT_DOUBLE_EQ(cpu.total.user, (sums[0].user + sums[1].user) / 18);

    const sampling::MemorySample& memory = *batch.memory;
    EXPECT_EQ(memory.physical, 51'539'607'552u);
    EXPECT_EQ(memory.wired, memory.compressed);
    EXPECT_EQ(memory.cachedFiles, memory.free);

    ASSERT_EQ(batch.network->interfaces.size(), 1u);
    // With one interface and one device, each one's rates equal the batch total.
    EXPECT_EQ(batch.network->interfaces[0].rates, batch.network->total);
    ASSERT_EQ(batch.disks->volumes.size(), 2u);
    // The first volume is the root.
    EXPECT_EQ(batch.disks->rootVolume(), &batch.disks->volumes[0]);
    ASSERT_EQ(batch.disks->devices.size(), 1u);
    EXPECT_EQ(batch.disks->devices[0].rates, batch.disks->total);

    const sampling::ProcessSample& processes = *batch.processes;
    ASSERT_EQ(processes.topByCPU.size(), 8u);
    // The same eight processes fill both the CPU and the memory lists.
    EXPECT_EQ(processes.topByMemory, processes.topByCPU);
    EXPECT_EQ(processes.topByCPU[0].name, "Safari");
    EXPECT_EQ(processes.topByCPU[7].name, "Photos");
    EXPECT_EQ(processes.topByCPU[7].id, 507);
    EXPECT_EQ(processes.topByCPU[2].memory, 1'073'741'824u);
    EXPECT_TRUE(processes.topByDisk.empty());
    EXPECT_TRUE(processes.topByEnergy.empty());
}

}  // namespace simulated_sample_generator_tests
}  // namespace varnel
