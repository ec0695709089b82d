/*
 * Checks SensorsDemand, the record of what readings to gather: temperature groups, other sensors,
 * fan detail, power readings, CPU and GPU performance, a CPU power estimate, a power-constraint
 * flag and disabled sources. Each power reading maps to a raw name, a series key and an SMC key.
 * The popover and background factories build fixed demands, and merged combines two demands field
 * by field. isEmpty looks only at the fields that request readings.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Sensors/Access/SensorCatalog.h"
#include "Sensors/Access/SensorsDemand.h"

namespace varnel {
namespace sensors_demand_tests {

using PowerReading = SensorsDemand::PowerReading;
using FanDetail = SensorsDemand::FanDetail;
using CPUPerformance = SensorsDemand::CPUPerformance;

// Reference sets built from the full group and reading lists. The five system readings leave out
// display and busVoltage.
const std::set<SensorGroup> everyGroup(allSensorGroups.begin(), allSensorGroups.end());
const std::set<PowerReading> everyReading(allPowerReadings.begin(), allPowerReadings.end());
const std::set<PowerReading> fiveSystemReadings{PowerReading::system, PowerReading::adapter,
                                                PowerReading::adapterVoltage, PowerReading::adapterCurrent,
                                                PowerReading::battery};

// Each reading has a raw name, a series key of the form kind.subject such as "voltage.adapter",
// and one SMC key. Parsing the raw name is case-sensitive, and systemReadings is exactly the five
// readings in fiveSystemReadings.
TEST(SensorsDemandTests, PowerReadingKeys) {
    struct Case {
        PowerReading reading;
        const char* raw;
        const char* seriesKey;
        SMCKey smc;
    };
    const Case cases[] = {
        {PowerReading::system, "system", "power.system", smcKey("PSTR")},
        {PowerReading::adapter, "adapter", "power.adapter", smcKey("PDTR")},
        {PowerReading::adapterVoltage, "adapterVoltage", "voltage.adapter", smcKey("VD0R")},
        {PowerReading::adapterCurrent, "adapterCurrent", "current.adapter", smcKey("ID0R")},
        {PowerReading::battery, "battery", "power.battery", smcKey("PPBR")},
        {PowerReading::display, "display", "power.display", smcKey("PDBR")},
        {PowerReading::busVoltage, "busVoltage", "voltage.bus", smcKey("VP0R")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toString(c.reading), c.raw);
        EXPECT_EQ(powerReadingFromString(c.raw), c.reading);
        EXPECT_EQ(seriesKey(c.reading), c.seriesKey);
        EXPECT_EQ(powerReadingSMCKey(c.reading), c.smc) << c.raw;
    }
    EXPECT_EQ(powerReadingFromString("System"), std::nullopt);
    EXPECT_EQ(SensorsDemand::systemReadings(), fiveSystemReadings);
}

// The fourth constructor argument is a system-power flag and the fifth an optional explicit
// reading set. A given set wins even when empty; without one, the flag picks the five system
// readings or nothing. systemPower is true for busVoltage alone and false for an empty set.
TEST(SensorsDemandTests, InitialiserAndSystemPower) {
    const SensorsDemand fromFlag({}, false, FanDetail::none, true, std::nullopt, CPUPerformance::none, false,
                                 false, false, {});
    EXPECT_EQ(fromFlag.power, fiveSystemReadings);
    const SensorsDemand off({}, false, FanDetail::none, false, std::nullopt, CPUPerformance::none, false,
                            false, false, {});
    EXPECT_TRUE(off.power.empty());
    EXPECT_FALSE(off.systemPower());

    const SensorsDemand given({}, false, FanDetail::none, false, std::set{PowerReading::busVoltage},
                              CPUPerformance::none, false, false, false, {});
    EXPECT_EQ(given.power, std::set{PowerReading::busVoltage});
    EXPECT_TRUE(given.systemPower());
    const SensorsDemand givenOverridesFlag({}, false, FanDetail::none, true, std::set<PowerReading>{},
                                           CPUPerformance::none, false, false, false, {});
    EXPECT_TRUE(givenOverridesFlag.power.empty());

    // setSystemPower replaces the whole set instead of adding to it: turning it on drops display,
    // and turning it off leaves power empty.
    SensorsDemand demand;
    demand.power = {PowerReading::display};
    demand.setSystemPower(true);
    EXPECT_EQ(demand.power, fiveSystemReadings) << "display is not a system reading";
    demand.setSystemPower(false);
    EXPECT_TRUE(demand.power.empty());
}

// popover returns one shared instance, so its address is the same on every call. It asks for every
// group and reading, fan speed and GPU performance, and nothing else.
TEST(SensorsDemandTests, Popover) {
    const SensorsDemand& popover = SensorsDemand::popover();
    EXPECT_EQ(&popover, &SensorsDemand::popover());
    EXPECT_EQ(popover.groups, everyGroup);
    EXPECT_FALSE(popover.others);
    EXPECT_EQ(popover.fans, FanDetail::speed);
    EXPECT_EQ(popover.power, everyReading);
    EXPECT_EQ(popover.cpuPerformance, CPUPerformance::none);
    EXPECT_FALSE(popover.cpuPowerEstimate);
    EXPECT_TRUE(popover.gpuPerformance);
    EXPECT_FALSE(popover.isPowerConstrained);
    EXPECT_TRUE(popover.disabledSources.empty());
}

// background starts from everything and subtracts hidden ids. "temperature.<group>" removes that
// group, and each reading's series key removes that reading. "power.cpu" turns off the CPU power
// estimate. GPU performance stays on unless the gpu flag is false or both "power.gpu" and
// "frequency.gpu" are hidden. Ids match case-sensitively, so "POWER.CPU" hides nothing.
TEST(SensorsDemandTests, Background) {
    struct Case {
        const char* name;
        std::set<std::string> hidden;
        bool gpu;
        std::set<SensorGroup> groups;
        std::set<PowerReading> power;
        bool cpuPowerEstimate;
        bool gpuPerformance;
    };
    std::set<SensorGroup> withoutSSD = everyGroup;
    withoutSSD.erase(SensorGroup::ssd);
    std::set<PowerReading> withoutDisplay = everyReading;
    withoutDisplay.erase(PowerReading::display);
    const Case cases[] = {
        {"nothing hidden", {}, true, everyGroup, everyReading, true, true},
        {"no gpu", {}, false, everyGroup, everyReading, true, false},
        {"ssd and display hidden",
         {"temperature.ssd", "power.display"},
         true,
         withoutSSD,
         withoutDisplay,
         true,
         true},
        {"cpu power hidden", {"power.cpu"}, true, everyGroup, everyReading, false, true},
        {"gpu power hidden", {"power.gpu"}, true, everyGroup, everyReading, true, true},
        {"gpu power and frequency hidden",
         {"power.gpu", "frequency.gpu"},
         true,
         everyGroup,
         everyReading,
         true,
         false},
        {"ids are case-sensitive",
         {"Temperature.ssd", "POWER.CPU"},
         true,
         everyGroup,
         everyReading,
         true,
         true},
        {"all power hidden",
         {"power.system", "power.adapter", "voltage.adapter", "current.adapter", "power.battery",
          "power.display", "voltage.bus"},
         true,
         everyGroup,
         {},
         true,
         true},
    };
    for (const Case& c : cases) {
        const SensorsDemand demand = SensorsDemand::background(c.hidden, c.gpu);
        EXPECT_EQ(demand.groups, c.groups) << c.name;
        EXPECT_FALSE(demand.others) << c.name;
        EXPECT_EQ(demand.fans, FanDetail::speed) << c.name;
        EXPECT_EQ(demand.power, c.power) << c.name;
        EXPECT_EQ(demand.cpuPerformance, CPUPerformance::none) << c.name;
        EXPECT_EQ(demand.cpuPowerEstimate, c.cpuPowerEstimate) << c.name;
        EXPECT_EQ(demand.gpuPerformance, c.gpuPerformance) << c.name;
        EXPECT_FALSE(demand.isPowerConstrained) << c.name;
        EXPECT_TRUE(demand.disabledSources.empty()) << c.name;
    }
    // visible returns the readings whose series keys are not hidden, as an ordered vector. Hiding
    // "power.adapter" and "voltage.bus" leaves five of the seven.
    EXPECT_EQ(SensorsDemand::visible({"power.adapter", "voltage.bus"}),
              (std::vector{PowerReading::system, PowerReading::adapterVoltage, PowerReading::adapterCurrent,
                           PowerReading::battery, PowerReading::display}));
}

// merged unions the sets, ORs the flags, and keeps the higher of fans and of cpuPerformance: full
// beats speed, and detail beats menuBar, which beats none. The result is the same in either order,
// and merging with a default demand returns the other side unchanged.
TEST(SensorsDemandTests, MergedFieldByField) {
    SensorsDemand a;
    a.groups = {SensorGroup::cpu};
    a.fans = FanDetail::full;
    a.power = {PowerReading::display};
    a.cpuPerformance = CPUPerformance::none;
    a.gpuPerformance = true;
    a.disabledSources = {SensorSource::smc};
    SensorsDemand b;
    b.groups = {SensorGroup::ssd};
    b.others = true;
    b.fans = FanDetail::speed;
    b.power = {PowerReading::battery};
    b.cpuPerformance = CPUPerformance::menuBar;
    b.cpuPowerEstimate = true;
    b.isPowerConstrained = true;
    b.disabledSources = {SensorSource::hid};

    SensorsDemand expected;
    expected.groups = {SensorGroup::cpu, SensorGroup::ssd};
    expected.others = true;
    expected.fans = FanDetail::full;
    expected.power = {PowerReading::display, PowerReading::battery};
    expected.cpuPerformance = CPUPerformance::menuBar;
    expected.cpuPowerEstimate = true;
    expected.gpuPerformance = true;
    expected.isPowerConstrained = true;
    expected.disabledSources = {SensorSource::smc, SensorSource::hid};
    EXPECT_EQ(a.merged(b), expected);
    EXPECT_EQ(b.merged(a), expected);

    SensorsDemand detail;
    detail.cpuPerformance = CPUPerformance::detail;
    EXPECT_EQ(b.merged(detail).cpuPerformance, CPUPerformance::detail);
    EXPECT_EQ(detail.merged(b).cpuPerformance, CPUPerformance::detail);

    for (const SensorsDemand& demand : {a, b, SensorsDemand::popover()}) {
        EXPECT_EQ(demand.merged(SensorsDemand()), demand);
        EXPECT_EQ(SensorsDemand().merged(demand), demand);
    }
}

// Each lambda sets a single requesting field. Each one alone must make the demand non-empty and
// unequal to the default, while the constraint flag and disabled sources never count.
TEST(SensorsDemandTests, IsEmpty) {
    EXPECT_TRUE(SensorsDemand().isEmpty());
    SensorsDemand constrained;
    constrained.isPowerConstrained = true;
    constrained.disabledSources = {SensorSource::smc, SensorSource::ioReportGPU};
    EXPECT_TRUE(constrained.isEmpty()) << "power constraint and disabled sources do not count";

    const auto nonEmpty = std::vector<void (*)(SensorsDemand&)>{
        [](SensorsDemand& d) { d.groups = {SensorGroup::wifi}; },
        [](SensorsDemand& d) { d.others = true; },
        [](SensorsDemand& d) { d.fans = FanDetail::speed; },
        [](SensorsDemand& d) { d.power = {PowerReading::busVoltage}; },
        [](SensorsDemand& d) { d.cpuPerformance = CPUPerformance::menuBar; },
        [](SensorsDemand& d) { d.cpuPowerEstimate = true; },
        [](SensorsDemand& d) { d.gpuPerformance = true; },
    };
    for (std::size_t i = 0; i < nonEmpty.size(); ++i) {
        SensorsDemand demand;
        nonEmpty[i](demand);
        EXPECT_FALSE(demand.isEmpty()) << i;
        EXPECT_NE(demand, SensorsDemand()) << i;
    }
}

}  // namespace sensors_demand_tests
}  // namespace varnel
