/*
 * Checks the sensor sample model through its public behaviour: group reading summaries, fan range
 * fractions, lookup and equality of samples, the string forms of the enumerations, the order of
 * series values, series key text and the physical range checks. Each test builds plain values,
 * calls the code under test and compares the result with fixed expectations. The cases therefore
 * record the boundaries that code keeps, and a change to a limit or an order must change the
 * matching case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Sensors/Access/PhysicalRange.h"
#include "Sensors/Access/SensorSeriesID.h"
#include "Sensors/Access/SensorsSample.h"

namespace varnel {
namespace sensors_sample_tests {

// Three values give maximum 47, minimum 41.5 and mean (41.5 + 47 + 44) / 3 = 132.5 / 3 ≈ 44.17. An
// empty list gives no figures at all but still names the group, with a count of zero.
TEST(TemperatureGroupReadingTests, FromValues) {
    const std::vector<double> values{41.5, 47.0, 44.0};
    const TemperatureGroupReading reading = TemperatureGroupReading::fromValues(SensorGroup::ssd, values);
    EXPECT_EQ(reading.maximum, 47.0);
    EXPECT_EQ(reading.minimum, 41.5);
    EXPECT_DOUBLE_EQ(*reading.mean, 132.5 / 3);
    EXPECT_EQ(reading.sensorCount, 3);
    const TemperatureGroupReading empty = TemperatureGroupReading::fromValues(SensorGroup::ssd, {});
    EXPECT_EQ(empty,
              (TemperatureGroupReading{SensorGroup::ssd, std::nullopt, std::nullopt, std::nullopt, 0}));
}

// The fraction of the span between the fan's minimum and maximum: 1800 rpm in 1200…6000 is (1800 −
// 1200) / (6000 − 1200) = 600 / 4800 = 0.125. A speed below the minimum clamps to 0 and one above
// the maximum clamps to 1. An empty or reversed span, or any missing figure, gives no fraction,
// and a NaN speed is expected to give 0.
TEST(FanReadingTests, FractionOfRange) {
    struct Case {
        std::optional<double> rpm, minimum, maximum, fraction;
    };
    const Case cases[] = {
        {1800, 1200, 6000, 0.125},
        {1000, 1200, 6000, 0.0},
        {7000, 1200, 6000, 1.0},
        {1800, 1200, 1200, std::nullopt},
        {1800, 6000, 1200, std::nullopt},
        {std::nullopt, 1200, 6000, std::nullopt},
        {1800, std::nullopt, 6000, std::nullopt},
        {1800, 1200, std::nullopt, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 1200, 6000, 0.0},
    };
    for (const Case& c : cases) {
        FanReading fan;
        fan.rpm = c.rpm;
        fan.minimumRPM = c.minimum;
        fan.maximumRPM = c.maximum;
        // The streamed rpm and minimum, each shown as −1 when absent, name the failing case.
        EXPECT_EQ(fan.fractionOfRange(), c.fraction) << c.rpm.value_or(-1) << ' ' << c.minimum.value_or(-1);
    }
}

TEST(SensorsSampleTests, TemperatureLookupAvailabilityAndEquality) {
    SensorsSample sample;
    // There are two readings of the same group; the lookup is expected to return the first
    // (maximum 60), and a group with no reading gives nullptr.
    sample.temperatures = {{SensorGroup::cpu, 60, 55, 50, 2}, {SensorGroup::cpu, 70, 70, 70, 1}};
    EXPECT_EQ(sample.temperature(SensorGroup::cpu)->maximum, 60);
    EXPECT_EQ(sample.temperature(SensorGroup::gpu), nullptr);

    // A source nobody set reports unused, which carries no reason. Statuses also compare by their
    // reason, so missing differs from repeatedFailures.
    EXPECT_EQ(sample.availability[SensorSource::hid], SourceStatus::unused());
    sample.availability.set(SensorSource::smc, SourceStatus::unavailable(UnavailableReason::missing));
    EXPECT_NE(sample.availability[SensorSource::smc],
              SourceStatus::unavailable(UnavailableReason::repeatedFailures));
    EXPECT_EQ(SourceStatus::unused(), SourceStatus::unused());
    EXPECT_EQ(SourceStatus::unused().reason(), std::nullopt);

    // The others field takes part in equality: absent, searching and found all compare unequal.
    SensorsSample searching = sample;
    searching.others = OtherTemperatures::searching(0);
    EXPECT_NE(sample, searching);
    SensorsSample found = sample;
    found.others = OtherTemperatures::found({{"Ts0P", 30.5}});
    EXPECT_NE(searching, found);
    EXPECT_EQ(found.others->sensors()->front().key, "Ts0P");

    // The set of estimated power figures takes part in equality as well.
    SensorsSample estimated = sample;
    estimated.power.estimated.insert(EnergyReading::cpu);
    EXPECT_NE(sample, estimated);
}

// Each enumeration round-trips through its string form. Parsing is case-sensitive, so "Right" and
// "SMC" are rejected.
TEST(SensorsSampleTests, RawValuesOfTheEnumerations) {
    for (SensorSource source : allSensorSources)
        EXPECT_EQ(sensorSourceFromString(toString(source)), source);
    for (UnavailableReason reason : allUnavailableReasons)
        EXPECT_EQ(unavailableReasonFromString(toString(reason)), reason);
    for (EnergyReading reading : allEnergyReadings)
        EXPECT_EQ(energyReadingFromString(toString(reading)), reading);
    EXPECT_EQ(toString(SensorSource::ioReportCPU), "ioReportCPU");
    EXPECT_EQ(toString(EnergyReading::neuralEngine), "neuralEngine");
    EXPECT_EQ(fanPositionFromString("left"), FanPosition::left);
    EXPECT_EQ(fanPositionFromString("Right"), std::nullopt);
    EXPECT_EQ(sensorSourceFromString("SMC"), std::nullopt);
}

// Series values skip every absent figure, so the ssd group without a maximum and the second fan
// without rpm add nothing. A temperature series carries the group maximum (61.2).
TEST(SensorsSampleTests, SeriesValuesInOrderOfKinds) {
    SensorsSample sample;
    sample.temperatures = {{SensorGroup::cpu, 61.2, 60, 59, 3},
                           {SensorGroup::ssd, std::nullopt, std::nullopt, std::nullopt, 0}};
    sample.fans.resize(2);
    sample.fans[0].rpm = 2100;
    sample.fans[1].index = 1;
    sample.power.system = 18.5;
    EXPECT_EQ(
        sample.seriesValues(),
        (std::vector<SensorSeriesValue>{{"temperature.cpu", 61.2}, {"fan.0", 2100}, {"power.system", 18.5}}));

    SensorsSample full;
    PowerReadings& power = full.power;
    power.system = 1;
    power.adapter = 2;
    power.adapterVoltage = 3;
    power.adapterCurrent = 4;
    power.battery = 5;
    power.display = 6;
    power.busVoltage = 7;
    power.cpu = 8;
    power.gpu = 9;
    power.neuralEngine = 10;
    power.memory = 11;
    full.frequencies.gpu = FrequencySummary{1.2e9, 0.5};
    full.frequencies.cpu = {{"E", 0, "Efficiency", {2e9, 0.1}}, {"P", 1, "Performance", {std::nullopt, 0.2}}};
    full.others = OtherTemperatures::found({{"Ts0P", 30}});
    // With every power figure set, the order is fixed. The power.* figures come first in this
    // order, then adapter voltage and current, display power and bus voltage, then the GPU and CPU
    // cluster frequencies. A cluster without hertz (P) and the others list never appear.
    const std::vector<SensorSeriesValue> expected{
        {"power.system", 1},    {"power.adapter", 2},       {"power.battery", 5}, {"power.cpu", 8},
        {"power.gpu", 9},       {"power.neuralEngine", 10}, {"power.memory", 11}, {"voltage.adapter", 3},
        {"current.adapter", 4}, {"power.display", 6},       {"voltage.bus", 7},   {"frequency.gpu", 1.2e9},
        {"frequency.E", 2e9},
    };
    EXPECT_EQ(full.seriesValues(), expected);
    // Dropping only the GPU hertz removes exactly one value, even though its active fraction
    // remains.
    full.frequencies.gpu = FrequencySummary{std::nullopt, 0.5};
    EXPECT_EQ(full.seriesValues().size(), expected.size() - 1);
}

// Each key is its kind, a dot, and the index, cluster type or group name, with no padding.
TEST(SensorSeriesIDTests, Keys) {
    EXPECT_EQ(SensorSeriesID::fan(0), "fan.0");
    EXPECT_EQ(SensorSeriesID::fan(12), "fan.12");
    EXPECT_EQ(SensorSeriesID::cpuFrequency("P"), "frequency.P");
    EXPECT_EQ(SensorSeriesID::temperature(SensorGroup::thunderboltRight), "temperature.thunderboltRight");
}

TEST(PhysicalRangeTests, RangeEdges) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::optional<double> result;
        std::optional<double> expected;
    };
    // Celsius accepts −20…150 but rejects exactly zero of either sign, NaN and absence. Voltage
    // tops out at 30, battery power may be negative while system power may not, current goes down
    // to −20, and infinity is out. A fan may run to 6300 with a 6000 maximum, which is 5 % over,
    // or to 10500 without limits; negative speeds are rejected.
    const Case cases[] = {
        {"0 °C", PhysicalRange::celsius(0.0), std::nullopt},
        {"-0 °C", PhysicalRange::celsius(-0.0), std::nullopt},
        {"150 °C", PhysicalRange::celsius(150), 150},
        {"150.1 °C", PhysicalRange::celsius(150.1), std::nullopt},
        {"-20 °C", PhysicalRange::celsius(-20), -20},
        {"-21 °C", PhysicalRange::celsius(-21), std::nullopt},
        {"NaN °C", PhysicalRange::celsius(nan), std::nullopt},
        {"none °C", PhysicalRange::celsius(std::nullopt), std::nullopt},
        {"30 V", PhysicalRange::checked(30, PhysicalRange::voltage), 30},
        {"30.01 V", PhysicalRange::checked(30.01, PhysicalRange::voltage), std::nullopt},
        {"-1 W battery", PhysicalRange::checked(-1, PhysicalRange::batteryPower), -1},
        {"-1 W system", PhysicalRange::checked(-1, PhysicalRange::power), std::nullopt},
        {"-25 A", PhysicalRange::checked(-25, PhysicalRange::current), std::nullopt},
        {"-20 A", PhysicalRange::checked(-20, PhysicalRange::current), -20},
        {"inf W", PhysicalRange::checked(inf, PhysicalRange::power), std::nullopt},
        {"6300 rpm of 6000", PhysicalRange::rpm(6300, 6000), 6300},
        {"6301 rpm of 6000", PhysicalRange::rpm(6301, 6000), std::nullopt},
        {"10500 rpm without limits", PhysicalRange::rpm(10500, std::nullopt), 10500},
        {"10501 rpm without limits", PhysicalRange::rpm(10501, std::nullopt), std::nullopt},
        {"-1 rpm", PhysicalRange::rpm(-1, std::nullopt), std::nullopt},
        {"0 rpm", PhysicalRange::rpm(0, 6000), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;

    using Limits = std::optional<std::pair<double, double>>;
    // Fan limits are kept only when both exist and the minimum lies below the maximum. A minimum
    // of 1 passes but 0.5 does not, and a maximum of 10000 passes but 12000 does not; 1200…1200,
    // 6000…1200 and 1200 with no maximum all fail.
    EXPECT_EQ(PhysicalRange::fanLimits(1200, 1200), Limits());
    EXPECT_EQ(PhysicalRange::fanLimits(0.5, 6000), Limits());
    EXPECT_EQ(PhysicalRange::fanLimits(1200, 6000), Limits(std::pair{1200.0, 6000.0}));
    EXPECT_EQ(PhysicalRange::fanLimits(1200, std::nullopt), Limits());
    EXPECT_EQ(PhysicalRange::fanLimits(6000, 1200), Limits());
    EXPECT_EQ(PhysicalRange::fanLimits(1200, 12000), Limits());
    EXPECT_EQ(PhysicalRange::fanLimits(1, 10000), Limits(std::pair{1.0, 10000.0}));
}

}  // namespace sensors_sample_tests
}  // namespace varnel
