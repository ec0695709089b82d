/*
 * Tests the in-memory side of DiskHistory. collect takes closed quarter-hour spans from a
 * MetricsStore, record averages weather observations into pending buckets, and forgetLocation
 * drops a place's series, with pending, units and lastClosed exposing that state. The fixture pins
 * TZ to UTC, gives the store a settable monotonic clock and wall time, and places samples in
 * quarter hours counted from base. The last test writes a day file and checks that pending spans
 * override saved ones only in longHistory.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "Core/DiskHistory/DiskHistory.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/TaskHandle.h"

namespace varnel {
namespace disk_history_tests {

namespace fs = std::filesystem;
namespace F = DiskHistoryFormat;
using namespace std::chrono_literals;

// base / 1440 = 20,000 and base / 15 = 1,920,000, both whole numbers, so base starts a day and is
// a quarter-hour key.
constexpr std::uint32_t base = 28'800'000;  // 2024-10-04 16:00 UTC, a quarter-hour key

// Date for a minute key plus an offset, used to put samples inside a quarter hour.
Date atMinute(std::uint32_t minute, std::chrono::seconds plus = 0s) {
    return Date(std::chrono::minutes(minute)) + plus;
}

class DiskHistoryTests : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/varnel-store-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // The old TZ is kept so TearDown can put it back; if it was unset, it stays unset.
        if (const char* zone = std::getenv("TZ")) savedZone = zone;
        ::setenv("TZ", "UTC", 1);
        // The clock and wall lambdas read the fixture fields, so tests move time by assigning
        // clock or wall.
        history = std::make_unique<DiskHistory>(
            DiskHistoryDirectory(root / "History"), 3600s, DiskHistoryRetention::thirtyDays,
            [this] { return clock; }, [this] { return wall; }, LocalCalendar(), main,
            DiskHistoryReadWorker(worker));
    }
    void TearDown() override {
        fs::remove_all(root);
        if (savedZone) {
            ::setenv("TZ", savedZone->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

    // One sample in each of the quarter hours first…last; the last one stays open.
    void sampleExtension(const std::string& key, int first, int last, double value = 2) {
        // Each sample lands one minute into quarter hour q, with value value + q and a 900-second
        // interval.
        for (int q = first; q <= last; ++q)
            metrics.recordExtensionHistory(key, value + q, atMinute(base + 15 * q, 60s), 900);
    }

    fs::path root;
    std::optional<std::string> savedZone;
    ContinuousInstant clock{1000s};
    // Wall time sits at quarter hour 20 from base.
    Date wall = atMinute(base + 15 * 20);
    ManualExecutor main;
    ManualExecutor worker;
    MetricsStore metrics;
    std::unique_ptr<DiskHistory> history;
};

TEST_F(DiskHistoryTests, CollectTakesEachClosedSpanOnce) {
    sampleExtension("fans.speed", 0, 10);  // ten closed quarter hours, the eleventh open
    history->collect(metrics);
    // Quarter hours 0–9 are closed and pending; 10 stays open because no later sample has closed
    // it.
    EXPECT_EQ(history->pendingBuckets(), 10);
    const HistorySeriesID id("fans.speed");
    // Quarter 0 had one sample of 2 + 0, so mean, largest and smallest are all 2.
    EXPECT_EQ(history->pending().at(base).at(id), (F::Span{2, 2, 2}));
    EXPECT_EQ(history->units().at(id), HistoryUnit::none);
    const auto closed = history->lastClosed().at("fans.speed");
    // lastClosed holds the newest closed key, base + 135 for quarter 9, and the clock reading when
    // it was taken.
    EXPECT_EQ(closed, (DiskHistory::Closed{base + 15 * 9, ContinuousInstant(1000s)}));

    clock += 60s;
    // Collecting again without new closed spans changes nothing, including the stored clock
    // reading.
    history->collect(metrics);  // nothing new closed: not even lastClosed moves
    EXPECT_EQ(history->lastClosed().at("fans.speed").at, ContinuousInstant(1000s));

    sampleExtension("fans.speed", 11, 11);
    // Quarter 11 closes quarter 10 at base + 150, stamped with the advanced clock.
    history->collect(metrics);
    EXPECT_EQ(history->pendingBuckets(), 11);
    EXPECT_EQ(history->lastClosed().at("fans.speed"), (DiskHistory::Closed{base + 150, clock}));
}

TEST_F(DiskHistoryTests, OnlyWhatTheRingStillHoldsIsTakenAndGapsMoveOnlyLastClosed) {
    // 121 quarter hours, 0–120. The ring holds 96 closed ones, so collect takes quarters 24 to
    // 119.
    sampleExtension("load", 0, 120);
    history->collect(metrics);
    EXPECT_EQ(history->pendingBuckets(), 96);
    EXPECT_EQ(history->pending().begin()->first, base + 15 * 24);

    // Two hours without samples: the ring gets gap spans; the newest closed one is a gap.
    metrics.recordExtensionHistory("load", 1, atMinute(base + 15 * 130, 60s), 900);
    // Quarter 130 closes 120; quarters 121–129 are gaps, which are not pending but still move
    // lastClosed to 129.
    history->collect(metrics);
    EXPECT_EQ(history->pendingBuckets(), 97);
    EXPECT_EQ(history->lastClosed().at("load").minute, base + 15 * 129);
}

TEST_F(DiskHistoryTests, ExtensionKeysAreLoweredAndSensorUnitsAskedWithTheRawKey) {
    std::vector<std::string> asked;
    // Only keys starting with the exact prefix sensors. reach sensorUnit, with the prefix removed
    // and case kept.
    history->sensorUnit = [&](std::string_view key) {
        asked.emplace_back(key);
        return HistoryUnit::celsius;
    };
    sampleExtension("sensors.CPU.Die", 0, 1);
    sampleExtension("Sensors.gpu", 0, 1);
    // A key with a space and a 65-character key make no series at all.
    sampleExtension("bad key", 0, 1);
    sampleExtension(std::string(65, 'a'), 0, 1);
    history->collect(metrics);
    EXPECT_EQ(asked, std::vector<std::string>{"CPU.Die"});
    EXPECT_EQ(history->units().at(HistorySeriesID("sensors.cpu.die")), HistoryUnit::celsius);
    // Sensors.gpu is lowered into an id, but without the exact prefix it gets the default unit.
    EXPECT_EQ(history->units().at(HistorySeriesID("sensors.gpu")), HistoryUnit::none);
    EXPECT_EQ(history->units().size(), 2u);
    EXPECT_FALSE(history->lastClosed().contains("bad key"));
    EXPECT_FALSE(history->lastClosed().contains(std::string(65, 'a')));
}

TEST_F(DiskHistoryTests, BuiltInHistoriesGiveTheirNamedSeries) {
    // The sample in quarter 1 closes quarter 0, so one bucket is pending.
    for (int q = 0; q <= 1; ++q) {
        sampling::SampleBatch batch;
        batch.timestamp = atMinute(base + 15 * q, 60s);
        batch.expectedInterval = 1;
        sampling::CPUSample cpu;
        cpu.timestamp = batch.timestamp;
        cpu.total = sampling::CPUUsage{0.25, 0.125};
        batch.cpu = cpu;
        metrics.ingest(batch);
    }
    history->collect(metrics);
    ASSERT_EQ(history->pendingBuckets(), 1);
    EXPECT_EQ(history->pending().at(base).at(HistorySeriesID("cpu.user")), (F::Span{0.25, 0.25, 0.25}));
    EXPECT_EQ(history->pending().at(base).at(HistorySeriesID("cpu.system")), (F::Span{0.125, 0.125, 0.125}));
    EXPECT_EQ(DiskHistory::builtInColumns().size(), 13u);
    EXPECT_EQ(DiskHistory::builtInColumns().back(),
              (F::Column{HistorySeriesID("battery.power"), HistoryUnit::watts}));
}

TEST_F(DiskHistoryTests, WeatherObservationsAverageWithinTheirQuarterHour) {
    using V = WeatherObservationVariable;
    const HistorySeriesID temperature("weather.home.temperature");
    // The NaN humidity is dropped; only finite values enter a span.
    history->record({"Home", atMinute(base, 10s), {{V::temperature, 10}, {V::humidity, NAN}}});
    history->record({"Home", atMinute(base, 300s), {{V::temperature, 20}}});
    // Two observations in the same quarter hour give mean 15, largest 20 and smallest 10.
    EXPECT_EQ(history->pending().at(base).at(temperature), (F::Span{15, 20, 10}));
    // pendingCount keeps how many observations the mean is built from, so later ones can be folded
    // in.
    EXPECT_EQ(history->pendingCount(base, temperature), 2);
    history->record({"Home", atMinute(base, 899s), {{V::temperature, 30}}});
    // The 899-second observation is still in bucket base: mean (10 + 20 + 30) / 3 = 20.
    EXPECT_EQ(history->pending().at(base).at(temperature), (F::Span{20, 30, 10}));
    EXPECT_FALSE(history->pending().at(base).contains(HistorySeriesID("weather.home.humidity")));
    EXPECT_EQ(history->units().at(temperature), HistoryUnit::celsius);

    history->record({"my place", atMinute(base), {{V::temperature, 1}}});  // a space: nothing
    history->record({"x", Date(-3600s), {{V::pressure, 1000}}});           // before 1970: bucket 0
    EXPECT_TRUE(history->pending().contains(0));
    EXPECT_EQ(history->pendingBuckets(), 2);

    // 42 bytes record every variable; 43 lose "precipitation"; above 51 nothing.
    const auto recorded = [&](std::size_t length) {
        const std::string place(length, 'p');
        history->record(
            {place, atMinute(base + 15), {{V::temperature, 1}, {V::precipitation, 1}, {V::pressure, 1000}}});
        int count = 0;
        // A bucket that does not exist yet counts as empty rather than throwing from at().
        for (const auto& [id, span] : history->pending().contains(base + 15)
                                          ? history->pending().at(base + 15)
                                          : DiskHistory::Pending::mapped_type{})
            count += id.rawValue().starts_with("weather." + place + ".") ? 1 : 0;
        return count;
    };
    EXPECT_EQ(recorded(42), 3);
    EXPECT_EQ(recorded(43), 2);
    EXPECT_EQ(recorded(52), 0);
}

TEST_F(DiskHistoryTests, ForgettingAPlaceDropsOnlyItsSeries) {
    using V = WeatherObservationVariable;
    history->record({"home", atMinute(base), {{V::temperature, 1}}});
    history->record({"home2", atMinute(base), {{V::temperature, 2}}});
    history->record({"home", atMinute(base + 15), {{V::wind, 3}}});
    // Matching is case-insensitive: HOME removes home's pending series but leaves home2's, and a
    // bucket left empty goes away.
    history->forgetLocation("HOME");
    EXPECT_EQ(history->pendingBuckets(), 1);
    EXPECT_TRUE(history->pending().at(base).contains(HistorySeriesID("weather.home2.temperature")));
    EXPECT_EQ(history->pendingCount(base, HistorySeriesID("weather.home.temperature")), 0);
    // Units stay known after a place is forgotten.
    EXPECT_TRUE(history->units().contains(HistorySeriesID("weather.home.wind")));
    history->forgetLocation("a place");  // not an id: nothing happens
    EXPECT_EQ(history->pendingBuckets(), 1);
}

// Stores a task's result in *out when it finishes.
template <typename T>
Task<void> capture(Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

TEST_F(DiskHistoryTests, PendingQuarterHoursAreLaidOverSavedOnesInTheLongHistoryOnly) {
    using V = WeatherObservationVariable;
    const HistorySeriesID id("weather.home.temperature");
    const std::int64_t day = base / 1440;
    ASSERT_TRUE(history->directory().prepare());
    auto bytes = F::encodeHeader(day, std::vector<F::Column>{{id, HistoryUnit::celsius}});
    // The saved file holds 5 for the same quarter hour that then gets a pending 9.
    F::encodeRecord(base, std::vector<std::optional<F::Span>>{F::Span{5, 5, 5}}, bytes);
    ASSERT_TRUE(history->directory().create(F::fileName(day, 1), bytes));
    history->record({"home", atMinute(base), {{V::temperature, 9}}});

    std::optional<std::optional<LongHistory>> long_;
    std::optional<SavedSlots> saved;
    TaskHandle a = spawn(main, capture(history->longHistory(id, DiskHistoryRange::sevenDays), &long_));
    TaskHandle b = spawn(main, capture(history->savedSlots({id}, wall - 24h), &saved));
    // Pumps both executors until neither has work, so both reads finish.
    while (main.runUntilIdle() + worker.runUntilIdle() > 0) {
    }
    ASSERT_TRUE(long_ && *long_ && saved);
    const auto filled = std::ranges::find_if((*long_)->slots, [](const auto& s) { return !s.isGap(); });
    ASSERT_NE(filled, (*long_)->slots.end());
    // longHistory lays the pending 9 over the saved 5, while savedSlots returns only what is on
    // disk.
    EXPECT_EQ(filled->value, 9);
    EXPECT_EQ(saved->at(id).at(0).value, 5);
}

}  // namespace disk_history_tests
}  // namespace varnel
