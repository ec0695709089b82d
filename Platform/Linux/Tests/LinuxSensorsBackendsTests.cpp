/*
 * Checks the Linux sensor back ends against fixture trees of sysfs and procfs files. It covers
 * three things: the temperature fallback that reads a battery's temp file and an nvme drive's
 * hwmon input, the sensors provider run over every back end of a laptop fixture, and the factories
 * on a tree holding only a cpuinfo file. Tests rewrite fixture files between reads to change what
 * the sources see. The provider test advances a shared clock so that rates are taken over a known
 * interval.
 */
#include "Platform/Linux/LinuxSensorsBackends.h"

#include <gtest/gtest.h>

#include "Platform/Linux/LinuxHIDTemperatureSource.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"
#include "Sensors/SensorsProvider.h"

namespace varnel {
namespace linux_sensors_backends_tests {

using test::FixtureTree;
using namespace std::chrono_literals;

// The two names a source is asked for; readTemperatures keys its result by them, and each test
// here passes the same pair to make and to the reads.
const HIDProductNames bothNames{"gas gauge battery", "NAND CH0 temp"};

TEST(LinuxHIDTemperatureSourceTests, BatteryAndDriveTemperatures) {
    FixtureTree tree("sensors-intel-laptop");
    auto source = LinuxHIDTemperatureSource::make(tree.root(), bothNames);
    ASSERT_NE(source, nullptr);
    const HIDTemperatures temperatures = source->readTemperatures(bothNames);
    // Each name maps to a list of readings; here each list holds one value.
    ASSERT_EQ(temperatures.size(), 2u);
    ASSERT_EQ(temperatures.at("gas gauge battery").size(), 1u);
    EXPECT_NEAR(temperatures.at("gas gauge battery")[0], 31.2, 1e-9);           // tenths of °C
    EXPECT_EQ(temperatures.at("NAND CH0 temp"), (std::vector<double>{38.85}));  // m°C
    // Only what is asked is read.
    EXPECT_EQ(source->readTemperatures({"NAND CH0 temp"}).size(), 1u);
    // A name with no source gives an empty map, not an entry with no readings.
    EXPECT_TRUE(source->readTemperatures({"another sensor"}).empty());
}

TEST(LinuxHIDTemperatureSourceTests, ImplausibleAndUnreadableValuesAreLeftOut) {
    FixtureTree tree("sensors-intel-laptop");
    auto source = LinuxHIDTemperatureSource::make(tree.root(), bothNames);
    ASSERT_NE(source, nullptr);
    const std::string drive =
        "sys/devices/pci0000:00/0000:00:1d.0/0000:3c:00.0/nvme/nvme0/hwmon/hwmon2/temp1_input";
    // Each case writes the battery's temp (tenths of a degree) and the drive's input
    // (milli-degrees), then counts how many names keep a reading. 1501 is 150.1 °C and 150001 is
    // 150.001 °C, both just over the bound, while 1500 and -20000 give exactly 150.0 and −20.0,
    // which are kept.
    const struct {
        const char* battery;
        const char* drive;
        std::size_t names;
    } cases[] = {
        {"0\n", "0\n", 0},          // exactly 0 °C is no reading
        {"1501\n", "150001\n", 0},  // above 150 °C
        {"-201\n", "-20001\n", 0},  // below −20 °C
        {"1500\n", "-20000\n", 2},  // the bounds themselves
        {"n/a\n", "\n", 0},         // not numbers
        {"250\n", "45000 \n", 2},
    };
    // One source serves every case, so each read sees the newly written files; the last case, 250
    // and 45000 with a trailing space, gives 25.0 and 45.0.
    for (const auto& c : cases) {
        tree.write("sys/class/power_supply/BAT0/temp", c.battery);
        tree.write(drive, c.drive);
        EXPECT_EQ(source->readTemperatures(bothNames).size(), c.names) << c.battery << " " << c.drive;
    }
}

TEST(LinuxHIDTemperatureSourceTests, NoSourceWithoutTheNamedSensors) {
    FixtureTree mac("sensors-intel-mac");  // a battery without temp, no nvme
    EXPECT_EQ(LinuxHIDTemperatureSource::make(mac.root(), bothNames), nullptr);
    FixtureTree laptop("sensors-intel-laptop");
    // An empty name list, or one naming no known sensor, also yields no source, even on a tree
    // that has both files.
    EXPECT_EQ(LinuxHIDTemperatureSource::make(laptop.root(), {}), nullptr);
    EXPECT_EQ(LinuxHIDTemperatureSource::make(laptop.root(), {"another sensor"}), nullptr);
}

// The provider over the Linux back ends of the laptop: temperatures by group (the battery through
// the HID fallback), power from RAPL and the battery, and the cluster's frequency.
TEST(LinuxSensorsBackendsTests, ProviderPassesOverTheLaptop) {
    FixtureTree tree("sensors-intel-laptop");
    // The clock lambda copies the shared pointer, so advancing *instant in the test moves the
    // provider's time too.
    auto instant = std::make_shared<ContinuousInstant>(1000s);
    SensorsProvider provider(
        linuxSensorsBackends(tree.root(), PSVRCalibrationStore::none(), [instant] { return *instant; }));
    SensorsDemand demand = SensorsDemand::popover();
    demand.cpuPerformance = SensorsDemand::CPUPerformance::detail;
    demand.gpuPerformance = true;
    provider.update(demand);
    // Each pass builds a context at the current instant, takes a baseline only when the provider
    // asks for one, then samples; the first pass sets the baseline and the second measures against
    // it.
    const auto pass = [&] {
        SampleContext context;
        context.instant = *instant;
        context.demand = Demand::visible;
        context.maxBaselineAge = 5s;
        if (provider.needsBaseline(context)) provider.takeBaseline(context);
        return provider.sample(context);
    };
    ASSERT_TRUE(pass());

    *instant += 2s;
    // Two seconds on, the counters have grown, and power is energy over time: 30 J / 2 s = 15 W
    // for the system and 20 J / 2 s = 10 W for the CPU.
    tree.write("sys/class/powercap/intel-rapl:1/energy_uj", "1017654321\n");  // psys +30 J
    tree.write("sys/class/powercap/intel-rapl:0/energy_uj", "143456789\n");   // package +20 J
    tree.write("sys/class/powercap/intel-rapl:0:1/energy_uj", "4000000\n");   // uncore +2 J
    // All four CPUs busy 100 of 200 ticks, all of it at 1.6 GHz.
    std::string stat = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    // Every CPU gets the same counters and frequency table, so the single cluster's summary is 1.6
    // GHz with an active fraction of 100 / 200 = 0.5.
    for (int cpu = 0; cpu < 4; ++cpu) {
        stat += "cpu" + std::to_string(cpu) + " 1100 25 500 10100 100 12 13 0 0 0\n";
        tree.write("sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/stats/time_in_state",
                   "1600000 200\n1200000 200\n800000 700\n");
    }
    tree.write("proc/stat", stat);
    const std::optional<SensorsSample> sample = pass();
    ASSERT_TRUE(sample);

    const TemperatureGroupReading* cpu = sample->temperature(SensorGroup::cpu);
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->maximum, 53.0);
    EXPECT_EQ(cpu->sensorCount, 5);
    const TemperatureGroupReading* battery = sample->temperature(SensorGroup::battery);
    ASSERT_NE(battery, nullptr);
    EXPECT_NEAR(*battery->maximum, 31.2, 1e-9);
    ASSERT_TRUE(sample->power.system);
    EXPECT_NEAR(*sample->power.system, 15.0, 1e-3);
    ASSERT_TRUE(sample->power.cpu);
    EXPECT_NEAR(*sample->power.cpu, 10.0, 1e-9);
    ASSERT_TRUE(sample->power.battery);
    EXPECT_NEAR(*sample->power.battery, -8.123, 1e-4);
    ASSERT_EQ(sample->frequencies.cpu.size(), 1u);
    EXPECT_EQ(sample->frequencies.cpu[0].clusterType, "P");
    EXPECT_EQ(sample->frequencies.cpu[0].summary.hertz, 1.6e9);
    EXPECT_EQ(sample->frequencies.cpu[0].summary.activeFraction, 0.5);
    EXPECT_EQ(sample->availability[SensorSource::smc], SourceStatus::available());
}

TEST(LinuxSensorsBackendsTests, FactoriesOfASystemWithoutSensors) {
    // A tree holding only a cpuinfo file: the chip name comes from its model name line, and each
    // sensor back end reports missing instead of failing to build.
    FixtureTree tree;
    tree.write("proc/cpuinfo", "processor\t: 0\nmodel name\t: AMD EPYC\n");
    const SensorsBackends backends = linuxSensorsBackends(tree.root(), PSVRCalibrationStore::none());
    EXPECT_EQ(backends.hardware().chip.name, "AMD EPYC");
    EXPECT_EQ(backends.smc().error(), UnavailableReason::missing);
    EXPECT_EQ(backends.ioReport(IOReportKind::cpu).error(), UnavailableReason::missing);
    EXPECT_EQ(backends.ioReport(IOReportKind::gpu).error(), UnavailableReason::missing);
    EXPECT_EQ(backends.hid(bothNames).error(), UnavailableReason::missing);
}

}  // namespace linux_sensors_backends_tests
}  // namespace varnel
