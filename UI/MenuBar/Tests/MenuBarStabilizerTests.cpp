#include "UI/MenuBar/MenuBarStabilizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace varnel {
namespace {

TEST(MenuBarStabilizer, SteadyPercentSmoothsAndHoldsWithinTwoPoints) {
    MenuBarStabilizer stabilizer(BarPrecision::stable);
    const StabilizerKey key = StabilizerKey::cpu;
    EXPECT_DOUBLE_EQ(stabilizer.percent(0.40, key, true), 0.40);
    EXPECT_DOUBLE_EQ(stabilizer.percent(0.41, key, true), 0.40);  // smoothed 40.5
    EXPECT_DOUBLE_EQ(stabilizer.percent(0.41, key, true), 0.40);  // smoothed 40.75
    EXPECT_DOUBLE_EQ(stabilizer.percent(0.45, key, true), 0.43);  // smoothed 42.875

    MenuBarStabilizer ends(BarPrecision::stable);
    EXPECT_DOUBLE_EQ(ends.percent(0.01, key, true), 0.01);
    EXPECT_DOUBLE_EQ(ends.percent(0, key, true), 0.01);  // smoothed 0.5 rounds to 1
    EXPECT_DOUBLE_EQ(ends.percent(0, key, true), 0.00);  // smoothed 0.25: the end is always reached

    MenuBarStabilizer disk(BarPrecision::stable);
    EXPECT_DOUBLE_EQ(disk.percent(0.50, StabilizerKey::diskUsed, false), 0.50);
    EXPECT_DOUBLE_EQ(disk.percent(0.519, StabilizerKey::diskUsed, false), 0.50);
    EXPECT_DOUBLE_EQ(disk.percent(0.52, StabilizerKey::diskUsed, false), 0.52);
    EXPECT_DOUBLE_EQ(disk.percent(1.7, StabilizerKey::diskUsed, false), 1.00);  // clamped
    EXPECT_TRUE(disk.smoothed.empty());
}

TEST(MenuBarStabilizer, SteppedMovesByWholeSteps) {
    MenuBarStabilizer stabilizer(BarPrecision::stable);
    const StabilizerKey key = StabilizerKey::bar("Memory");
    EXPECT_DOUBLE_EQ(stabilizer.stepped(0.375, key, 0.125), 0.375);
    EXPECT_DOUBLE_EQ(stabilizer.stepped(0.49, key, 0.125), 0.375);
    EXPECT_DOUBLE_EQ(stabilizer.stepped(0.5, key, 0.125), 0.5);
    EXPECT_DOUBLE_EQ(stabilizer.stepped(0.26, key, 0.125), 0.25);

    MenuBarStabilizer exact(BarPrecision::exact);
    EXPECT_DOUBLE_EQ(exact.stepped(605, StabilizerKey::time, 60), 600);
    EXPECT_DOUBLE_EQ(exact.stepped(629, StabilizerKey::time, 60), 600);
    EXPECT_DOUBLE_EQ(exact.stepped(631, StabilizerKey::time, 60), 660);
    EXPECT_DOUBLE_EQ(exact.percent(0.456, StabilizerKey::gpu, true), 0.46);
    EXPECT_TRUE(exact.smoothed.empty());

    // The stored figures survive a change of precision.
    exact.precision = BarPrecision::stable;
    EXPECT_DOUBLE_EQ(exact.stepped(650, StabilizerKey::time, 60), 660);
}

TEST(MenuBarStabilizer, NonFiniteInputsPassThroughUntouched) {
    MenuBarStabilizer stabilizer(BarPrecision::stable);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(stabilizer.percent(nan, StabilizerKey::cpu, true)));
    EXPECT_EQ(stabilizer.stepped(inf, StabilizerKey::diskFreeGB, 1), inf);
    EXPECT_EQ(stabilizer.smooth(-inf, StabilizerKey::up), -inf);
    EXPECT_TRUE(stabilizer.shown.empty());
    EXPECT_TRUE(stabilizer.smoothed.empty());
}

TEST(MenuBarStabilizer, KeysCompareByCaseAndPayload) {
    const std::unordered_set<StabilizerKey> keys{StabilizerKey::bar("sensors.cpu"),
                                                 StabilizerKey::bar("sensors.gpu"),
                                                 StabilizerKey::core(0),
                                                 StabilizerKey::core(1),
                                                 StabilizerKey::coreGroup(0),
                                                 StabilizerKey::cpu};
    EXPECT_EQ(keys.size(), 6U);
    EXPECT_TRUE(keys.contains(StabilizerKey::bar("sensors.cpu")));
    EXPECT_FALSE(keys.contains(StabilizerKey::bar("sensors.fan")));
    EXPECT_NE(StabilizerKey::core(2), StabilizerKey::coreGroup(2));
}

}  // namespace
}  // namespace varnel
