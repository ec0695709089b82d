/*
 * Tests three parts of SampleBatch: expectedIntervalFor, which picks the interval that a module
 * with a given demand is sampled at; readsOnlyLiveParts; and equality, which ignores network
 * traffic and payload contents. Each test builds batches directly and compares the results against
 * tables of cases.
 */
#include <gtest/gtest.h>

#include "Core/Samples/SampleBatch.h"

namespace varnel {
namespace sample_batch_tests {

// Wraps an int in a shared const any, so two calls with different values give payloads that differ
// in content.
sampling::ExtensionPayload payload(int value) { return std::make_shared<const std::any>(value); }

TEST(SampleBatchTests, ExpectedIntervalFollowsTheDemand) {
    struct Case {
        Demand demand;
        std::optional<double> bar, background;
        double expected;
    };
    const Case cases[] = {
        {Demand(), 5, std::nullopt, 5},
        {Demand(), std::nullopt, std::nullopt, 2},
        {Demand::background, std::nullopt, std::nullopt, 2},
        {Demand::background, 5, 10, 10},
        {Demand{Demand::background, Demand::gpuUsage}, 5, 30, 30},
        {Demand{Demand::background, Demand::live}, 5, 30, 30},
        {Demand{Demand::background, Demand::menuBar}, 5, 30, 5},
        {Demand{Demand::background, Demand::menuBar}, std::nullopt, 30, 2},
        {Demand{Demand::background, Demand::detail}, 5, 30, 2},
        {Demand::visible, 5, std::nullopt, 2},
        {Demand::menuBar, 5, std::nullopt, 5},
    };
    for (const Case& c : cases) {
        sampling::SampleBatch batch;
        batch.expectedInterval = 2;
        batch.barInterval = c.bar;
        batch.backgroundInterval = c.background;
        EXPECT_DOUBLE_EQ(batch.expectedIntervalFor(c.demand), c.expected) << std::hex << c.demand.rawValue();
    }
}

// An empty batch does not count as live-only. liveOnly sensors makes it live-only, and unavailable
// modules, background reads and a sensors payload do not change that.
TEST(SampleBatchTests, ReadsOnlyLiveParts) {
    sampling::SampleBatch empty;
    EXPECT_FALSE(empty.readsOnlyLiveParts());
    EXPECT_TRUE(empty.extensions.isEmpty());
    EXPECT_FALSE(empty.networkProcessesUnavailable);

    sampling::SampleBatch live;
    live.liveOnly = {ModuleID::sensors};
    EXPECT_TRUE(live.readsOnlyLiveParts());
    live.extensions.set(ModuleID::sensors, payload(1));
    live.unavailable = {ModuleID::battery};
    live.backgroundReads = {ModuleID::cpu};
    EXPECT_TRUE(live.readsOnlyLiveParts());

    sampling::SampleBatch withTraffic = live;
    withTraffic.networkProcesses = sampling::NetworkProcessSample{};
    // Traffic, a payload for a module outside liveOnly and a GPU sample each make the batch read
    // more than live parts.
    EXPECT_FALSE(withTraffic.readsOnlyLiveParts());

    sampling::SampleBatch withOtherExtension = live;
    withOtherExtension.extensions.set(ModuleID::weather, payload(2));
    EXPECT_FALSE(withOtherExtension.readsOnlyLiveParts());

    sampling::SampleBatch withGPU = live;
    withGPU.gpu = sampling::GPUSample{};
    EXPECT_FALSE(withGPU.readsOnlyLiveParts());
}

TEST(SampleBatchTests, EqualityIgnoresTrafficAndPayloads) {
    sampling::SampleBatch a;
    a.timestamp = Date(std::chrono::seconds(100));
    a.expectedInterval = 2;
    a.extensions.set(ModuleID::sensors, payload(1));
    sampling::SampleBatch b = a;
    b.networkProcesses = sampling::NetworkProcessSample{};
    b.networkProcessesUnavailable = true;
    b.extensions.set(ModuleID::sensors, payload(2));
    // Batches stay equal despite traffic, its unavailable flag and different payload contents
    // under the same key.
    EXPECT_EQ(a, b);

    sampling::SampleBatch noKey = a;
    noKey.extensions.remove(ModuleID::sensors);
    // Removing the key does count, so equality compares which modules carry a payload but not what
    // the payloads hold.
    EXPECT_NE(a, noKey);
    sampling::SampleBatch withCPU = a;
    withCPU.cpu = sampling::CPUSample{};
    EXPECT_NE(a, withCPU);
    sampling::SampleBatch otherBackground = a;
    otherBackground.backgroundInterval = 5;
    EXPECT_NE(a, otherBackground);
}

}  // namespace sample_batch_tests
}  // namespace varnel
