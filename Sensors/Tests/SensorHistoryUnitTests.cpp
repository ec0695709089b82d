/*
 * Checks that sensorHistoryUnit picks a unit from the text before a series key's first dot. Also
 * checks that HistorySeriesID::sensors turns a sensor series into a lower-cased raw ID under
 * "sensors.".
 */
#include "Sensors/SensorHistoryUnit.h"

#include <gtest/gtest.h>

#include "Core/Samples/HistorySeriesID.h"
#include "Sensors/Access/SensorSeriesID.h"

namespace varnel {
namespace sensor_history_unit_tests {

// Every sensor group's temperature series is in Celsius.
TEST(SensorHistoryUnitTests, UnitsOfKeys) {
    for (SensorGroup group : allSensorGroups)
        EXPECT_EQ(sensorHistoryUnit(SensorSeriesID::temperature(group)), HistoryUnit::celsius);
    struct Case {
        std::string_view key;
        HistoryUnit unit;
    };
    // The prefix is case-sensitive ("Power.cpu"), needs text after the dot ("temperature.",
    // "power"), and must be a known one ("energy", empty). Further dot segments still count
    // ("power.cpu.extra").
    const Case cases[] = {
        {"fan.1", HistoryUnit::rpm},
        {"frequency.gpu", HistoryUnit::hertz},
        {"frequency.E", HistoryUnit::hertz},
        {"power.neuralEngine", HistoryUnit::watts},
        {"voltage.bus", HistoryUnit::volts},
        {"current.adapter", HistoryUnit::amperes},
        {"temperature.", HistoryUnit::none},
        {"power", HistoryUnit::none},
        {"Power.cpu", HistoryUnit::none},
        {"energy.cpu", HistoryUnit::none},
        {"", HistoryUnit::none},
        {".cpu", HistoryUnit::none},
        {"power.cpu.extra", HistoryUnit::watts},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sensorHistoryUnit(c.key), c.unit) << c.key;
}

// For example, neuralEnginePower gives "sensors.power.neuralengine", with camel case folded to
// lower case.
TEST(SensorSeriesIDTests, HistorySeriesIDsAreLowerCased) {
    EXPECT_EQ(HistorySeriesID::sensors(SensorSeriesID::neuralEnginePower)->rawValue(),
              "sensors.power.neuralengine");
    EXPECT_EQ(HistorySeriesID::sensors(SensorSeriesID::temperature(SensorGroup::thunderboltLeft))->rawValue(),
              "sensors.temperature.thunderboltleft");
    EXPECT_EQ(HistorySeriesID::sensors(SensorSeriesID::cpuFrequency("P"))->rawValue(), "sensors.frequency.p");
}

}  // namespace sensor_history_unit_tests
}  // namespace varnel
