/*
 * Tests for SensorsBarValues and related plain values: the empty state, field-by-field equality,
 * round trips between enumerations and their raw strings, and default rows. Every optional figure
 * starts absent, and equality is exact, not rounded the way the bar would show a value.
 */
#include "UI/Sensors/SensorsBarValues.h"

#include <gtest/gtest.h>

#include "UI/Sensors/SensorFanPosition.h"
#include "UI/Sensors/SensorFanRow.h"
#include "UI/Sensors/SensorOthersState.h"

namespace varnel {
namespace sensors_bar_values_tests {

TEST(SensorsBarValues, EmptyValueAndEqualityOfEveryField) {
    const SensorsBarValues empty;
    EXPECT_TRUE(empty.temperatures.empty());
    // Each optional figure starts absent, not as zero.
    EXPECT_FALSE(empty.fanRPM || empty.fanFraction || empty.systemPower || empty.cpuPower || empty.gpuPower ||
                 empty.cpuFrequency);
    EXPECT_TRUE(empty.notUpdating.empty() && empty.estimated.empty());

    SensorsBarValues values;
    values.temperatures[SensorTemperatureKind::cpu] = 51.2;
    values.cpuPower = 4.5;
    values.estimated.insert(SensorEnergyReading::cpu);
    SensorsBarValues same = values;
    EXPECT_EQ(values, same);
    same.temperatures[SensorTemperatureKind::cpu] = 51.3;  // compared exactly, not by shown value
    EXPECT_NE(values, same);
    same = values;
    same.notUpdating.insert(SensorEnergyReading::gpu);
    EXPECT_NE(values, same);
    same = values;
    // A frequency of zero is a set value and differs from an absent one.
    same.cpuFrequency = 0;
    EXPECT_NE(values, same);
}

TEST(SensorsBarValues, RawValuesOfTheSensorEnumerations) {
    for (SensorTemperatureKind kind : allSensorTemperatureKinds) {
        // Each kind must round-trip through its raw string. "CPU" in capitals is expected to give
        // no kind.
        EXPECT_EQ(sensorTemperatureKindFromString(toString(kind)), kind);
    }
    EXPECT_EQ(toString(SensorTemperatureKind::thunderboltRight), "thunderboltRight");
    EXPECT_EQ(sensorTemperatureKindFromString("CPU"), std::nullopt);
    for (SensorEnergyReading reading : allSensorEnergyReadings) {
        EXPECT_EQ(sensorEnergyReadingFromString(toString(reading)), reading);
    }
    EXPECT_EQ(toString(SensorEnergyReading::neuralEngine), "neuralEngine");
    EXPECT_EQ(sensorFanPositionFromString("left"), SensorFanPosition::left);
    // Parsing is case-sensitive: "left" maps to a position and "Right" does not.
    EXPECT_EQ(sensorFanPositionFromString("Right"), std::nullopt);
}

TEST(SensorsBarValues, RowsStartWithNoFigures) {
    const SensorFanRow fan;
    EXPECT_FALSE(fan.position || fan.rpm || fan.minimumRPM || fan.maximumRPM || fan.targetRPM ||
                 fan.isManual);
    EXPECT_TRUE(SensorOthersState().isCollapsed());
    // found carries its rows and searching carries its progress. Each accessor returns the payload
    // of its own state.
    EXPECT_EQ(SensorOthersState::found({{"TA0P", 30}}).foundRows()->size(), 1u);
    EXPECT_EQ(SensorOthersState::searching(0.25).searchingCase()->progress, 0.25);
}

}  // namespace sensors_bar_values_tests
}  // namespace varnel
