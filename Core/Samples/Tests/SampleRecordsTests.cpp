/*
 * Checks the derived figures and value rules of the sample record types through small tables of
 * inputs and expected results. The figures covered are CPU total and idle shares, memory and
 * volume usage shares, and battery health. The value rules covered are exact string round trips of
 * the enumerations, root-volume and primary-interface lookup, and which fields take part in
 * equality and hashing. Each table row is run in a loop, and the failure message or scoped trace
 * prints that row's inputs. The tests share only two constants, a quiet NaN and the largest 64-bit
 * byte count, used for the NaN and overflow rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Core/Samples/BatterySample.h"
#include "Core/Samples/CPUSample.h"
#include "Core/Samples/DisksSample.h"
#include "Core/Samples/GPUSample.h"
#include "Core/Samples/MemorySample.h"
#include "Core/Samples/NetworkSample.h"
#include "Core/Samples/ProcessSample.h"

namespace varnel {
namespace sample_records_tests {

// Feeds the NaN rows of the CPU table, where NaN in either share must count as a fully busy CPU.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Lets the volume rows push available plus purgeable past 64 bits, so the cap at the total has to
// work without wrapping.
constexpr std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max();

TEST(CPUUsageTests, TotalAndIdleClampAndTreatNaNAsFull) {
    struct Case {
        double user, system, total, idle;
    };
    // total is user + system capped at 1, and idle is 1 − total. For example, {0.7, 0.5} sums to
    // 1.2, which gives total 1 and idle 0, and NaN in either share gives the same 1 and 0. There
    // is no lower cap: {-0.2, 0} keeps total −0.2 and so idle 1.2.
    const Case cases[] = {
        {0.7, 0.5, 1, 0}, {0.25, 0.25, 0.5, 0.5}, {nan, 0.1, 1, 0},     {0.1, nan, 1, 0},
        {0, 0, 0, 1},     {1, 0, 1, 0},           {-0.2, 0, -0.2, 1.2},
    };
    for (const Case& c : cases) {
        const sampling::CPUUsage usage{c.user, c.system};
        EXPECT_DOUBLE_EQ(usage.total(), c.total) << c.user << " " << c.system;
        EXPECT_DOUBLE_EQ(usage.idle(), c.idle) << c.user << " " << c.system;
    }
    // The shared zero constant must equal a usage built from two zeros.
    EXPECT_EQ(sampling::CPUUsage::zero, (sampling::CPUUsage{0, 0}));
}

TEST(CPUSampleTests, EqualityCoversOptionalLoadAverageAndUptime) {
    sampling::CPUSample a;
    a.bootTime = Date(std::chrono::seconds(1000));
    a.timestamp = Date(std::chrono::milliseconds(4'500'500));
    // One level carries no name, so the optional name must survive the copy and still compare
    // equal.
    a.performanceLevels = {{0, "Performance", 4}, {1, std::nullopt, 4}};
    sampling::CPUSample b = a;
    EXPECT_EQ(a, b);
    // Setting the optional load average on one side alone must break equality.
    b.loadAverage = sampling::LoadAverage{1, 2, 3};
    EXPECT_NE(a, b);
    // uptime is timestamp minus boot time in seconds: 4,500,500 ms is 4,500.5 s, and minus the
    // 1,000 s boot time that gives 3,500.5.
    EXPECT_DOUBLE_EQ(a.uptime(), 3500.5);
    EXPECT_TRUE(a.cores.empty());
    EXPECT_TRUE(a.levelUsage.empty());
}

TEST(MemorySampleTests, UsedFractionGuardsZeroAndCapsAtOne) {
    struct Case {
        std::uint64_t physical, app, wired, compressed;
        std::uint64_t used;
        double fraction;
    };
    // used is app + wired + compressed, and the fraction is used ÷ physical. A physical of 0 gives
    // 0 instead of dividing by zero, and 110 of 100 is capped at 1.
    const Case cases[] = {
        {0, 5, 5, 5, 15, 0},
        {100, 60, 30, 20, 110, 1},
        {100, 20, 10, 5, 35, 0.35},
    };
    for (const Case& c : cases) {
        sampling::MemorySample sample;
        sample.physical = c.physical;
        sample.app = c.app;
        sample.wired = c.wired;
        sample.compressed = c.compressed;
        EXPECT_EQ(sample.used(), c.used);
        EXPECT_DOUBLE_EQ(sample.usedFraction(), c.fraction);
    }
}

TEST(RawTextTests, EnumerationsRoundTripExactly) {
    // Parsing is exact and case-sensitive: "Warning", "Charging" and "Wifi" are rejected rather
    // than matched loosely.
    EXPECT_EQ(sampling::memoryPressureFromString("critical"), sampling::MemoryPressure::critical);
    EXPECT_EQ(sampling::memoryPressureFromString("Warning"), std::nullopt);
    EXPECT_EQ(sampling::batteryStateFromString("pluggedNotCharging"),
              sampling::BatteryState::pluggedNotCharging);
    EXPECT_EQ(sampling::batteryStateFromString("Charging"), std::nullopt);
    EXPECT_EQ(sampling::networkInterfaceKindFromString("Wifi"), std::nullopt);
    EXPECT_EQ(sampling::networkInterfaceKindFromString("tunnel"), sampling::NetworkInterfaceKind::tunnel);
    // Every listed case must come back unchanged through toString followed by the parser.
    for (auto p : {sampling::MemoryPressure::normal, sampling::MemoryPressure::warning,
                   sampling::MemoryPressure::critical}) {
        EXPECT_EQ(sampling::memoryPressureFromString(toString(p)), p);
    }
    for (auto s : {sampling::BatteryState::charging, sampling::BatteryState::discharging,
                   sampling::BatteryState::pluggedNotCharging, sampling::BatteryState::charged}) {
        EXPECT_EQ(sampling::batteryStateFromString(toString(s)), s);
    }
}

TEST(NetworkInterfaceKindTests, OnlyPhysicalKindsCountTowardTotal) {
    struct Case {
        sampling::NetworkInterfaceKind kind;
        bool counts;
    };
    // In this table only wifi, ethernet and cellular count toward the total; tunnel, bridge and
    // other do not.
    const Case cases[] = {
        {sampling::NetworkInterfaceKind::wifi, true},     {sampling::NetworkInterfaceKind::ethernet, true},
        {sampling::NetworkInterfaceKind::cellular, true}, {sampling::NetworkInterfaceKind::tunnel, false},
        {sampling::NetworkInterfaceKind::bridge, false},  {sampling::NetworkInterfaceKind::other, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countsTowardTotal(c.kind), c.counts) << toString(c.kind);
        EXPECT_EQ(sampling::networkInterfaceKindFromString(toString(c.kind)), c.kind);
    }
}

TEST(VolumeSampleTests, PurgeableAwareFigures) {
    struct Case {
        std::uint64_t total, available;
        std::optional<std::uint64_t> purgeable;
        std::uint64_t used, availableIncludingPurgeable, usedExcludingPurgeable;
        double usedFraction, usedFractionExcludingPurgeable;
    };
    // used is total − available, floored at 0, which is why 150 available of 100 gives 0.
    // availableIncludingPurgeable is available + purgeable, capped at the total: 30 + 90 gives
    // 100. usedExcludingPurgeable is total minus that sum, and both fractions divide by the total,
    // giving 0 when the total is 0. In the last row the used byte 1 is divided by maxBytes
    // converted to double.
    const Case cases[] = {
        {100, 30, std::nullopt, 70, 30, 70, 0.7, 0.7},
        {100, 30, 20, 70, 50, 50, 0.7, 0.5},
        {100, 30, 90, 70, 100, 0, 0.7, 0},
        {0, 0, std::nullopt, 0, 0, 0, 0, 0},
        {100, 150, std::nullopt, 0, 100, 0, 0, 0},
        // The sum of available and purgeable does not fit in 64 bits.
        {100, 50, maxBytes, 50, 100, 0, 0.5, 0},
        {maxBytes, maxBytes - 1, 2, 1, maxBytes, 0, 1 / 1.8446744073709552e19, 0},
    };
    for (const Case& c : cases) {
        sampling::VolumeSample volume;
        volume.totalBytes = c.total;
        volume.availableBytes = c.available;
        volume.purgeableBytes = c.purgeable;
        // The scoped trace prints an absent purgeable as 0.
        SCOPED_TRACE(::testing::Message() << c.total << " " << c.available << " " << c.purgeable.value_or(0));
        EXPECT_EQ(volume.usedBytes(), c.used);
        EXPECT_EQ(volume.availableIncludingPurgeable(), c.availableIncludingPurgeable);
        EXPECT_EQ(volume.usedExcludingPurgeable(), c.usedExcludingPurgeable);
        EXPECT_DOUBLE_EQ(volume.usedFraction(), c.usedFraction);
        EXPECT_DOUBLE_EQ(volume.usedFractionExcludingPurgeable(), c.usedFractionExcludingPurgeable);
    }
}

// A file system that keeps blocks for root (ext4's 5 %): the share is df's, used ÷ (used +
// available), where used = total − free; a free figure outside available…total counts at its bound.
TEST(VolumeSampleTests, ReservedBlocksAreNeitherUsedNorAvailable) {
    struct Case {
        std::uint64_t total, available, free;
        std::optional<std::uint64_t> purgeable;
        std::uint64_t used, usedExcludingPurgeable;
        double usedFraction, usedFractionExcludingPurgeable;
    };
    // In the first row used is 1000 − 700 = 300, and the share is 300 ÷ (300 + 650) = 300/950. In
    // the fourth row purgeable takes only the used side down, to 200, and the denominator stays
    // 950. In the last row free 2000 is above the total, counts as 1000, and makes used 0.
    const Case cases[] = {
        {1000, 650, 700, std::nullopt, 300, 300, 300.0 / 950, 300.0 / 950},
        {1000, 0, 50, std::nullopt, 950, 950, 1, 1},
        {1000, 950, 1000, std::nullopt, 0, 0, 0, 0},
        {1000, 650, 700, 100, 300, 200, 300.0 / 950, 200.0 / 950},
        {1000, 650, 2000, std::nullopt, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        sampling::VolumeSample volume;
        volume.totalBytes = c.total;
        volume.availableBytes = c.available;
        volume.freeBytes = c.free;
        volume.purgeableBytes = c.purgeable;
        SCOPED_TRACE(::testing::Message() << c.total << " " << c.available << " " << c.free);
        EXPECT_EQ(volume.usedBytes(), c.used);
        EXPECT_EQ(volume.usedExcludingPurgeable(), c.usedExcludingPurgeable);
        EXPECT_DOUBLE_EQ(volume.usedFraction(), c.usedFraction);
        EXPECT_DOUBLE_EQ(volume.usedFractionExcludingPurgeable(), c.usedFractionExcludingPurgeable);
    }
}

TEST(DisksAndNetworkSampleTests, RootPrimaryAndCompleteness) {
    sampling::DisksSample disks;
    // A fresh sample counts its total as complete and, with no volumes, has no root.
    EXPECT_TRUE(disks.isTotalComplete);
    EXPECT_EQ(disks.rootVolume(), nullptr);
    disks.volumes.resize(3);
    disks.volumes[0].id = "/data";
    disks.volumes[1].id = "/";
    disks.volumes[1].isRoot = true;
    disks.volumes[2].id = "/other";
    disks.volumes[2].isRoot = true;
    // Two volumes are marked as root, and the lookup must return the first of them in vector
    // order, "/".
    ASSERT_NE(disks.rootVolume(), nullptr);
    EXPECT_EQ(disks.rootVolume()->id, "/");

    sampling::NetworkSample network;
    EXPECT_TRUE(network.isTotalComplete);
    network.interfaces.resize(2);
    // Interfaces exist but none is marked primary, so the lookup still gives null.
    EXPECT_EQ(network.primary(), nullptr);
    network.interfaces[1].id = "eth0";
    network.interfaces[1].isPrimary = true;
    ASSERT_NE(network.primary(), nullptr);
    EXPECT_EQ(network.primary()->id, "eth0");
}

TEST(BatterySampleTests, HealthNeedsBothCapacitiesAndAPositiveDesign) {
    struct Case {
        std::optional<std::int64_t> nominal, design;
        std::optional<double> health;
    };
    // health is nominal ÷ design only when both are present and design is above 0. 5200/5000 gives
    // 1.04 because there is no cap at 1, while a design of 0 or −5 gives no value.
    const Case cases[] = {
        {5200, 5000, 1.04},
        {5200, 0, std::nullopt},
        {std::nullopt, 5000, std::nullopt},
        {5200, std::nullopt, std::nullopt},
        {4000, -5, std::nullopt},
        {2500, 5000, 0.5},
    };
    for (const Case& c : cases) {
        sampling::BatterySample sample;
        sample.nominalCapacity = c.nominal;
        sample.designCapacity = c.design;
        // Presence is asserted first so that dereferencing both optionals below is valid.
        ASSERT_EQ(sample.health().has_value(), c.health.has_value());
        if (c.health) {
            EXPECT_DOUBLE_EQ(*sample.health(), *c.health);
        }
    }
}

TEST(BatteryHistoryValueTests, PowerSamplesIsNotPartOfIdentity) {
    // Building with a power reading sets powerSamples to 1, and building without one sets it to 0.
    const sampling::BatteryHistoryValue withoutPower(0.5, std::nullopt);
    const sampling::BatteryHistoryValue withPower(0.5, 12.5);
    EXPECT_EQ(withoutPower.powerSamples, 0);
    EXPECT_EQ(withPower.powerSamples, 1);
    sampling::BatteryHistoryValue summed = withPower;
    summed.powerSamples = 3;
    // Changing only powerSamples must leave both equality and the hash as they were.
    EXPECT_EQ(summed, withPower);
    EXPECT_EQ(std::hash<sampling::BatteryHistoryValue>{}(summed),
              std::hash<sampling::BatteryHistoryValue>{}(withPower));
    EXPECT_NE(withoutPower, withPower);
}

TEST(ChargeHoldTests, CasesAndAssociatedValuesDecideEquality) {
    EXPECT_NE(sampling::ChargeHold::chargeLimit(80), sampling::ChargeHold::chargeLimit(std::nullopt));
    EXPECT_EQ(sampling::ChargeHold::chargeLimit(80), sampling::ChargeHold::chargeLimit(80));
    EXPECT_NE(sampling::ChargeHold::onHold(), sampling::ChargeHold::unknown());
    EXPECT_NE(sampling::ChargeHold::other(2), sampling::ChargeHold::other(3));
    // Five values are inserted and one is a repeat of chargeLimit(80), so four remain. Hash and
    // equality must agree on both the case and its associated value.
    std::unordered_set<sampling::ChargeHold> holds{
        sampling::ChargeHold::chargeLimit(80), sampling::ChargeHold::chargeLimit(80),
        sampling::ChargeHold::onHold(), sampling::ChargeHold::unknown(), sampling::ChargeHold::other(2)};
    EXPECT_EQ(holds.size(), 4U);
}

TEST(NetworkProcessSampleTests, ReaderDefaultsLeaveTotalsAbsent) {
    // A default sample leaves both totals absent rather than 0.
    sampling::NetworkProcessSample sample;
    EXPECT_FALSE(sample.totalInRate.has_value());
    EXPECT_FALSE(sample.totalOutRate.has_value());
    sampling::NetworkProcessSample other = sample;
    other.totalInRate = 0;
    // A total of 0 is a reading, so it must not compare equal to an absent total.
    EXPECT_NE(sample, other);
}

TEST(GPUSampleTests, AbsentDiffersFromZero) {
    sampling::GPUSample a;
    sampling::GPUSample b;
    // A utilization of 0 must differ from no utilization at all.
    b.deviceUtilization = 0;
    EXPECT_NE(a, b);
    EXPECT_EQ((sampling::GPUHistoryValue{0.1, 0.2, 0.3}), (sampling::GPUHistoryValue{0.1, 0.2, 0.3}));
}

}  // namespace sample_records_tests
}  // namespace varnel
