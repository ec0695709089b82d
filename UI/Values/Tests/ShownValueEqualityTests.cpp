/*
 * Tests that sensor rows compare equal when they would be shown the same, not when their raw
 * readings match. Temperatures compare as whole °C and °F, frequencies as shown MHz or GHz, and
 * fans as rounded rpm plus percent of their range. Absent, NaN, infinite and absurd readings all
 * count as absent. Each list helper first needs equal lengths, then equal rows in the same order.
 */
#include "UI/Values/ShownValueEquality.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>
#include "UI/Sensors/SensorOthersState.h"

namespace varnel {
namespace shown_value_equality_tests {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
using O = std::optional<double>;

// Only the maximum is compared as shown, with the sensor count and kind. 45.2 °C is 113.36 °F and
// 45.3 °C is 113.54 °F, so they round to 113 and 114 °F and differ even though both show 45 °C.
TEST(ShownValueEquality, TemperatureRows) {
    const struct {
        const char* name;
        SensorTemperatureRow a;
        SensorTemperatureRow b;
        bool equal;
    } cases[] = {
        {"45.1 and 45.2: 45 °C and 113 °F", {.maximum = 45.1}, {.maximum = 45.2}, true},
        {"45.2 and 45.3: 113 against 114 °F", {.maximum = 45.2}, {.maximum = 45.3}, false},
        {"45.4 and 45.6: 45 against 46 °C", {.maximum = 45.4}, {.maximum = 45.6}, false},
        {"49.5 and 50.4: 121 against 123 °F", {.maximum = 49.5}, {.maximum = 50.4}, false},
        {"mean and minimum not compared", {.maximum = 60, .mean = 50, .minimum = 40}, {.maximum = 60}, true},
        {"absent equals NaN", {.maximum = std::nullopt}, {.maximum = nan}, true},
        {"absent differs from 20", {.maximum = std::nullopt}, {.maximum = 20}, false},
        {"infinity shows as absent", {.maximum = inf}, {.maximum = std::nullopt}, true},
        {"a garbage 1e300 shows as absent", {.maximum = 1e300}, {.maximum = std::nullopt}, true},
        {"two garbage readings", {.maximum = 1e300}, {.maximum = -1e300}, true},
        {"a garbage reading differs from 20", {.maximum = 1e300}, {.maximum = 20}, false},
        {"another sensor count", {.maximum = 50, .sensorCount = 2}, {.maximum = 50, .sensorCount = 3}, false},
        {"another kind", {.kind = SensorTemperatureKind::gpu}, {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // One-row lists check that each list helper agrees with the row's own ==.
        EXPECT_EQ(sameShownSensorTemperatures(std::vector{c.a}, std::vector{c.b}), c.equal) << c.name;
    }
}

TEST(ShownValueEquality, OtherRowsAndOthersState) {
    // Other rows compare their key exactly and their reading by whole degrees: 45.1 and 45.2
    // match, 45.2 and 45.3 do not.
    EXPECT_TRUE((SensorOtherRow{"TA0P", 45.1} == SensorOtherRow{"TA0P", 45.2}));
    EXPECT_FALSE((SensorOtherRow{"TA0P", 45.2} == SensorOtherRow{"TA0P", 45.3}));
    EXPECT_FALSE((SensorOtherRow{"TA0P", 45} == SensorOtherRow{"TA1P", 45}));
    EXPECT_TRUE((SensorOtherRow{"TA0P", 1e300} == SensorOtherRow{"TA0P", std::nullopt}));

    const std::vector<SensorOtherRow> found{{"TA0P", 45.1}, {"TW0P", 38}};
    EXPECT_EQ(SensorOthersState::found(found), SensorOthersState::found({{"TA0P", 45.2}, {"TW0P", 37.9}}));
    EXPECT_NE(SensorOthersState::found(found), SensorOthersState::found({{"TA0P", 45.1}}));
    // Search progress is compared exactly, so 0.5 and 0.51 differ.
    EXPECT_EQ(SensorOthersState::searching(0.5), SensorOthersState::searching(0.5));
    EXPECT_NE(SensorOthersState::searching(0.5), SensorOthersState::searching(0.51));
    // The default state is collapsed. That differs from finding an empty list and from searching
    // at 0.
    EXPECT_EQ(SensorOthersState(), SensorOthersState::collapsed());
    EXPECT_NE(SensorOthersState::collapsed(), SensorOthersState::found({}));
    EXPECT_NE(SensorOthersState::searching(0), SensorOthersState::collapsed());
}

TEST(ShownValueEquality, FrequencyRows) {
    const auto row = [](O hertz, O active = std::nullopt) {
        return SensorFrequencyRow{
            .id = "0", .title = "Performance", .hertz = hertz, .activeFraction = active};
    };
    const struct {
        const char* name;
        SensorFrequencyRow a;
        SensorFrequencyRow b;
        bool equal;
    } cases[] = {
        {"999.4 and 999.45 MHz: 999 MHz", row(999'400'000), row(999'450'000), true},
        {"999.4 and 999.6 MHz: 999 MHz against 1.00 GHz", row(999'400'000), row(999'600'000), false},
        {"2.114 and 2.116 GHz: 2.11 against 2.12", row(2'114'000'000), row(2'116'000'000), false},
        {"2.401 and 2.404 GHz", row(2'401'000'000), row(2'404'000'000), true},
        {"gigahertz round halves to even: 2.125 shows 2.12", row(2'125'000'000), row(2'120'000'000), true},
        {"0 equals absent", row(0), row(std::nullopt), true},
        {"negative equals absent", row(-5), row(std::nullopt), true},
        {"NaN equals absent", row(nan), row(std::nullopt), true},
        {"a garbage 1e300 equals absent", row(1e300), row(std::nullopt), true},
        {"a garbage 1e300 differs from 2 GHz", row(1e300), row(2e9), false},
        {"active fraction not compared", row(2e9, 0.2), row(2e9, 0.9), true},
        {"another title", row(2e9), {.id = "0", .title = "Efficiency", .hertz = 2e9}, false},
        {"another id", row(2e9), {.id = "1", .title = "Performance", .hertz = 2e9}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        EXPECT_EQ(sameShownFrequencies(std::vector{c.a}, std::vector{c.b}), c.equal) << c.name;
    }
}

TEST(ShownValueEquality, FanRows) {
    const auto fan = [](O rpm, O minimum = 1000, O maximum = 5000) {
        return SensorFanRow{.index = 0, .rpm = rpm, .minimumRPM = minimum, .maximumRPM = maximum};
    };
    SensorFanRow target = fan(2000);
    target.targetRPM = 3000;
    target.isManual = true;
    SensorFanRow left = fan(2000);
    left.position = SensorFanPosition::left;
    SensorFanRow second = fan(2000);
    second.index = 1;
    const struct {
        const char* name;
        SensorFanRow a;
        SensorFanRow b;
        bool equal;
    } cases[] = {
        {"30 and 45 rpm: both stopped, rpm differ", fan(30), fan(45), false},
        {"49 and 30 rpm: both stopped at 0 %, rpm differ", fan(49), fan(30), false},
        {"600.4 and 599.6 with 500…900: 600 rpm, 25 %", fan(600.4, 500, 900), fan(599.6, 500, 900), true},
        {"1500 and 1501: the same 13 %, rpm differ", fan(1500), fan(1501), false},
        {"1500.2 and 1500.4", fan(1500.2), fan(1500.4), true},
        {"target and manual not compared", fan(2000), target, true},
        {"another position", fan(2000), left, false},
        {"another index", fan(2000), second, false},
        {"limits compared exactly", fan(2000, 1000, 5000), fan(2000, 1000.5, 5000), false},
        {"no limits on either side", fan(2000, std::nullopt, std::nullopt),
         fan(2000.3, std::nullopt, std::nullopt), true},
        {"stopped against running", fan(49.6), fan(50.4), false},
        {"below the range shows 0 %", fan(800), fan(800.2), true},
        {"absent equals NaN", fan(std::nullopt), fan(nan), true},
        {"two garbage readings", fan(1e300), fan(2e300), true},
        {"a garbage reading differs from a speed", fan(1e300), fan(5000), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        EXPECT_EQ(sameShownFanReadings(std::vector{c.a}, std::vector{c.b}), c.equal) << c.name;
    }
    // Percent key checks: below the minimum gives 0 and above the maximum gives 100. A minimum not
    // below the maximum gives no key, and a fan with no limits gives 0 at 20 rpm.
    EXPECT_EQ(fanPercentKey(fan(600.4, 500, 900)), 25);
    EXPECT_EQ(fanPercentKey(fan(800)), 0);
    EXPECT_EQ(fanPercentKey(fan(9000)), 100);
    EXPECT_EQ(fanPercentKey(fan(2000, 5000, 1000)), std::nullopt);  // minimum not below maximum
    EXPECT_EQ(fanPercentKey(fan(20, std::nullopt, std::nullopt)), 0);
}

// Rows are matched by position, so swapping two fans makes the lists unequal. Two empty lists are
// equal.
TEST(ShownValueEquality, ListsCompareLengthThenPairs) {
    const std::vector<SensorFanRow> fans{{.index = 0, .rpm = 1200}, {.index = 1, .rpm = 1300}};
    EXPECT_TRUE(sameShownFanReadings(fans, fans));
    EXPECT_FALSE(sameShownFanReadings(fans, std::vector<SensorFanRow>{fans[0]}));
    EXPECT_TRUE(sameShownFanReadings({}, {}));
    const std::vector<SensorFanRow> swapped{fans[1], fans[0]};
    EXPECT_FALSE(sameShownFanReadings(fans, swapped));

    const std::vector<SensorOtherRow> others{{"TA0P", 30}};
    EXPECT_FALSE(sameShownTemperatures(others, {}));
    const std::vector<SensorTemperatureRow> rows{{.maximum = 30}};
    // One row against two default rows fails on the length check alone.
    EXPECT_FALSE(sameShownSensorTemperatures(rows, std::vector<SensorTemperatureRow>(2)));
    const std::vector<SensorFrequencyRow> frequencies{{.id = "0", .title = "P", .hertz = 3e9}};
    EXPECT_TRUE(sameShownFrequencies(frequencies, std::vector<SensorFrequencyRow>{frequencies}));
}

}  // namespace shown_value_equality_tests
}  // namespace varnel
