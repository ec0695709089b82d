#include <gtest/gtest.h>

#include <deque>

#include "Core/Readers/CPUProvider.h"
#include "Core/Readers/CPUTopology.h"

namespace varnel {
namespace cpu_provider_tests {

using std::chrono::seconds;

/// One answer of the fake source: the whole machine's ticks and, when the per-core read
/// succeeds, the cores'.
struct Reading {
    std::optional<CPUTicks> total;
    std::optional<std::vector<CoreTicks>> cores;
};

class FakeCPUSource final : public CPUSource {
public:
    struct State {
        std::deque<Reading> readings;  // each read takes the front; the last one stays
        std::vector<std::int64_t> online{0, 1, 2, 3};
        bool onlineReadable = true;
        CPUKindRecords kinds;
        std::optional<sampling::LoadAverage> loadAverage = sampling::LoadAverage{1.5, 1.25, 1};
        Date bootTime = Date(seconds(1'700'000'000));
        int kindReads = 0;
        int perCoreReads = 0;
    };

    explicit FakeCPUSource(State* state) : state_(state) {}

    std::optional<CPUTicks> readTicks(std::vector<CoreTicks>* cores) override {
        const Reading reading = state_->readings.front();
        if (state_->readings.size() > 1) state_->readings.pop_front();
        if (cores != nullptr) {
            ++state_->perCoreReads;
            cores->clear();
            if (reading.cores) *cores = *reading.cores;
        }
        return reading.total;
    }
    std::optional<sampling::LoadAverage> readLoadAverage() override { return state_->loadAverage; }
    Date bootTime() override { return state_->bootTime; }
    bool readOnlineCPUs(std::vector<std::int64_t>& ids) override {
        ids = state_->online;
        return state_->onlineReadable;
    }
    void readCPUKinds(std::span<const std::int64_t>, CPUKindRecords& records) override {
        ++state_->kindReads;
        records = state_->kinds;
    }

private:
    State* state_;
};

SampleContext context(int secondsSinceStart, Demand demand = Demand::menuBar) {
    SampleContext c;
    c.date = Date(seconds(1'800'000'000 + secondsSinceStart));
    c.instant = ContinuousInstant(seconds(1000 + secondsSinceStart));
    c.demand = demand;
    c.maxBaselineAge = seconds(6);
    return c;
}

const Demand perCore = Demand{Demand::menuBar, Demand::perCore};
const Demand detail = Demand::detail;

CPUTicks ticks(std::uint32_t user, std::uint32_t system, std::uint32_t idle, std::uint32_t nice = 0) {
    return CPUTicks{.user = user, .system = system, .idle = idle, .nice = nice};
}

struct CPUProviderTest : ::testing::Test {
    FakeCPUSource::State state;
    CPUProvider provider{std::make_unique<FakeCPUSource>(&state)};

    void answer(std::initializer_list<Reading> readings) { state.readings.assign(readings); }
};

TEST_F(CPUProviderTest, FirstReadStoresTheBaselineAndTheNextCoversTheInterval) {
    // Deltas: user 60 + nice 10 = 70, system 30, idle 100: 200 ticks.
    answer({{ticks(100, 50, 800, 50), {}}, {ticks(160, 80, 900, 60), {}}});
    EXPECT_TRUE(provider.needsBaseline(context(0)));
    EXPECT_FALSE(provider.sample(context(0)));
    EXPECT_FALSE(provider.needsBaseline(context(1)));

    const std::optional<sampling::CPUSample> s = provider.sample(context(1));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->total.user, 0.35);
    EXPECT_DOUBLE_EQ(s->total.system, 0.15);
    EXPECT_EQ(s->timestamp, context(1).date);
    EXPECT_EQ(s->bootTime, Date(seconds(1'700'000'000)));
    EXPECT_EQ(s->loadAverage, (sampling::LoadAverage{1.5, 1.25, 1}));
    EXPECT_TRUE(s->cores.empty());
    EXPECT_TRUE(s->levelUsage.empty());
    // performanceLevels is filled even without per-core demand: one unnamed level of 4 CPUs.
    ASSERT_EQ(s->performanceLevels.size(), 1U);
    EXPECT_EQ(s->performanceLevels[0], (sampling::PerformanceLevel{0, std::nullopt, 4}));
}

TEST_F(CPUProviderTest, NoElapsedTickGivesNoSampleAndKeepsTheOldBaseline) {
    answer({{ticks(100, 100, 100), {}}, {ticks(100, 100, 100), {}}, {ticks(150, 100, 150), {}}});
    EXPECT_FALSE(provider.sample(context(0)));
    EXPECT_FALSE(provider.sample(context(1)));
    // Measured from the first read: user 50 of 100.
    const std::optional<sampling::CPUSample> s = provider.sample(context(2));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->total.user, 0.5);
    EXPECT_DOUBLE_EQ(s->total.system, 0);
}

TEST_F(CPUProviderTest, UnreadableTicksGiveNoSampleAndLeaveTheBaseline) {
    answer({{ticks(0, 0, 0), {}}, {std::nullopt, {}}, {ticks(10, 10, 20), {}}});
    EXPECT_FALSE(provider.sample(context(0)));
    EXPECT_FALSE(provider.sample(context(1)));
    const std::optional<sampling::CPUSample> s = provider.sample(context(2));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->total.user, 0.25);
}

TEST(CPUTicksTests, DeltasWrapAt32BitsAndCountersGoingDownCountZero) {
    struct Case {
        std::uint32_t before, now, delta;
    };
    const Case cases[] = {
        {100, 350, 250},
        {4'294'967'000U, 200, 496},       // passed 2³²
        {1000, 998, 0},                   // went down by 2
        {0x8000'0000U, 0, 0},             // exactly 2³¹ down
        {0, 0x7FFF'FFFFU, 0x7FFF'FFFFU},  // the largest delta that counts
        {0, 0x8000'0000U, 0},             // 2³¹ up reads as a counter gone down
    };
    for (const Case& c : cases)
        EXPECT_EQ(tickDelta(c.before, c.now), c.delta) << c.before << " -> " << c.now;

    // Idle went down by 5 while user moved 40 and system 10: shares of 50 ticks, not of 2³².
    const std::optional<sampling::CPUUsage> usage = usageBetween(ticks(100, 100, 1000), ticks(140, 110, 995));
    ASSERT_TRUE(usage);
    EXPECT_DOUBLE_EQ(usage->user, 0.8);
    EXPECT_DOUBLE_EQ(usage->system, 0.2);
    EXPECT_FALSE(usageBetween(ticks(5, 5, 5, 5), ticks(5, 5, 4, 5)));
}

TEST_F(CPUProviderTest, NeedsBaselineFollowsAgeAndPerCoreDemand) {
    state.online = {0};
    answer({{ticks(0, 0, 0), {{{0, ticks(0, 0, 0)}}}},
            {ticks(10, 0, 10), {{{0, ticks(10, 0, 10)}}}},
            {ticks(20, 0, 20), {{{0, ticks(20, 0, 20)}}}}});
    EXPECT_TRUE(provider.needsBaseline(context(0)));
    provider.takeBaseline(context(0));
    EXPECT_FALSE(provider.needsBaseline(context(6)));  // exactly maxBaselineAge old: still usable
    EXPECT_TRUE(provider.needsBaseline(context(7)));
    // The first baseline took the cores too, unasked: the first reading gives their figures once.
    EXPECT_FALSE(provider.needsBaseline(context(1, perCore)));
    ASSERT_EQ(provider.sample(context(1))->cores.size(), 1U);
    EXPECT_TRUE(provider.sample(context(2))->cores.empty());
    // A fresh total baseline, but per-core figures begin to be wanted: a per-core baseline is needed.
    EXPECT_TRUE(provider.needsBaseline(context(3, perCore)));
    EXPECT_TRUE(provider.needsBaseline(context(3, detail)));
    provider.takeBaseline(context(3, perCore));
    EXPECT_FALSE(provider.needsBaseline(context(4, perCore)));
    EXPECT_TRUE(provider.needsBaseline(context(10, perCore)));
}

TEST_F(CPUProviderTest, PerCoreAndPerLevelFiguresFromTheBaseline) {
    // CPUs 0 and 1 are the fast kind, 2 and 3 the slow one.
    state.kinds.hybridKinds = {{0, 1}, {2, 3}};
    answer({
        {ticks(0, 0, 0),
         {{{0, ticks(0, 0, 0)}, {1, ticks(0, 0, 0)}, {2, ticks(0, 0, 0)}, {3, ticks(0, 0, 0)}}}},
        {ticks(190, 40, 570, 0),
         {{{0, ticks(80, 20, 100)}, {1, ticks(40, 0, 160)}, {2, ticks(70, 20, 10)}, {3, ticks(0, 0, 0)}}}},
    });
    provider.takeBaseline(context(0, perCore));
    const std::optional<sampling::CPUSample> s = provider.sample(context(1, perCore));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->cores.size(), 4U);
    EXPECT_EQ(s->cores[0], (sampling::CoreUsage{0, 0, sampling::CPUUsage{0.4, 0.1}}));
    EXPECT_EQ(s->cores[1], (sampling::CoreUsage{1, 0, sampling::CPUUsage{0.2, 0}}));
    EXPECT_EQ(s->cores[2], (sampling::CoreUsage{2, 1, sampling::CPUUsage{0.7, 0.2}}));
    // A core with no elapsed tick reads (0, 0), never absent.
    EXPECT_EQ(s->cores[3], (sampling::CoreUsage{3, 1, sampling::CPUUsage::zero}));
    // Fast level: user 120, system 20 of 400 ticks; slow level: 70 and 20 of 100.
    ASSERT_EQ(s->levelUsage.size(), 2U);
    EXPECT_DOUBLE_EQ(s->levelUsage[0].user, 0.3);
    EXPECT_DOUBLE_EQ(s->levelUsage[0].system, 0.05);
    EXPECT_DOUBLE_EQ(s->levelUsage[1].user, 0.7);
    EXPECT_DOUBLE_EQ(s->levelUsage[1].system, 0.2);
    EXPECT_EQ(s->performanceLevels,
              (std::vector<sampling::PerformanceLevel>{{0, std::nullopt, 2}, {1, std::nullopt, 2}}));
}

TEST_F(CPUProviderTest, AnotherSetOfCPUsGivesNoPerCoreFiguresForOneRead) {
    // CPU 2 went offline and CPU 4 came online between the baseline and the read: as many CPUs,
    // other numbers. Deltas against another CPU's ticks would be meaningless.
    const std::vector<CoreTicks> before{
        {0, ticks(0, 0, 0)}, {1, ticks(0, 0, 0)}, {2, ticks(0, 0, 0)}, {3, ticks(0, 0, 0)}};
    const std::vector<CoreTicks> after{
        {0, ticks(10, 0, 90)}, {1, ticks(10, 0, 90)}, {3, ticks(10, 0, 90)}, {4, ticks(50, 0, 50)}};
    const std::vector<CoreTicks> later{
        {0, ticks(20, 0, 180)}, {1, ticks(20, 0, 180)}, {3, ticks(20, 0, 180)}, {4, ticks(100, 0, 100)}};
    answer({{ticks(0, 0, 0), before}, {ticks(80, 0, 320), after}, {ticks(160, 0, 640), later}});

    provider.takeBaseline(context(0, perCore));
    std::optional<sampling::CPUSample> s = provider.sample(context(1, perCore));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->total.user, 0.2);
    EXPECT_TRUE(s->cores.empty());
    EXPECT_TRUE(s->levelUsage.empty());
    ASSERT_TRUE(provider.topology());
    EXPECT_EQ(provider.topology()->cpuIDs, (std::vector<std::int64_t>{0, 1, 3, 4}));
    EXPECT_EQ(s->performanceLevels, (std::vector<sampling::PerformanceLevel>{{0, std::nullopt, 4}}));

    // The ticks of that read are the next one's baseline.
    s = provider.sample(context(2, perCore));
    ASSERT_TRUE(s);
    ASSERT_EQ(s->cores.size(), 4U);
    EXPECT_EQ(s->cores[2].id, 3);
    EXPECT_EQ(s->cores[3], (sampling::CoreUsage{4, 0, sampling::CPUUsage{0.5, 0}}));
}

TEST_F(CPUProviderTest, AbsentPerCoreBaselineGivesNoPerCoreFigures) {
    const std::vector<CoreTicks> a{{0, ticks(0, 0, 0)}, {1, ticks(0, 0, 0)}};
    const std::vector<CoreTicks> b{{0, ticks(10, 0, 10)}, {1, ticks(0, 0, 20)}};
    const std::vector<CoreTicks> c{{0, ticks(20, 0, 20)}, {1, ticks(0, 0, 40)}};
    state.online = {0, 1};
    answer({{ticks(0, 0, 0), a},
            {ticks(10, 0, 30), b},
            {ticks(20, 0, 60), std::nullopt},
            {ticks(30, 0, 90), c},
            {ticks(40, 0, 120), a}});
    // Without per-core demand the first readings still take the cores, until they gave figures once:
    // a dropdown opened first lays its Cores card out with them.
    provider.takeBaseline(context(0));
    std::optional<sampling::CPUSample> s = provider.sample(context(1));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cores.size(), 2U);
    // Then no more: the per-core baseline goes.
    s = provider.sample(context(2));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->cores.empty());
    EXPECT_TRUE(provider.needsBaseline(context(3, perCore)));
    s = provider.sample(context(3, perCore));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->cores.empty());  // not reads of 0 % against no baseline
    EXPECT_FALSE(provider.needsBaseline(context(4, perCore)));
}

TEST_F(CPUProviderTest, FailedPerCoreReadDropsThePerCoreBaseline) {
    const std::vector<CoreTicks> a{{0, ticks(0, 0, 0)}};
    state.online = {0};
    answer({{ticks(0, 0, 0), a}, {ticks(10, 0, 10), std::nullopt}});
    provider.takeBaseline(context(0, perCore));
    const std::optional<sampling::CPUSample> s = provider.sample(context(1, perCore));
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->total.user, 0.5);
    EXPECT_TRUE(s->cores.empty());
    EXPECT_TRUE(provider.needsBaseline(context(2, perCore)));
}

TEST_F(CPUProviderTest, ReadWithoutPerCoreDemandDropsThePerCoreBaseline) {
    const std::vector<CoreTicks> a{{0, ticks(0, 0, 0)}};
    const std::vector<CoreTicks> b{{0, ticks(10, 0, 10)}};
    state.online = {0};
    answer({{ticks(0, 0, 0), a}, {ticks(10, 0, 10), b}, {ticks(20, 0, 20), b}});
    provider.takeBaseline(context(0, perCore));
    ASSERT_EQ(provider.sample(context(1, perCore))->cores.size(), 1U);
    ASSERT_TRUE(provider.sample(context(2)));
    EXPECT_TRUE(provider.needsBaseline(context(3, perCore)));
    EXPECT_EQ(state.perCoreReads, 2);  // the read without per-core demand asked for no core
}

TEST_F(CPUProviderTest, TopologyIsDiscoveredOnceWhileTheCPUsStay) {
    const std::vector<CoreTicks> a{
        {0, ticks(0, 0, 0)}, {1, ticks(0, 0, 0)}, {2, ticks(0, 0, 0)}, {3, ticks(0, 0, 0)}};
    std::vector<CoreTicks> b = a;
    for (CoreTicks& c : b)
        c.ticks = ticks(1, 0, 1);
    answer({{ticks(0, 0, 0), a}, {ticks(4, 0, 4), b}, {ticks(4, 0, 8), a}});
    provider.takeBaseline(context(0, perCore));
    ASSERT_TRUE(provider.sample(context(1, perCore)));
    ASSERT_TRUE(provider.sample(context(2, perCore)));
    EXPECT_EQ(state.kindReads, 1);
}

TEST_F(CPUProviderTest, UnreadableOnlineListGivesOneCPU) {
    state.onlineReadable = false;
    state.online.clear();
    answer({{ticks(0, 0, 0), {}}, {ticks(1, 1, 2), {}}});
    provider.takeBaseline(context(0));
    const std::optional<sampling::CPUSample> s = provider.sample(context(1));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->performanceLevels, (std::vector<sampling::PerformanceLevel>{{0, std::nullopt, 1}}));
    EXPECT_FALSE(provider.sample(context(2)));  // the same ticks again
}

}  // namespace cpu_provider_tests
}  // namespace varnel
