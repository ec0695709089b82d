/*
 * Checks SamplingPlan against a table of rows, each giving a demand map, a configuration and
 * conditions, with optional expected fields and a list of probes. check compares only the fields a
 * row sets, then dispatches each probe with std::visit to the matching plan query, evaluated at a
 * fixed instant. Further tests cover the fields copied straight from the configuration, and
 * SamplingPlanMemo, which rebuilds only when demand, configuration or conditions change. A seeded
 * random run asserts the plan's invariants over twenty thousand inputs. Rows use standard() unless
 * they build a changed copy through the with* helpers.
 */
#include "Core/Sampling/SamplingPlan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "Core/Sampling/BackgroundSchedule.h"
#include "Foundation/Overloaded.h"

namespace varnel {

// Readable failure messages for the table below.
static void PrintTo(const DemandMap& map, std::ostream* out) {
    *out << '{';
    // Prints the entries in allModuleIDs order with their raw bits in hex, then restores decimal
    // output for the rest of the message.
    for (ModuleID module : allModuleIDs) {
        if (map.contains(module))
            *out << ' ' << toString(module) << ":0x" << std::hex << map.valueOr(module).rawValue()
                 << std::dec;
    }
    *out << " }";
}

namespace sampling_plan_tests {

using namespace std::chrono_literals;

// Short names keep the rows below compact.
constexpr Demand menuBar = Demand::menuBar;
constexpr Demand detail = Demand::detail;
constexpr Demand gpuUsage = Demand::gpuUsage;
constexpr Demand processes = Demand::processes;
constexpr Demand gpu = Demand::gpu;
constexpr Demand background = Demand::background;
constexpr Demand live = Demand::live;

// Module names for the same purpose.
constexpr ModuleID cpu = ModuleID::cpu;
constexpr ModuleID memory = ModuleID::memory;
constexpr ModuleID network = ModuleID::network;
constexpr ModuleID disks = ModuleID::disks;
constexpr ModuleID battery = ModuleID::battery;
constexpr ModuleID weather = ModuleID::weather;
constexpr ModuleID sensors = ModuleID::sensors;

// Fed in as factors; the rows expect NaN to be stored as 1 and infinity as 100.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

/// The application's configuration: bar 2 s, detail 1 s, factors 2.5 and 5, processes 8 every
/// 3 s (10 s when stretched), background 5 s.
SamplingConfiguration standard() { return {2s, 1s, 2.5, 5, 8, 3s, 10s}; }

// Each helper starts from standard() and changes only the setting it names.
SamplingConfiguration withBar(Duration bar) {
    SamplingConfiguration c = standard();
    c.setInterval(bar);
    return c;
}
SamplingConfiguration withDetail(Duration detailInterval) {
    SamplingConfiguration c = standard();
    c.setDetailInterval(detailInterval);
    return c;
}
SamplingConfiguration withBackground(Duration interval) {
    SamplingConfiguration c = standard();
    c.setBackgroundInterval(interval);
    return c;
}
// Both factors change together; the rows store 0, -1 and NaN as 1, and infinity and 1e300 as 100.
SamplingConfiguration withFactors(double constrained, double critical) {
    SamplingConfiguration c = standard();
    c.setConstrainedMultiplier(constrained);
    c.setCriticalMultiplier(critical);
    return c;
}
// The count may be negative; the plan carries a negative count as 0.
SamplingConfiguration withTopProcesses(std::int64_t count, bool networkProcesses) {
    SamplingConfiguration c = standard();
    c.setTopProcessCount(count);
    c.setNetworkProcesses(networkProcesses);
    return c;
}

// The user is present with no power flags; each set below adds flags to an active session.
constexpr SamplingConditions present{.isSessionActive = true};
constexpr SamplingConditions lowPower{.isSessionActive = true, .isLowPowerMode = true};
constexpr SamplingConditions batteryLow{.isSessionActive = true, .isBatteryLow = true};
constexpr SamplingConditions critical{.isSessionActive = true, .isBatteryCritical = true};
constexpr SamplingConditions criticalInLowPower{
    .isSessionActive = true, .isLowPowerMode = true, .isBatteryCritical = true};
// Rows using this set or the next one expect away behaviour: of the demand, only cpu GPU use is
// kept.
constexpr SamplingConditions displayAsleep{.isDisplayAsleep = true, .isSessionActive = true};
constexpr SamplingConditions screenLockedOnLowBattery{
    .isScreenLocked = true, .isSessionActive = true, .isBatteryLow = true};

/// The fields a row checks; an absent one is not checked.
struct Expected {
    // Each field is compared only when set, so a row checks just what it names.
    std::optional<DemandMap> demand{};
    std::optional<bool> isBackgroundOnly{};
    std::optional<Duration> backgroundInterval{};
    std::optional<Duration> interval{};
    std::optional<Duration> baseInterval{};
    std::optional<Duration> barInterval{};
    std::optional<Duration> tolerance{};
    std::optional<Duration> processInterval{};
    std::optional<std::int64_t> topProcessCount{};
};

// The expected hasOwnCadence result for one module.
struct OwnCadence {
    ModuleID module;
    bool expected;
};
/// isDue with the last read `sinceLastRead` before the pass (absent: never read).
struct Due {
    ModuleID module;
    std::optional<Duration> sinceLastRead;
    bool expected;
};
// A nullopt module asks for the age without naming a module.
struct BaselineAge {
    std::optional<ModuleID> module;
    Duration expected;
};
/// needsImmediatePass of the row's plan after the plan of the old inputs (same conditions).
struct ImmediateAfter {
    DemandMap oldDemand;
    SamplingConfiguration oldConfiguration;
    bool expected;
};
// processStorage defaults to false, so most rows give only the first three.
struct Wants {
    bool processes;
    bool networkProcesses;
    bool gpu;
    bool processStorage = false;
};
using Probe = std::variant<OwnCadence, Due, BaselineAge, ImmediateAfter, Wants>;

// One table entry: the plan's inputs, the fields to compare and the queries to run.
struct Row {
    const char* name;
    DemandMap demand;
    SamplingConfiguration configuration;
    SamplingConditions conditions;
    Expected expected;
    std::vector<Probe> probes{};
};

// Compares each set field, then runs the probes in order against the same plan.
void check(const SamplingPlan& plan, const Row& row) {
    const Expected& e = row.expected;
    if (e.demand) {
        // In the rows the demand is filtered: empty entries, live on cpu and background beside
        // memory's menu bar are dropped, and with the user away only cpu GPU use remains.
        EXPECT_EQ(plan.demand, *e.demand);
    }
    if (e.isBackgroundOnly) {
        // True when every kept entry is background alone, after processes are dropped; cpu GPU use
        // beside a background module makes it false.
        EXPECT_EQ(plan.isBackgroundOnly, *e.isBackgroundOnly);
    }
    if (e.backgroundInterval) {
        // Low battery stretches it by the constrained factor, 5 s × 2.5 = 12.5 s; with a factor of
        // 1 it stays 5 s.
        EXPECT_EQ(plan.backgroundInterval, *e.backgroundInterval);
    }
    if (e.interval) {
        // From the rows: a 2 s bar, 1 s detail or 500 ms live read sets it. Low Power Mode
        // multiplies by 2.5 (2 s → 5 s), a critical battery by 5 (2 s → 10 s, 1 s detail → 5 s),
        // and a background-only plan takes the background interval.
        EXPECT_EQ(plan.interval, *e.interval);
    }
    if (e.baseInterval) {
        // Ignores live reads: live sensors give a 500 ms interval but a 2 s base.
        EXPECT_EQ(plan.baseInterval, *e.baseInterval);
    }
    if (e.barInterval) {
        // Stays at the stretched bar cadence even when detail makes the pass faster: 10 s against
        // a 5 s interval with a critical battery.
        EXPECT_EQ(plan.barInterval, *e.barInterval);
    }
    if (e.tolerance) {
        // In the rows: half the interval when it equals the bar interval (2 s → 1 s), a quarter
        // when the pass is faster (1 s → 250 ms, 500 ms → 125 ms), five sixths for a
        // background-only plan (5 s → about 4.167 s), and the whole interval when the user is away
        // with nothing kept.
        EXPECT_EQ(plan.tolerance, *e.tolerance);
    }
    if (e.processInterval) {
        // 3 s normally, the configured 10 s in Low Power Mode, and 3 s × 5 = 15 s when the battery
        // is critical.
        EXPECT_EQ(plan.processInterval, *e.processInterval);
    }
    if (e.topProcessCount) {
        EXPECT_EQ(plan.topProcessCount, *e.topProcessCount);
    }

    // Fixed at 1000 s, so now minus any probe's sinceLastRead stays positive.
    const ContinuousInstant now(1000s);
    for (const Probe& probe : row.probes) {
        std::visit(
            Overloaded{
                [&](const OwnCadence& p) {
                    // In the rows it is false whenever the pass runs at the bar interval, and for
                    // weather, for background-only entries and for the module with detail; cpu
                    // beside a faster detail or live read has its own cadence.
                    EXPECT_EQ(plan.hasOwnCadence(p.module), p.expected)
                        << "hasOwnCadence " << toString(p.module);
                },
                [&](const Due& p) {
                    std::optional<ContinuousInstant> lastRead;
                    // An absent sinceLastRead stays nullopt, meaning the module was never read.
                    if (p.sinceLastRead) lastRead = now - *p.sinceLastRead;
                    // A module with its own cadence is due once the time since its last read
                    // reaches barInterval minus half the interval: 2 s − 0.5 s = 1.5 s at a 1 s
                    // pass, so 1499 ms is not due; and 10 s − 2.5 s = 7.5 s with a 10 s bar. A
                    // module never read, or without its own cadence, is due at once.
                    EXPECT_EQ(plan.isDue(p.module, lastRead, now), p.expected)
                        << "isDue " << toString(p.module) << " after "
                        << (p.sinceLastRead ? std::to_string(p.sinceLastRead->count()) + " ns" : "no read");
                },
                [&](const BaselineAge& p) {
                    // Three times the cadence the module is read at, and at least 5 s: cpu at a 2
                    // s bar gives 6 s, a 10 s bar 30 s, a 5 s background 15 s, 12.5 s gives 37.5
                    // s, and a 1 s detail read gives 3 s, raised to 5 s. Without a module it
                    // follows the pass interval the same way.
                    EXPECT_EQ(plan.maxBaselineAge(p.module), p.expected)
                        << "maxBaselineAge " << (p.module ? toString(*p.module) : "no module");
                },
                [&](const ImmediateAfter& p) {
                    // Built with the row's own conditions, so only demand and configuration differ
                    // between the two plans.
                    const SamplingPlan old(p.oldDemand, p.oldConfiguration, row.conditions);
                    // In the rows, true when a module gains a read part (detail, a bit, or a new
                    // module with menu bar) or the interval shortens outside a background-only
                    // plan; false when parts are only removed, only background is gained, or the
                    // interval lengthens.
                    EXPECT_EQ(plan.needsImmediatePass(old), p.expected) << "needsImmediatePass";
                },
                [&](const Wants& p) {
                    // In the rows, a process list needs detail plus processes and a positive
                    // count. The disks list also wants storage counters, and the network list
                    // needs the configuration's allowance and is reported only by
                    // wantsNetworkProcesses.
                    EXPECT_EQ(plan.wantsProcesses(), p.processes) << "wantsProcesses";
                    EXPECT_EQ(plan.wantsNetworkProcesses(), p.networkProcesses) << "wantsNetworkProcesses";
                    EXPECT_EQ(SamplingPlan::wantsGPU(plan.demand), p.gpu) << "wantsGPU";
                    EXPECT_EQ(plan.wantsProcessStorage(), p.processStorage) << "wantsProcessStorage";
                },
            },
            probe);
    }
}

// Every worked value and edge case of the plan, built with the application's configuration
// unless a row says otherwise.
TEST(SamplingPlanTests, WorkedValuesAndEdgeCases) {
    const Row rows[] = {
        // Worked values.
        {"menu bar cpu",
         {{cpu, menuBar}},
         standard(),
         present,
         {.demand = DemandMap{{cpu, menuBar}},
          .isBackgroundOnly = false,
          .backgroundInterval = 5s,
          .interval = 2s,
          .baseInterval = 2s,
          .barInterval = 2s,
          .tolerance = 1s,
          .processInterval = 3s,
          .topProcessCount = 8},
         {OwnCadence{cpu, false}, Due{cpu, 100ms, true}, OwnCadence{weather, false}, BaselineAge{cpu, 6s},
          BaselineAge{std::nullopt, 6s}, Wants{false, false, false}}},
        {"detail on memory",
         {{cpu, menuBar}, {memory, detail}},
         standard(),
         present,
         {.interval = 1s, .baseInterval = 1s, .barInterval = 2s, .tolerance = 250ms},
         {OwnCadence{cpu, true}, OwnCadence{memory, false}, OwnCadence{network, true}, Due{cpu, 1500ms, true},
          Due{cpu, 1499ms, false}, Due{cpu, std::nullopt, true}, Due{memory, 1ms, true}, BaselineAge{cpu, 6s},
          BaselineAge{memory, 5s}, BaselineAge{std::nullopt, 5s},
          ImmediateAfter{{{cpu, menuBar}, {memory, menuBar}}, standard(), true},
          ImmediateAfter{{{cpu, menuBar}}, standard(), true}}},
        {"menu bar cpu in Low Power Mode",
         {{cpu, menuBar}},
         standard(),
         lowPower,
         {.interval = 5s,
          .baseInterval = 5s,
          .barInterval = 5s,
          .tolerance = 2500ms,
          .processInterval = 10s}},
        {"live sensors",
         {{sensors, {menuBar, live}}},
         standard(),
         present,
         {.demand = DemandMap{{sensors, {menuBar, live}}},
          .interval = 500ms,
          .baseInterval = 2s,
          .barInterval = 2s,
          .tolerance = 125ms},
         {OwnCadence{sensors, true}, OwnCadence{cpu, true}, OwnCadence{weather, false},
          Due{sensors, 1750ms, true}, Due{sensors, 1749ms, false}, BaselineAge{sensors, 6s},
          BaselineAge{std::nullopt, 5s}}},
        {"background cpu and memory",
         {{cpu, background}, {memory, background}},
         standard(),
         present,
         {.demand = DemandMap{{cpu, background}, {memory, background}},
          .isBackgroundOnly = true,
          .backgroundInterval = 5s,
          .interval = 5s,
          .baseInterval = 5s,
          .barInterval = 5s,
          .tolerance = Duration(4'166'666'666)},
         {OwnCadence{cpu, false}, OwnCadence{memory, false}, Due{cpu, 1ms, true}, BaselineAge{cpu, 15s},
          BaselineAge{std::nullopt, 15s}, Wants{false, false, true}}},
        {"background cpu and memory on low battery",
         {{cpu, background}, {memory, background}},
         standard(),
         batteryLow,
         {.isBackgroundOnly = true,
          .backgroundInterval = 12500ms,
          .interval = 12500ms,
          .baseInterval = 12500ms,
          .barInterval = 12500ms,
          .tolerance = Duration(10'416'666'666),
          .processInterval = 3s}},

        // User present, nothing or little wanted.
        {"empty demand",
         {},
         standard(),
         present,
         {.demand = DemandMap{},
          .isBackgroundOnly = false,
          .interval = 2s,
          .baseInterval = 2s,
          .barInterval = 2s,
          .tolerance = 1s}},
        {"empty demand in Low Power Mode",
         {},
         standard(),
         lowPower,
         {.isBackgroundOnly = false,
          .interval = 5s,
          .baseInterval = 5s,
          .barInterval = 5s,
          .tolerance = 2500ms}},
        {"empty demand, battery critical",
         {},
         standard(),
         critical,
         {.isBackgroundOnly = false,
          .interval = 10s,
          .baseInterval = 10s,
          .barInterval = 10s,
          .tolerance = 5s}},
        {"an entry with an empty demand",
         {{cpu, Demand()}},
         standard(),
         present,
         {.demand = DemandMap{}, .isBackgroundOnly = false, .interval = 2s, .tolerance = 1s}},
        {"live on cpu is not carried",
         {{cpu, live}},
         standard(),
         present,
         {.demand = DemandMap{}, .interval = 2s}},

        // User away.
        {"away with GPU use",
         {{cpu, {menuBar, gpuUsage}}, {memory, detail}},
         withBackground(60s),
         displayAsleep,
         {.demand = DemandMap{{cpu, gpuUsage}},
          .isBackgroundOnly = false,
          .backgroundInterval = 5s,
          .interval = 10s,
          .baseInterval = 10s,
          .barInterval = 10s,
          .tolerance = 5s}},
        {"away with GPU use on low battery",
         {{cpu, gpuUsage}},
         standard(),
         screenLockedOnLowBattery,
         {.demand = DemandMap{{cpu, gpuUsage}}, .backgroundInterval = 5s, .interval = 10s, .tolerance = 5s}},
        {"away without GPU use",
         {{cpu, menuBar}, {memory, background}},
         withBar(3250ms),
         SamplingConditions{.isScreenLocked = true, .isSessionActive = true},
         {.demand = DemandMap{},
          .isBackgroundOnly = false,
          .backgroundInterval = 5s,
          .interval = 3250ms,
          .baseInterval = 3250ms,
          .barInterval = 3250ms,
          .tolerance = 3250ms}},
        {"away: GPU use counts only on cpu",
         {{memory, gpuUsage}, {sensors, {menuBar, live}}},
         standard(),
         SamplingConditions{},
         {.demand = DemandMap{}, .interval = 2s, .tolerance = 2s}},

        // GPU use with the user present.
        {"GPU use alone",
         {{cpu, gpuUsage}},
         standard(),
         present,
         {.demand = DemandMap{{cpu, gpuUsage}},
          .isBackgroundOnly = false,
          .interval = 5s,
          .baseInterval = 5s,
          .barInterval = 5s,
          .tolerance = 2500ms},
         {Wants{false, false, false}}},
        {"GPU use beside a background module is not background-only",
         {{cpu, gpuUsage}, {memory, background}},
         standard(),
         present,
         {.demand = DemandMap{{cpu, gpuUsage}, {memory, background}},
          .isBackgroundOnly = false,
          .interval = 5s,
          .barInterval = 5s},
         {OwnCadence{memory, false}, BaselineAge{memory, 15s}}},
        {"GPU use with a 10 s bar interval",
         {{cpu, {menuBar, gpuUsage}}},
         withBar(10s),
         present,
         {.interval = 5s, .baseInterval = 5s, .barInterval = 10s, .tolerance = 2500ms},
         {OwnCadence{cpu, true}, Due{cpu, 7500ms, true}, Due{cpu, 7499ms, false}, BaselineAge{cpu, 30s}}},

        // Background parts.
        {"background with processes becomes background only",
         {{cpu, {background, processes}}},
         standard(),
         present,
         {.demand = DemandMap{{cpu, background}}, .isBackgroundOnly = true, .interval = 5s}},
        {"unnamed bits beside background only",
         {{disks, Demand(0x280)}},
         standard(),
         present,
         {.demand = DemandMap{{disks, background}}, .isBackgroundOnly = true}},
        {"an unnamed bit alone is carried",
         {{disks, Demand(0x200)}},
         standard(),
         present,
         {.demand = DemandMap{{disks, Demand(0x200)}},
          .isBackgroundOnly = false,
          .interval = 2s,
          .tolerance = 1s}},
        {"cpu keeps background beside the menu bar",
         {{cpu, {menuBar, background}}},
         standard(),
         present,
         {.demand = DemandMap{{cpu, {menuBar, background}}}},
         {Wants{false, false, false}, ImmediateAfter{{}, standard(), true},
          ImmediateAfter{{{cpu, menuBar}}, standard(), false}}},
        {"cpu drops background beside gpu",
         {{cpu, {menuBar, gpu, background}}},
         standard(),
         present,
         {.demand = DemandMap{{cpu, {menuBar, gpu}}}},
         {Wants{false, false, true}}},
        {"cpu drops background beside detail",
         {{cpu, {detail, background}}},
         standard(),
         present,
         {.demand = DemandMap{{cpu, detail}}}},
        {"memory drops background beside the menu bar",
         {{memory, {menuBar, background}}},
         standard(),
         present,
         {.demand = DemandMap{{memory, menuBar}}}},
        {"sensors keep background beside the menu bar",
         {{sensors, {menuBar, background}}},
         standard(),
         present,
         {.demand = DemandMap{{sensors, {menuBar, background}}}}},
        {"sensors drop background in Low Power Mode",
         {{sensors, {menuBar, background}}},
         standard(),
         lowPower,
         {.demand = DemandMap{{sensors, menuBar}}}},
        {"background-only memory disappears in Low Power Mode",
         {{memory, background}},
         standard(),
         lowPower,
         {.demand = DemandMap{}, .isBackgroundOnly = false, .interval = 5s, .tolerance = 2500ms}},
        {"background-only memory disappears when the battery is critical",
         {{memory, background}, {cpu, menuBar}},
         standard(),
         critical,
         {.demand = DemandMap{{cpu, menuBar}}, .interval = 10s}},
        {"background and live sensors read at the live cadence",
         {{sensors, {background, live}}},
         standard(),
         present,
         {.demand = DemandMap{{sensors, {background, live}}},
          .isBackgroundOnly = false,
          .interval = 500ms,
          .baseInterval = 2s,
          .barInterval = 2s,
          .tolerance = 125ms},
         {OwnCadence{sensors, false}, BaselineAge{sensors, 15s}}},
        {"background and live sensors on low battery",
         {{sensors, {background, live}}},
         standard(),
         batteryLow,
         {.backgroundInterval = 12500ms,
          .interval = 1250ms,
          .baseInterval = 5s,
          .tolerance = Duration(312'500'000)},
         {BaselineAge{sensors, Duration(37'500'000'000)}}},
        {"live weather without a cadence",
         {{weather, live}},
         standard(),
         present,
         {.demand = DemandMap{{weather, live}}, .interval = 500ms, .baseInterval = 2s, .tolerance = 125ms},
         {OwnCadence{weather, false}, Due{weather, 1ms, true}}},

        // Stretching and factors.
        {"battery critical drops live and wins over Low Power Mode",
         {{sensors, {menuBar, live}}},
         standard(),
         criticalInLowPower,
         {.demand = DemandMap{{sensors, menuBar}},
          .interval = 10s,
          .baseInterval = 10s,
          .barInterval = 10s,
          .tolerance = 5s,
          .processInterval = 15s}},
        {"battery critical with detail",
         {{cpu, {menuBar, detail}}},
         standard(),
         critical,
         {.interval = 5s,
          .baseInterval = 5s,
          .barInterval = 10s,
          .tolerance = 1250ms,
          .processInterval = 15s}},
        {"factor 1 on low battery stretches nothing but the background",
         {{cpu, menuBar}, {memory, background}},
         withFactors(1, 5),
         batteryLow,
         {.backgroundInterval = 5s,
          .interval = 2s,
          .barInterval = 2s,
          .tolerance = 1s,
          .processInterval = 3s}},
        {"factor 0 is stored as 1",
         {{cpu, menuBar}, {memory, background}},
         withFactors(0, 0),
         batteryLow,
         {.backgroundInterval = 5s, .interval = 2s, .processInterval = 3s}},
        {"factor -1 is stored as 1",
         {{cpu, menuBar}},
         withFactors(-1, -1),
         critical,
         {.backgroundInterval = 5s, .interval = 2s, .processInterval = 3s}},
        {"factor NaN is stored as 1",
         {{cpu, background}},
         withFactors(nan, nan),
         batteryLow,
         {.isBackgroundOnly = true,
          .backgroundInterval = 5s,
          .interval = 5s,
          .tolerance = Duration(4'166'666'666)}},
        {"factor infinity is stored as 100",
         {{cpu, menuBar}, {memory, background}},
         withFactors(infinity, infinity),
         batteryLow,
         {.backgroundInterval = 500s, .interval = 200s, .barInterval = 200s, .processInterval = 300s}},
        {"factor 1e300 is stored as 100",
         {{cpu, menuBar}},
         withFactors(1e300, 1e300),
         critical,
         {.backgroundInterval = 5s, .interval = 200s, .processInterval = 300s}},

        // Own cadence, due test and baseline age.
        {"cpu without an entry uses the bar interval",
         {{memory, detail}},
         standard(),
         present,
         {.interval = 1s},
         {OwnCadence{cpu, true}, OwnCadence{weather, false}, BaselineAge{cpu, 6s}, BaselineAge{weather, 5s}}},
        {"due test at a 0.5 s pass interval",
         {{cpu, menuBar}, {sensors, {menuBar, live}}},
         standard(),
         present,
         {.interval = 500ms, .barInterval = 2s},
         {Due{cpu, 1750ms, true}, Due{cpu, 1740ms, false}, Due{cpu, std::nullopt, true}}},
        {"background-only plan with a 60 s interval",
         {{cpu, background}},
         withBackground(60s),
         present,
         {.isBackgroundOnly = true, .interval = 60s, .tolerance = 50s},
         {BaselineAge{cpu, 180s}, BaselineAge{std::nullopt, 180s}}},
        // memory would have the 2 s bar cadence at a 1 s pass interval, were it not background-only.
        {"background-only module beside a detail read",
         {{cpu, detail}, {memory, background}},
         withBackground(60s),
         present,
         {.demand = DemandMap{{cpu, detail}, {memory, background}},
          .isBackgroundOnly = false,
          .interval = 1s,
          .barInterval = 2s},
         {OwnCadence{memory, false}, OwnCadence{network, true}, Due{memory, 1ms, true},
          BaselineAge{memory, 180s}, BaselineAge{cpu, 5s}}},

        // Immediate passes.
        {"detail added to memory",
         {{memory, detail}},
         standard(),
         present,
         {},
         {ImmediateAfter{{{memory, menuBar}}, standard(), true}}},
        {"menu bar removed from cpu",
         {{cpu, detail}},
         standard(),
         present,
         {},
         {ImmediateAfter{{{cpu, {menuBar, detail}}}, standard(), false}}},
        {"a module gained with background only",
         {{cpu, menuBar}, {memory, background}},
         standard(),
         present,
         {},
         {ImmediateAfter{{{cpu, menuBar}}, standard(), false}}},
        {"same demand, interval from 2 s to 1 s",
         {{memory, detail}},
         withDetail(1s),
         present,
         {.interval = 1s},
         {ImmediateAfter{{{memory, detail}}, withDetail(2s), true}}},
        {"longer interval",
         {{cpu, menuBar}},
         standard(),
         present,
         {},
         {ImmediateAfter{{{cpu, menuBar}, {memory, detail}}, standard(), false}}},
        {"shorter interval but background only",
         {{cpu, background}},
         withBackground(2s),
         present,
         {.isBackgroundOnly = true, .interval = 2s},
         {ImmediateAfter{{{cpu, background}}, withBackground(5s), false}}},
        {"an unnamed bit gained",
         {{cpu, Demand(0x201)}},
         standard(),
         present,
         {},
         {ImmediateAfter{{{cpu, menuBar}}, standard(), true}}},

        // Process wants.
        {"negative process count is carried as 0",
         {{cpu, {detail, processes}}},
         withTopProcesses(-5, true),
         present,
         {.topProcessCount = 0},
         {Wants{false, false, true}}},
        {"processes with detail",
         {{battery, {detail, processes}}},
         standard(),
         present,
         {.topProcessCount = 8},
         {Wants{true, false, false}}},
        {"the disk list: storage counters too",
         {{disks, {detail, processes}}, {cpu, menuBar}},
         standard(),
         present,
         {},
         {Wants{true, false, false, true}}},
        {"the disk list with a count of 0",
         {{disks, {detail, processes}}},
         withTopProcesses(0, true),
         present,
         {},
         {Wants{false, false, false, false}}},
        {"processes without detail",
         {{disks, {menuBar, processes}}},
         standard(),
         present,
         {},
         {Wants{false, false, false}}},
        {"network processes when allowed",
         {{network, {detail, processes}}},
         withTopProcesses(8, true),
         present,
         {},
         {Wants{false, true, false}}},
        {"network processes not allowed",
         {{network, {detail, processes}}},
         withTopProcesses(8, false),
         present,
         {},
         {Wants{false, false, false}}},
        {"network processes with a count of 0",
         {{network, {detail, processes}}, {cpu, {detail, processes}}},
         withTopProcesses(0, true),
         present,
         {},
         {Wants{false, false, true}}},
    };
    // SCOPED_TRACE names the row in each failure; each plan is built afresh from the row's inputs.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        check(SamplingPlan(row.demand, row.configuration, row.conditions), row);
    }
}

TEST(SamplingPlanTests, CopiesTheConfigurationsPassThroughFields) {
    SamplingConfiguration configuration = standard();
    configuration.setDiskSpaceVolume("/srv/data");
    configuration.setNetworkProcesses(true);
    configuration.setNetworkProcessesAnswerTimeout(250ms);
    // Away conditions as well: these fields are copied whether or not the demand is reduced.
    for (const SamplingConditions& conditions : {present, displayAsleep}) {
        const SamplingPlan plan({{cpu, menuBar}}, configuration, conditions);
        EXPECT_EQ(plan.diskSpaceVolume, "/srv/data");
        EXPECT_TRUE(plan.allowsNetworkProcesses);
        EXPECT_EQ(plan.networkProcessesAnswerTimeout, 250ms);
        EXPECT_EQ(plan.topProcessCount, 8);
        EXPECT_EQ(plan.processInterval, 3s);
    }
}

TEST(SamplingPlanMemoTests, RebuildsOnlyWhenAnInputChanges) {
    SamplingPlanMemo memo;
    EXPECT_EQ(memo.builds(), 0);
    EXPECT_FALSE(memo.plan().has_value());
    EXPECT_TRUE(memo.demand().isEmpty());
    EXPECT_EQ(memo.configuration(), standard());
    EXPECT_EQ(memo.conditions(), present);

    // The first request builds even though its inputs equal the memo's initial ones.
    const SamplingPlan& first = memo.plan({}, standard(), present);
    EXPECT_EQ(memo.builds(), 1);
    EXPECT_EQ(first, SamplingPlan({}, standard(), present));

    const DemandMap demand{{cpu, menuBar}, {memory, detail}};
    const SamplingPlan& built = memo.plan(demand, standard(), present);
    EXPECT_EQ(memo.builds(), 2);
    const SamplingPlan& again = memo.plan(demand, standard(), present);
    EXPECT_EQ(memo.builds(), 2);
    // An unchanged request returns the same stored plan object, not a rebuilt one.
    EXPECT_EQ(&again, &built);

    // A change in the conditions alone triggers a rebuild.
    memo.plan(demand, standard(), batteryLow);
    EXPECT_EQ(memo.builds(), 3);
    EXPECT_EQ(memo.conditions(), batteryLow);

    SamplingConfiguration slower = standard();
    // Only the answer timeout differs, yet the memo rebuilds, because its configuration comparison
    // sees that field.
    slower.setNetworkProcessesAnswerTimeout(200ms);
    memo.plan(demand, slower, batteryLow);
    EXPECT_EQ(memo.builds(), 4);
    EXPECT_EQ(memo.configuration(), slower);

    const DemandMap more{{cpu, menuBar}, {memory, detail}, {disks, background}};
    const SamplingPlan& last = memo.plan(more, slower, batteryLow);
    EXPECT_EQ(memo.builds(), 5);
    EXPECT_EQ(memo.demand(), more);
    EXPECT_EQ(last, SamplingPlan(more, slower, batteryLow));
    // Equal inputs again: no rebuild, and the builds count stays at 5.
    EXPECT_EQ(memo.plan(more, slower, batteryLow), last);
    EXPECT_EQ(memo.builds(), 5);
}

// Random demands, configurations and conditions: the plan's invariants hold for every input.
TEST(SamplingPlanTests, InvariantsHoldForRandomInputs) {
    // A fixed seed makes every run draw the same inputs, so a failing iteration can be found again
    // by its number.
    std::mt19937_64 random(20240601);
    // True with probability p.
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    // A uniformly chosen element of any array.
    auto pick = [&](const auto& options) {
        return options[std::uniform_int_distribution<std::size_t>(0, std::size(options) - 1)(random)];
    };
    // A tick count drawn uniformly from the closed range.
    auto anyDuration = [&](Duration low, Duration high) {
        return Duration(std::uniform_int_distribution<std::int64_t>(low.count(), high.count())(random));
    };
    // NaN, the infinities, zero, negatives, values below or barely above 1, and huge values all go
    // through the plan's factor clamping.
    const double factors[] = {nan, infinity, -infinity, 0, -1, 0.5, 1, 1.0000001, 2.5, 5, 1e300, 99.9};
    // Zero and negative values are included; the plan must still end up with at least 2 s, as
    // asserted below.
    const Duration backgrounds[] = {2s, 5s, 10s, 30s, 60s, 7s, 0s, -5s};
    const std::int64_t counts[] = {-5, 0, 1, 8};
    constexpr Demand namedBits(0x1FF);

    for (int iteration = 0; iteration < 20000; ++iteration) {
        // Bar, detail and process intervals may come out zero or negative.
        SamplingConfiguration configuration(anyDuration(-5s, 20s), anyDuration(-5s, 20s), pick(factors),
                                            pick(factors), pick(counts), anyDuration(-1s, 100s),
                                            anyDuration(-1s, 100s));
        configuration.setBackgroundInterval(pick(backgrounds));
        configuration.setNetworkProcesses(chance(0.5));
        // Fields in declaration order: the third, set nine times in ten, is isSessionActive, as
        // the designated initializers above show.
        const SamplingConditions conditions{chance(0.15), chance(0.15), chance(0.9),
                                            chance(0.3),  chance(0.3),  chance(0.2)};
        DemandMap given;
        for (ModuleID module : allModuleIDs) {
            // About four modules in ten get no entry.
            if (!chance(0.6)) continue;
            // Random raw bits, masked to namedBits except one time in ten, so bits outside that
            // mask also reach the plan.
            auto raw = static_cast<Demand::RawValue>(random());
            if (!chance(0.1)) raw &= namedBits.rawValue();
            given.set(module, Demand(raw));
        }

        const SamplingPlan plan(given, configuration, conditions);
        std::ostringstream inputs;
        PrintTo(given, &inputs);
        // Failures name the iteration and the demand that was given.
        SCOPED_TRACE("iteration " + std::to_string(iteration) + " demand " + inputs.str());

        // Intervals are ordered minimum ≤ interval ≤ base ≤ bar, and the tolerance lies in (0,
        // interval].
        ASSERT_GE(plan.interval, SamplingConfiguration::minimumInterval);
        ASSERT_GE(plan.baseInterval, SamplingConfiguration::minimumInterval);
        ASSERT_LE(plan.interval, plan.baseInterval);
        ASSERT_LE(plan.baseInterval, plan.barInterval);
        ASSERT_GT(plan.tolerance, 0s);
        ASSERT_LE(plan.tolerance, plan.interval);
        ASSERT_GE(plan.backgroundInterval, 2s);
        ASSERT_GE(plan.topProcessCount, 0);
        // A plan never needs an immediate pass after an identical plan.
        ASSERT_FALSE(plan.needsImmediatePass(plan));

        // Background parts may survive only outside Low Power Mode and a critical battery.
        const bool backgroundAllowed = !conditions.isLowPowerMode && !conditions.isBatteryCritical;
        // Away users keep nothing but cpu GPU use.
        if (conditions.isUserAway()) {
            ASSERT_TRUE((plan.demand.isEmpty() || plan.demand == DemandMap{{cpu, gpuUsage}}));
        }
        // A background-only plan runs every cadence at the background interval.
        if (plan.isBackgroundOnly) {
            ASSERT_EQ(plan.interval, plan.backgroundInterval);
            ASSERT_EQ(plan.barInterval, plan.backgroundInterval);
        }
        for (ModuleID module : allModuleIDs) {
            ASSERT_GE(plan.maxBaselineAge(module), 5s);
            const std::optional<Demand> entry = plan.demand.find(module);
            if (!entry) continue;
            // Empty entries are dropped rather than kept.
            ASSERT_FALSE(entry->isEmpty());
            // The plan only removes bits, never adds them to what was given.
            ASSERT_TRUE(entry->isSubsetOf(given.valueOr(module))) << toString(module);
            if (plan.isBackgroundOnly) {
                ASSERT_EQ(*entry, background);
            }
            if (!entry->contains(background)) continue;
            ASSERT_TRUE(backgroundAllowed);
            // An entry that is background once GPU use and live are set aside.
            const bool backgroundOnlyEntry = entry->subtracting({gpuUsage, live}) == background;
            // Background beside visible parts only where the pass reads it as an extra part.
            ASSERT_TRUE(backgroundOnlyEntry || module == cpu || module == weather || module == sensors)
                << toString(module);
            if (backgroundOnlyEntry) {
                // Read on the wall-clock slots, never at the bar cadence.
                ASSERT_FALSE(plan.hasOwnCadence(module)) << toString(module);
                // Due even when last read at this very instant.
                ASSERT_TRUE(plan.isDue(module, ContinuousInstant(0s), ContinuousInstant(0s)));
                // Its baseline must outlive three of the longer of the pass and background
                // intervals.
                ASSERT_GE(plan.maxBaselineAge(module), 3 * std::max(plan.interval, plan.backgroundInterval));
            }
        }
        // Even with no module, the age is at least 5 s.
        ASSERT_GE(plan.maxBaselineAge(std::nullopt), 5s);
        // Slot arithmetic divides by the background interval: it must be usable.
        ASSERT_GE(BackgroundSchedule::slot(Date(1'700'000'000s), plan.backgroundInterval), 0);
    }
}

}  // namespace sampling_plan_tests
}  // namespace varnel
