/*
 * Checks sampleBatchJSON on batches from the simulated generator. Present figures come through
 * with their values, while absent optional figures and absent modules are left out. A missing
 * battery is named in the unavailable list. The battery's charge hold and adapter are written as a
 * tagged object and as the fields present.
 */
#include <gtest/gtest.h>

#include "Core/Samples/SimulatedSampleGenerator.h"
#include "Tools/SampleBatchJSON.h"

namespace varnel {
namespace sample_batch_json_tests {

using namespace std::chrono_literals;

// A fixed instant with a millisecond part, so the timestamp check covers the fraction written
// after the seconds.
const Date date = Date(1'800'000'000s) + 123ms;

TEST(SampleBatchJSONTests, PresentFiguresAreWrittenAndAbsentOnesLeftOut) {
    SimulatedSampleGenerator generator(0, false, std::nullopt);
    sampling::SampleBatch batch = generator.next(date, true);
    // Clearing these optionals shows that absent figures are omitted, not written as null.
    batch.memory->swapUsed.reset();
    batch.memory->swapTotal.reset();
    batch.cpu->loadAverage.reset();
    batch.expectedInterval = 2;
    const nlohmann::ordered_json json = sampleBatchJSON(batch);

    EXPECT_EQ(json["timestamp"], "2027-01-15T08:00:00.123Z");
    EXPECT_EQ(json["cpu"]["cores"].size(), 18U);
    EXPECT_EQ(json["cpu"]["cores"][0]["usage"]["user"], batch.cpu->cores[0].usage.user);
    EXPECT_FALSE(json["cpu"].contains("loadAverage"));
    EXPECT_EQ(json["memory"]["physical"], 51'539'607'552U);
    EXPECT_FALSE(json["memory"].contains("swapUsed"));
    EXPECT_FALSE(json["memory"].contains("swapTotal"));
    EXPECT_EQ(json["memory"]["pressure"], "normal");
    EXPECT_EQ(json["network"]["interfaces"][0]["kind"], "wifi");
    EXPECT_FALSE(json["disks"]["volumes"][0].contains("purgeableBytes"));
    EXPECT_EQ(json["processes"]["topByCPU"].size(), 8U);
    // An empty list is still written, unlike an absent optional.
    EXPECT_TRUE(json["processes"]["topByDisk"].empty()) << "an empty list stays";
    EXPECT_FALSE(json.contains("battery"));
    // This generator gives no battery, so battery appears only in the unavailable list.
    EXPECT_EQ(json["unavailable"], nlohmann::ordered_json::array({"battery"}));
    EXPECT_FALSE(json.contains("barInterval"));
    EXPECT_FALSE(json.contains("networkProcesses"));
    EXPECT_FALSE(json.contains("gpu"));
}

TEST(SampleBatchJSONTests, BatteryChargeHoldNamesItsKind) {
    SimulatedSampleGenerator generator(0, true, std::nullopt);
    sampling::SampleBatch batch = generator.next(date, false);
    batch.battery->chargeHold = sampling::ChargeHold::chargeLimit(80);
    // An adapter with no name writes only watts.
    batch.battery->adapter = sampling::PowerAdapter{.watts = 65, .name = std::nullopt};
    const nlohmann::ordered_json json = sampleBatchJSON(batch);
    EXPECT_EQ(json["battery"]["chargeHold"],
              (nlohmann::ordered_json{{"kind", "chargeLimit"}, {"limit", 80}}));
    EXPECT_EQ(json["battery"]["adapter"], (nlohmann::ordered_json{{"watts", 65}}));
    EXPECT_EQ(json["battery"]["state"], "discharging");
    // With the battery present, the unavailable key is missing altogether rather than an empty
    // list.
    EXPECT_FALSE(json.contains("unavailable"));
}

}  // namespace sample_batch_json_tests
}  // namespace varnel
