#include "UI/Sensors/SensorsViewModel.h"

#include <gtest/gtest.h>

#include "Foundation/Observation.h"

namespace varnel {
namespace {

TEST(SensorsViewModelTests, RowsThatShowTheSameAreStoredSilently) {
    SensorsViewModel model;
    EXPECT_TRUE(model.temperatures().empty());
    EXPECT_EQ(model.others(), SensorOthersState::collapsed());

    int changes = 0;
    Observation observation = Observation::rearming([&] { model.temperatures(); }, [&] { ++changes; });
    SensorTemperatureRow row;
    row.maximum = 50.1;
    row.sensorCount = 2;
    EXPECT_TRUE(model.setTemperatures({row}));
    row.maximum = 50.2;  // still shows 50 °C and 122 °F
    row.mean = 40;       // not shown in the list
    EXPECT_FALSE(model.setTemperatures({row}));
    EXPECT_EQ(model.temperatures().front().mean, 40);  // the newer rows are kept
    row.maximum = 51;
    EXPECT_TRUE(model.setTemperatures({row}));
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace varnel
