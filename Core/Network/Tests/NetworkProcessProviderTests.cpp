/*
 * Tests how per-process network traffic is turned into ranked rates over a window, using a fake
 * traffic source in place of the real one. Each provider gets its source from a factory; the fake
 * source answers from a queue held in a FakeTraffic that the test shares, and records every query,
 * timeout, stop and read-ahead request. Calls come in a fixed order: takeBaseline makes the source
 * and opens the window with one query, and later sample calls query again. Reads closer together
 * than the minimum interval return the cached sample instead. Late answers are counted; the third
 * in a row stops the source until the next baseline.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Network/NetworkProcessProvider.h"

namespace varnel {
namespace network_process_provider_tests {

using namespace std::chrono_literals;
using Traffic = NetworkTrafficLedger::Traffic;
using TrafficByProcess = NetworkTrafficSource::TrafficByProcess;

/// What the fake traffic sources of one test share: their answers and what was asked of them.
struct FakeTraffic {
    /// Each query takes the front; an empty queue answers with no bytes. nullopt is a late answer.
    std::deque<std::optional<TrafficByProcess>> answers;
    // When false the factory returns nullptr, as if no source could be made.
    bool canMake = true;
    // Number of sources made; tests use it to tell a kept source from a fresh one.
    int made = 0;
    // Counts every query, including the one each baseline makes.
    int queries = 0;
    int stops = 0;
    // One entry per query, in call order.
    std::vector<Duration> timeouts;
    /// Reads ahead asked for: (first, every); the source reads ahead from the first on.
    std::vector<std::pair<ContinuousInstant, Duration>> readsAhead;
};

// Holds FakeTraffic by raw pointer without owning it, so the FakeTraffic must outlive every source
// made from it.
class FakeTrafficSource final : public NetworkTrafficSource {
public:
    explicit FakeTrafficSource(FakeTraffic* traffic) : traffic_(traffic) {}

    // An empty queue gives an empty map: a prompt answer with no traffic, not a late one. Each
    // answer holds the bytes moved since the previous query, as the rate checks below show.
    std::optional<TrafficByProcess> query(Duration timeout) override {
        ++traffic_->queries;
        traffic_->timeouts.push_back(timeout);
        if (traffic_->answers.empty()) return TrafficByProcess{};
        std::optional<TrafficByProcess> answer = std::move(traffic_->answers.front());
        traffic_->answers.pop_front();
        return answer;
    }
    void stop() override { ++traffic_->stops; }
    // Only the first two arguments are recorded.
    void readAhead(ContinuousInstant first, Duration every, Duration) override {
        traffic_->readsAhead.emplace_back(first, every);
    }
    // Becomes true after the first request, which is what stops the provider from asking again.
    bool readsAhead() const override { return !traffic_->readsAhead.empty(); }

private:
    FakeTraffic* traffic_;
};

// The callable captures traffic by reference and must not outlive it.
NetworkProcessProvider::SourceFactory factory(FakeTraffic& traffic) {
    return [&traffic]() -> std::unique_ptr<NetworkTrafficSource> {
        if (!traffic.canMake) return nullptr;
        ++traffic.made;
        return std::make_unique<FakeTrafficSource>(&traffic);
    };
}

/// A read `ms` milliseconds after the test's start.
SampleContext at(std::int64_t ms, Duration maxBaselineAge = 5s) {
    SampleContext context;
    context.date = Date(1'800'000'000s) + std::chrono::milliseconds(ms);
    // Date and instant move by the same offset, so a wall-clock window and an elapsed one always
    // agree.
    context.instant = ContinuousInstant(1000s) + std::chrono::milliseconds(ms);
    context.demand = Demand{Demand::detail, Demand::processes};
    context.maxBaselineAge = maxBaselineAge;
    return context;
}

Traffic bytes(std::string name, std::uint64_t received, std::uint64_t sent) {
    return Traffic{std::move(name), received, sent};
}

class NetworkProcessProviderTests : public ::testing::Test {
protected:
    /// Baseline at 0 ms (its answer thrown away), then the first sample at `ms`.
    std::optional<sampling::NetworkProcessSample> firstSample(TrafficByProcess traffic,
                                                              std::int64_t ms = 2000) {
        // The baseline answer only opens the window, so a sample's rates come from the second
        // answer alone, divided by `ms`.
        traffic_.answers = {TrafficByProcess{{1, bytes("before", 1'000'000, 1'000'000)}}, std::move(traffic)};
        provider_.takeBaseline(at(0));
        return provider_.sample(at(ms));
    }

    FakeTraffic traffic_;
    // Declared after traffic_, so the FakeTraffic is built first and destroyed last.
    NetworkProcessProvider provider_{factory(traffic_)};
};

TEST_F(NetworkProcessProviderTests, WithoutSourceItIsUnavailableUntilReset) {
    // A missing factory and a factory that returns nullptr must behave alike.
    for (const bool withFactory : {false, true}) {
        SCOPED_TRACE(withFactory);
        FakeTraffic traffic;
        traffic.canMake = false;
        NetworkProcessProvider provider(withFactory ? factory(traffic)
                                                    : NetworkProcessProvider::SourceFactory{});

        EXPECT_TRUE(provider.needsBaseline(at(0)));
        provider.takeBaseline(at(0));
        EXPECT_TRUE(provider.isUnavailable());
        EXPECT_FALSE(provider.hasMonitor());
        // While unavailable no baseline is asked for, so passes don't keep trying to make a
        // source.
        EXPECT_FALSE(provider.needsBaseline(at(1000)));
        EXPECT_EQ(provider.sample(at(5000)), std::nullopt);

        provider.reset();
        EXPECT_FALSE(provider.isUnavailable());
        EXPECT_TRUE(provider.needsBaseline(at(6000)));
        // Only matters for the factory case; the missing factory still can't make one after the
        // reset.
        traffic.canMake = true;
        provider.takeBaseline(at(6000));
        EXPECT_EQ(provider.hasMonitor(), withFactory);
        EXPECT_EQ(provider.isUnavailable(), !withFactory);
    }
}

TEST_F(NetworkProcessProviderTests, WithoutAFactoryTheReaderIsUnavailableUntilReset) {
    NetworkProcessProvider provider;
    provider.takeBaseline(at(0));
    EXPECT_FALSE(provider.hasMonitor());
    EXPECT_TRUE(provider.isUnavailable());
    provider.reset();
    EXPECT_FALSE(provider.isUnavailable());
}

TEST_F(NetworkProcessProviderTests, FirstSampleWaitsForTheMinimumWindowAndCoversTheWholeWindow) {
    traffic_.answers = {TrafficByProcess{{1, bytes("before", 5000, 5000)}},
                        TrafficByProcess{{7, bytes("curl", 3000, 1500)}}};
    provider_.takeBaseline(at(0));
    EXPECT_TRUE(provider_.hasMonitor());
    EXPECT_FALSE(provider_.needsBaseline(at(500)));

    // 999 ms is under the 1 s minimum window, so no query is made.
    EXPECT_EQ(provider_.sample(at(999)), std::nullopt);
    EXPECT_EQ(traffic_.queries, 1) << "no query before the window is long enough";

    const std::optional<sampling::NetworkProcessSample> sample = provider_.sample(at(1500));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->timestamp, at(1500).date);
    ASSERT_EQ(sample->top.size(), 1U);
    // 3000 and 1500 bytes over the 1.5 s window give 2000 and 1000 B/s; the last field counts the
    // processes merged into the row.
    EXPECT_EQ(sample->top[0], (sampling::NetworkProcessUsage{7, "curl", 2000, 1000, 1}));
    EXPECT_DOUBLE_EQ(sample->attributedInRate, 2000);
    EXPECT_DOUBLE_EQ(sample->attributedOutRate, 1000);
    // No totals are reported, only attributed rates.
    EXPECT_EQ(sample->totalInRate, std::nullopt);
    EXPECT_EQ(sample->totalOutRate, std::nullopt);
    EXPECT_EQ(provider_.lastWindowStart(), std::nullopt) << "the window began at the baseline";
}

TEST_F(NetworkProcessProviderTests, ReadsWithinTheMinimumIntervalReturnTheCachedSampleWithoutAQuery) {
    const std::optional<sampling::NetworkProcessSample> first =
        firstSample({{7, bytes("curl", 2000, 0)}}, 2000);
    ASSERT_TRUE(first);
    // 4999 − 2000 = 2999 ms, under the 3 s minimum interval, so the cached sample comes back
    // unchanged.
    EXPECT_EQ(provider_.sample(at(4999)), first);
    EXPECT_EQ(traffic_.queries, 2);

    traffic_.answers = {TrafficByProcess{{7, bytes("curl", 6000, 300)}}};
    const std::optional<sampling::NetworkProcessSample> second = provider_.sample(at(5000));
    ASSERT_TRUE(second);
    EXPECT_EQ(traffic_.queries, 3);
    EXPECT_EQ(second->timestamp, at(5000).date);
    EXPECT_DOUBLE_EQ(second->top.at(0).inRate, 2000) << "6000 bytes over the 3 s since the last read";
    EXPECT_DOUBLE_EQ(second->top.at(0).outRate, 100);
    // The window now starts at the previous read, which has a wall-clock date.
    EXPECT_EQ(provider_.lastWindowStart(), at(2000).date);

    // The interval the pass sets is the one used.
    provider_.setMinimumInterval(10s);
    // 14000 − 5000 = 9000 ms < 10 s: cached; 15000 ms is the first read a full 10 s later.
    EXPECT_EQ(provider_.sample(at(14000)), second);
    EXPECT_EQ(traffic_.queries, 3);
    EXPECT_TRUE(provider_.sample(at(15000)));
    EXPECT_EQ(traffic_.queries, 4);
}

TEST_F(NetworkProcessProviderTests, QueriesUseTheAnswerTimeoutTheyAreGiven) {
    provider_.setAnswerTimeout(250ms);
    provider_.takeBaseline(at(0));
    provider_.setAnswerTimeout(40ms);
    provider_.sample(at(2000));
    // Each query uses the timeout set when it runs, not the one set at the baseline.
    EXPECT_EQ(traffic_.timeouts, (std::vector<Duration>{250ms, 40ms}));
}

TEST_F(NetworkProcessProviderTests, ThirdLateAnswerInARowStartsTheSourceAfresh) {
    const std::optional<sampling::NetworkProcessSample> first = firstSample({{7, bytes("curl", 2000, 0)}});
    ASSERT_TRUE(first);
    traffic_.answers = {std::nullopt, std::nullopt, std::nullopt};
    // 5000 − 2000 = 3 s, so a query is made; its late answer falls back to the cached sample.
    EXPECT_EQ(provider_.sample(at(5000)), first);
    EXPECT_EQ(provider_.sample(at(8000)), first) << "even older than the interval";
    EXPECT_EQ(provider_.lateAnswers(), 2);

    // The third: the stuck source is stopped and the window left unattributed, never the list
    // unavailable for the rest of the run.
    EXPECT_EQ(provider_.sample(at(11000)), std::nullopt);
    EXPECT_FALSE(provider_.isUnavailable());
    EXPECT_FALSE(provider_.hasMonitor());
    EXPECT_EQ(traffic_.stops, 1);
    EXPECT_EQ(provider_.lateAnswers(), 0);

    // The next baseline makes a fresh source, and the list comes back.
    ASSERT_TRUE(provider_.needsBaseline(at(12000)));
    // An empty first answer: the baseline itself moved no bytes.
    traffic_.answers = {TrafficByProcess{}, TrafficByProcess{{9, bytes("wget", 4000, 0)}}};
    provider_.takeBaseline(at(12000));
    EXPECT_EQ(traffic_.made, 2);
    const std::optional<sampling::NetworkProcessSample> back = provider_.sample(at(14000));
    ASSERT_TRUE(back);
    // 4000 bytes over the 2 s since the baseline.
    EXPECT_DOUBLE_EQ(back->top.at(0).inRate, 2000);

    // Only a source that cannot be made makes the reader unavailable.
    traffic_.answers = {std::nullopt, std::nullopt, std::nullopt};
    // Each of these reads is 3 s after the one before, so all three query and all three answers
    // are late.
    provider_.sample(at(17000));
    provider_.sample(at(20000));
    provider_.sample(at(23000));
    traffic_.canMake = false;
    provider_.takeBaseline(at(24000));
    EXPECT_TRUE(provider_.isUnavailable());
}

TEST_F(NetworkProcessProviderTests, AnAnsweredQueryStartsTheLateCountAgain) {
    ASSERT_TRUE(firstSample({{7, bytes("curl", 2000, 0)}}));
    // Late answers spread over baselines and reads, each run shorter than three.
    traffic_.answers = {std::nullopt, std::nullopt, TrafficByProcess{{7, bytes("curl", 9000, 0)}},
                        std::nullopt, std::nullopt};
    // Late, so the cached sample is returned; the window start stays at 2 s.
    EXPECT_TRUE(provider_.sample(at(5000)));
    EXPECT_TRUE(provider_.sample(at(8000)));
    const std::optional<sampling::NetworkProcessSample> answered = provider_.sample(at(11000));
    ASSERT_TRUE(answered);
    EXPECT_DOUBLE_EQ(answered->top.at(0).inRate, 1000) << "9000 bytes since the read at 2 s";
    EXPECT_EQ(provider_.lateAnswers(), 0);

    // Two late answers are still queued from above; a baseline's late answer counts like a
    // sample's.
    provider_.takeBaseline(at(30000));
    EXPECT_EQ(provider_.lateAnswers(), 1);
    // The last read at 11 s is 19 s old, beyond both 5 s and twice the 3 s interval, and the late
    // baseline didn't replace it.
    EXPECT_TRUE(provider_.needsBaseline(at(30000))) << "the window is too old and no baseline came";
    provider_.takeBaseline(at(30000));
    EXPECT_EQ(provider_.lateAnswers(), 2);
    // Third late answer in a row, counting the two from baselines.
    traffic_.answers = {std::nullopt};
    provider_.takeBaseline(at(30000));
    EXPECT_EQ(traffic_.stops, 1) << "the third late baseline starts the source afresh";
    EXPECT_FALSE(provider_.isUnavailable());
}

TEST_F(NetworkProcessProviderTests, LateBaselineAnswerLeavesNoBaseline) {
    traffic_.answers = {std::nullopt};
    provider_.takeBaseline(at(0));
    EXPECT_TRUE(provider_.hasMonitor());
    // The source exists, but its late answer left no baseline, so one is still needed.
    EXPECT_TRUE(provider_.needsBaseline(at(0)));
    EXPECT_EQ(provider_.sample(at(2000)), std::nullopt);
    // Without a baseline, sample makes no query.
    EXPECT_EQ(traffic_.queries, 1);
}

TEST_F(NetworkProcessProviderTests, NeedsBaselineWhenTheWindowIsOlderThanTwiceTheIntervalOrTheAgeLimit) {
    ASSERT_TRUE(firstSample({}, 2000));
    struct Case {
        std::int64_t ms;
        Duration maxBaselineAge;
        bool expected;
    };
    // The last read was at 2 s and the interval is 3 s. At 8000 ms the window is 6 s old, exactly
    // twice the interval, so no baseline is needed even though it exceeds 5 s. With a 10 s limit
    // the switch moves to 10 s. A baseline is needed only when both bounds are exceeded.
    for (const Case& c :
         {Case{8000, 5s, false}, Case{8001, 5s, true}, Case{12000, 10s, false}, Case{12001, 10s, true}}) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(provider_.needsBaseline(at(c.ms, c.maxBaselineAge)), c.expected);
    }

    // A fresh baseline restarts the window and forgets the reading; the next sample's window starts
    // at the baseline, so it has no wall-clock window start.
    provider_.takeBaseline(at(20000));
    EXPECT_FALSE(provider_.needsBaseline(at(20000)));
    // 500 ms is under the minimum window, and the baseline cleared the cache.
    EXPECT_EQ(provider_.sample(at(20500)), std::nullopt) << "no cached sample survives a baseline";
    traffic_.answers = {TrafficByProcess{{3, bytes("ssh", 400, 0)}}};
    const std::optional<sampling::NetworkProcessSample> sample = provider_.sample(at(22000));
    ASSERT_TRUE(sample);
    // 400 bytes over the 2 s since the baseline at 20 s.
    EXPECT_DOUBLE_EQ(sample->top.at(0).inRate, 200);
    EXPECT_EQ(provider_.lastWindowStart(), std::nullopt);
    EXPECT_EQ(traffic_.made, 1) << "the source is kept";
}

TEST_F(NetworkProcessProviderTests, ResetStopsTheSourceForgetsReadingsAndKeepsSettings) {
    ASSERT_TRUE(firstSample({{7, bytes("curl", 2000, 0)}}));
    // A second read gives the window a wall-clock start, so the reset can be seen clearing it.
    traffic_.answers = {TrafficByProcess{}};
    ASSERT_TRUE(provider_.sample(at(5000)));
    ASSERT_TRUE(provider_.lastWindowStart());
    provider_.setLimit(3);
    provider_.setMinimumInterval(7s);
    provider_.setAnswerTimeout(20ms);

    provider_.reset();
    EXPECT_EQ(traffic_.stops, 1);
    EXPECT_FALSE(provider_.hasMonitor());
    EXPECT_EQ(provider_.lastWindowStart(), std::nullopt);
    EXPECT_TRUE(provider_.needsBaseline(at(5001)));
    EXPECT_EQ(provider_.sample(at(5001)), std::nullopt) << "the cache is gone";
    EXPECT_EQ(provider_.limit(), 3);
    EXPECT_EQ(provider_.minimumInterval(), 7s);
    EXPECT_EQ(provider_.answerTimeout(), 20ms);
    EXPECT_EQ(provider_.minimumWindow(), 1s);

    provider_.takeBaseline(at(6000));
    // The stopped source isn't reused; the next baseline makes another.
    EXPECT_EQ(traffic_.made, 2);
}

TEST_F(NetworkProcessProviderTests, ProcessesOfOneNameFormOneRowNamedAfterItsBusiestProcess) {
    const std::optional<sampling::NetworkProcessSample> sample = firstSample(
        {
            {40, bytes("worker", 100, 100)},
            {41, bytes("worker", 500, 0)},
            {42, bytes("worker", 0, 500)},  // ties with 41: the smaller id stays
            {50, bytes("", 10, 0)},
            {51, bytes("", 10, 0)},
            {60, bytes("tie", 300, 0)},
            {61, bytes("tie", 0, 300)},
        },
        1000);
    ASSERT_TRUE(sample);
    // Rates equal bytes over the 1 s window. Worker sums 100+500+0 in and 100+0+500 out, and is
    // named after 41, which ties 42 at 500 with the smaller id. Rows rank by total rate: worker
    // 1200, tie 600, then the unnamed processes. These stay one row each, ordered by id.
    EXPECT_EQ(sample->top, (std::vector<sampling::NetworkProcessUsage>{
                               {41, "worker", 600, 600, 3},
                               {60, "tie", 300, 300, 2},
                               {50, "", 10, 0, 1},
                               {51, "", 10, 0, 1},
                           }));
}

TEST_F(NetworkProcessProviderTests, RowsRankByTotalRateThenIdAndTheLimitKeepsTheFirstRows) {
    TrafficByProcess twelve;
    for (std::int32_t pid = 1; pid <= 12; ++pid) {
        // Pids 1 to 6 all moved 100 bytes; 7 to 12 moved 1000 + pid.
        const std::uint64_t moved = pid <= 6 ? 100 : 1000 + static_cast<std::uint64_t>(pid);
        // Odd totals put the extra byte on the sent side.
        twelve[pid] = bytes("p" + std::to_string(pid), moved / 2, moved - moved / 2);
    }
    const std::optional<sampling::NetworkProcessSample> sample = firstSample(twelve, 1000);
    ASSERT_TRUE(sample);
    std::vector<std::int32_t> ids;
    for (const sampling::NetworkProcessUsage& row : sample->top)
        ids.push_back(row.id);
    // Pids 12 to 7 rank first by total; 1 to 6 tie at 100, so ids decide. Only eight rows are
    // kept.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{12, 11, 10, 9, 8, 7, 1, 2}));
    // Over the 1 s window this sums every process, including the rows the limit dropped.
    EXPECT_DOUBLE_EQ(sample->attributedInRate + sample->attributedOutRate,
                     6 * 100 + 6 * 1000 + 7 + 8 + 9 + 10 + 11 + 12);

    // A zero or negative limit keeps no rows but still attributes all traffic.
    for (const std::int64_t limit : {0, -1}) {
        NetworkProcessProvider provider(factory(traffic_));
        provider.setLimit(limit);
        traffic_.answers = {TrafficByProcess{}, twelve};
        provider.takeBaseline(at(0));
        const std::optional<sampling::NetworkProcessSample> none = provider.sample(at(2000));
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->top.empty());
        EXPECT_GT(none->attributedInRate, 0);
    }
}

TEST_F(NetworkProcessProviderTests, AsksItsSourceToReadAheadOfTheFirstPassThatWillQueryAndOfEveryOneAfter) {
    const Duration interval = 2s;
    provider_.prepareFor(at(2000).instant, interval);
    // Without a source there is nothing to ask.
    EXPECT_TRUE(traffic_.readsAhead.empty()) << "no source before the baseline";

    provider_.takeBaseline(at(0));
    provider_.prepareFor(at(500).instant, interval);
    // 500 ms is under the 1 s minimum window, so that pass wouldn't query.
    EXPECT_TRUE(traffic_.readsAhead.empty()) << "a pass before the minimum window does not query";

    ASSERT_TRUE(provider_.sample(at(2000)));
    // The pass 2 s later reads the cached sample (3 s apart at least); the one 4 s later queries,
    // and so does every second pass after it.
    provider_.prepareFor(at(4000).instant, interval);
    EXPECT_TRUE(traffic_.readsAhead.empty());
    provider_.prepareFor(at(6000).instant, interval);
    ASSERT_EQ(traffic_.readsAhead.size(), 1U);
    // The source is asked to read refreshLead before the first pass that will query.
    EXPECT_EQ(traffic_.readsAhead[0].first, at(6000).instant - NetworkProcessProvider::refreshLead);
    EXPECT_EQ(traffic_.readsAhead[0].second, 4s);

    provider_.prepareFor(at(10'000).instant, interval);
    // readsAhead() now reports true, so the request isn't repeated.
    EXPECT_EQ(traffic_.readsAhead.size(), 1U) << "asked once while the source reads ahead";
}

}  // namespace network_process_provider_tests
}  // namespace varnel
