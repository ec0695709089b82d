/*
 * Checks that a SampleContext asks for details exactly when its demand holds the detail bit, where
 * a Baseline turns stale against the context's max age, and that a MetricProvider without
 * baselines keeps the protocol's defaults.
 */
#include "Core/Sampling/SampleContext.h"

#include <gtest/gtest.h>

#include <optional>

#include "Core/Sampling/MetricProvider.h"

namespace varnel {
namespace sample_context_tests {

using namespace std::chrono_literals;

TEST(SampleContextTests, IncludeDetailsFollowsTheDetailBit) {
    struct Case {
        Demand demand;
        bool includeDetails;
    };
    const Case cases[] = {
        {Demand::detail, true},   {{Demand::menuBar, Demand::detail}, true},
        {Demand::menuBar, false}, {{Demand::background, Demand::processes}, false},
        {Demand(), false},
    };
    for (const Case& c : cases) {
        const SampleContext context{Date(1s), ContinuousInstant(2s), c.demand, 5s, false};
        EXPECT_EQ(context.includeDetails(), c.includeDetails) << std::hex << c.demand.rawValue();
    }
}

TEST(SampleContextTests, BaselineExactlyMaxAgeOldIsStillUsable) {
    struct Case {
        Duration age;
        bool stale;
    };
    // With a 6 s max age, ages of 0 s and exactly 6 s are fresh and 6 s plus 1 ns is stale. A
    // context 1 s before the baseline is not stale either.
    const Case cases[] = {{0s, false}, {6s, false}, {6s + 1ns, true}, {-1s, false}};
    const Baseline<int> baseline{42, ContinuousInstant(100s)};
    for (const Case& c : cases) {
        const SampleContext context{Date(), baseline.instant + c.age, Demand::menuBar, 6s, false};
        EXPECT_EQ(baseline.isStale(context), c.stale) << c.age.count();
    }
}

// A reader whose figures are no rates: the protocol's defaults apply.
class PlainReader final : public MetricProvider<int> {
public:
    // Counts its reads, so a first sample of 1 shows that no read happened before it.
    std::optional<int> sample(const SampleContext&) override { return ++reads_; }

private:
    int reads_ = 0;
};

TEST(SampleContextTests, ReaderWithoutBaselinesNeedsNoneAndIgnoresTakeBaseline) {
    PlainReader reader;
    const SampleContext context{Date(), ContinuousInstant(1s), Demand::detail, 5s, false};
    EXPECT_FALSE(reader.needsBaseline(context));
    reader.takeBaseline(context);
    EXPECT_EQ(reader.sample(context), 1);  // takeBaseline changed nothing
}

}  // namespace sample_context_tests
}  // namespace varnel
