/*
 * Tests sensorHistorySeries, which turns a row id, a history range, a MetricsStore and saved
 * day-file spans into a chart series, along with the sensors controller's route to it. The helpers
 * record evenly spaced samples and wrap saved spans the way the disk history view model holds
 * them. NullEngine hands the controller a store without sampling. The cases cover ids with no
 * history, gaps in live points, hour and day joins under a lower-cased key, ids that join nothing,
 * and a relaunch that joins day files with memory.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include "App/Sensors/SensorHistorySeries.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include "App/Sensors/SensorsController.h"
#include "App/Sensors/Tests/Support/SavedSpans.h"
#include "Foundation/ManualExecutor.h"
#include "UI/Charts/SavedJoin.h"
#include "UI/Values/MappedSeries.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace sensor_history_series_tests {

using namespace std::chrono_literals;

// 2023-11-14 12:00:00 UTC.
const Date noon = Date(std::chrono::seconds(1'699'963'200));

// Records `value(t)` every `step` from `from` until before `to`.
template <typename Value>
void record(MetricsStore& store, std::string_view key, Date from, Date to, Duration step, Value value) {
    // The range is half-open and every sample is recorded with `step` as its duration; for
    // example, noon to noon + 10s at 1s records 10 samples.
    for (Date t = from; t < to; t += step)
        store.recordExtensionHistory(key, value(t), t, seconds(step));
}

// Saved spans as the disk history view model holds them.
DiskHistoryViewModel::Saved asSaved(const SavedSpans& spans) {
    using Spans = std::vector<HistorySpan<double>>;
    using Span = HistorySpan<double>;
    DiskHistoryViewModel::Saved saved;
    // Each id's spans become one MappedSeries that projects timestamp, value, maximum and minimum,
    // with the list's size as its count.
    for (const auto& [id, list] : spans)
        saved.emplace(id, std::make_shared<MappedSeries<Spans>>(
                              list, list.size(), [](const Span& s) { return s.timestamp; },
                              [](const Span& s) { return s.value; }, [](const Span& s) { return s.maximum; },
                              [](const Span& s) { return s.minimum; }));
    return saved;
}

// One saved quarter hour at `start` of value `v` under `id`.
DiskHistoryViewModel::Saved savedSpan(const std::string& id, Date start, double v) {
    // The span's band is v ± 1, which is why a saved 0.5 later reads with a maximum of 1.5.
    return asSaved({{id, {HistorySpan<double>{start, v, v + 1, v - 1}}}});
}

// Extension calls do nothing here, while store() returns the engine's own MetricsStore, so a test
// can record into the store the controller reads.
struct NullEngine final : SensorsEngine {
    MetricsStore metrics;
    void registerExtension(SamplingExtensionFactory) override {}
    void configureExtension(ExtensionConfiguration) override {}
    void suspendExtension() override {}
    MetricsStore& store() override { return metrics; }
};

TEST(SensorHistorySeriesTests, NoHistoryUnderTheRowsKeyIsNoSeries) {
    MetricsStore store;
    record(store, "sensors.fan.0", noon, noon + 10s, 1s, [](Date) { return 1200.0; });
    for (HistoryRange range : {HistoryRange::live, HistoryRange::hour, HistoryRange::day}) {
        // Ids are passed without the "sensors." prefix. "fan.1" has no data, and the full key
        // fails because the prefix is added again.
        EXPECT_EQ(sensorHistorySeries("fan.1", range, store, {}, noon), nullptr);
        EXPECT_EQ(sensorHistorySeries("sensors.fan.0", range, store, {}, noon), nullptr)
            << "the prefix is added";
    }
}

TEST(SensorHistorySeriesTests, LivePointsKeepGapsAndCountTheirValueAsPeakAndLow) {
    MetricsStore store;
    store.recordExtensionHistory("sensors.temperature.cpu", 50, noon, 1);
    store.recordExtensionHistory("sensors.temperature.cpu", 54, noon + 1s, 1);
    // One second apart, then a nine-second pause. Three records therefore give four points, the
    // third being the gap with no value.
    store.recordExtensionHistory("sensors.temperature.cpu", 52, noon + 10s, 1);  // after a pause: a gap first
    // Saved spans are never joined into the live range.
    const auto saved = savedSpan("sensors.temperature.cpu", noon - 15min, 40);
    const SharedSeries series =
        sensorHistorySeries("temperature.cpu", HistoryRange::live, store, saved, noon + 10s);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(dynamic_cast<const SavedJoin*>(series.get()), nullptr);
    ASSERT_EQ(series->count(), 4U);
    EXPECT_EQ(series->totalAppended(), 4U);
    EXPECT_EQ(series->time(0), noon);
    EXPECT_EQ(series->value(2), std::nullopt);
    EXPECT_EQ(series->time(3), noon + 10s);
    for (std::size_t i : {0U, 1U, 3U}) {
        EXPECT_EQ(series->maximum(i), series->value(i)) << i;
        EXPECT_EQ(series->minimum(i), series->value(i)) << i;
    }
    EXPECT_EQ(series->maximum(1), 54);
    EXPECT_EQ(series->minimum(0), 50);
    // A live point's extremes equal its value, and the series reports no band.
    EXPECT_FALSE(series->hasExtremes());
}

TEST(SensorHistorySeriesTests, HourAndDayJoinTheSavedSpansUnderTheLowerCasedId) {
    MetricsStore store;
    // Fifteen minutes of samples, the value climbing by one each minute, then one more.
    record(store, "sensors.power.neuralEngine", noon, noon + 16min, 5s,
           [](Date t) { return 1.0 + static_cast<double>((t - noon) / 1min); });
    // The span is saved under the lower-cased key while memory holds the camel-case one; the join
    // has to match them.
    const auto saved = savedSpan("sensors.power.neuralengine", noon - 30min, 0.5);
    const Date now = noon + 16min;

    const SharedSeries hour =
        sensorHistorySeries("power.neuralEngine", HistoryRange::hour, store, saved, now);
    const auto* hourJoin = dynamic_cast<const SavedJoin*>(hour.get());
    ASSERT_NE(hourJoin, nullptr);
    const std::size_t savedHour = hourJoin->saved().size();
    // Only a lower bound is fixed for the saved points placed before the memory's spans.
    ASSERT_GE(savedHour, 15U);
    EXPECT_EQ(hourJoin->saved().front().time, noon - 30min);
    EXPECT_EQ(hourJoin->saved().front().value, 0.5);
    EXPECT_EQ(hourJoin->saved().front().maximum, 1.5);
    // The memory's spans follow: one per closed minute, the band their extremes.
    ASSERT_EQ(hour->count(), savedHour + 15);
    EXPECT_EQ(hour->time(savedHour), noon);
    EXPECT_EQ(hour->value(savedHour + 3), 4.0);
    EXPECT_EQ(hour->maximum(savedHour + 3), 4.0);

    const SharedSeries day = sensorHistorySeries("power.neuralEngine", HistoryRange::day, store, saved, now);
    const auto* dayJoin = dynamic_cast<const SavedJoin*>(day.get());
    ASSERT_NE(dayJoin, nullptr);
    EXPECT_EQ(dayJoin->saved().front().time, noon - 30min);
    const std::size_t savedDay = dayJoin->saved().size();
    // Only noon to noon + 15min is a closed quarter hour. Its mean of 1 … 15 is 8, with a band
    // from 1 to 15.
    ASSERT_EQ(day->count(), savedDay + 1);  // the one closed quarter hour
    EXPECT_EQ(day->time(savedDay), noon);
    EXPECT_EQ(day->value(savedDay), 8.0);  // the mean of 1 … 15
    EXPECT_EQ(day->maximum(savedDay), 15.0);
    EXPECT_EQ(day->minimum(savedDay), 1.0);
}

TEST(SensorHistorySeriesTests, AKeyThatIsNoHistoryIdJoinsNothing) {
    MetricsStore store;
    // One id holds a space and the other is very long. The test expects neither to join saved
    // spans.
    const std::string longID = "temperature." + std::string(60, 'x');
    for (const std::string& id : {std::string("temperature.left bay"), longID}) {
        SCOPED_TRACE(id);
        record(store, "sensors." + id, noon, noon + 2min, 5s, [](Date) { return 30.0; });
        // The span is saved under the exact unfolded key, so only the id's form, not case folding,
        // can keep it from joining.
        std::string folded = "sensors." + id;
        const auto saved = savedSpan(folded, noon - 30min, 20);
        const SharedSeries hour = sensorHistorySeries(id, HistoryRange::hour, store, saved, noon + 2min);
        ASSERT_NE(hour, nullptr);
        EXPECT_EQ(dynamic_cast<const SavedJoin*>(hour.get()), nullptr);
        EXPECT_EQ(hour->count(), 1U);
    }
}

TEST(SensorHistorySeriesTests, AfterARelaunchTheDayFilesFillWhatMemoryNoLongerHolds) {
    // Before quitting: 46 minutes of neural engine power, 2 W then 3 W then 4 W per quarter hour,
    // saved to day files at quitting.
    MetricsStore before;
    // The value is 2 plus the completed quarter hours: 2, then 3, then 4, then 5 for the final
    // minute.
    record(before, "sensors.power.neuralEngine", noon, noon + 46min, 5s,
           [](Date t) { return 2.0 + static_cast<double>((t - noon) / 15min); });
    char pattern[] = "/tmp/varnel-sensor-history-XXXXXX";
    // mkdtemp rewrites the pattern in place to a new directory's path, which is removed once the
    // spans are read back.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const Date now = noon + 1h + 30min;
    // Saves and reads back the lower-cased key's spans between now - 24h and now.
    const SavedSpans spans = saveAndReadSpans(before, std::filesystem::path(pattern) / "History",
                                              {"sensors.power.neuralengine"}, now, now - 24h);
    std::filesystem::remove_all(pattern);
    ASSERT_TRUE(spans.contains("sensors.power.neuralengine"));

    // After relaunching: memory holds the last ten minutes only; the controller joins the files.
    ManualExecutor main;
    DashboardModel dashboard;
    NullEngine engine;
    auto controller = std::make_unique<SensorsController>(SensorsSettings{}, dashboard, engine, main,
                                                          [] { return nullptr; });
    // The wall clock is pinned to `now` so the controller's ranges end where the saved data's
    // window ends.
    controller->wallClock = [now] { return now; };
    dashboard.diskHistory.setSaved(asSaved(spans));
    // Memory starts at now - 10min, long after noon + 46min, so the points at noon, +15 and +30
    // can only come from the files.
    record(engine.metrics, "sensors.power.neuralEngine", now - 10min, now + 1s, 5s, [](Date) { return 1.0; });

    const SharedSeries day = dashboard.sensors.series("power.neuralEngine", HistoryRange::day);
    const auto* join = dynamic_cast<const SavedJoin*>(day.get());
    ASSERT_NE(join, nullptr);
    std::vector<std::pair<Date, std::optional<double>>> points;
    for (const SavedJoin::Point& p : join->saved())
        points.emplace_back(p.time, p.value);
    ASSERT_GE(points.size(), 3U);
    // Each saved quarter hour is the mean of a constant 2, 3 or 4.
    EXPECT_EQ(points[0], std::make_pair(noon, std::optional<double>(2.0)));
    EXPECT_EQ(points[1], std::make_pair(noon + 15min, std::optional<double>(3.0)));
    EXPECT_EQ(points[2], std::make_pair(noon + 30min, std::optional<double>(4.0)));

    const SharedSeries live = dashboard.sensors.series("power.neuralEngine", HistoryRange::live);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->lastValue(), 1.0);

    // Destroying the controller must leave the dashboard's sensors model without a history source.
    controller.reset();
    EXPECT_EQ(dashboard.sensors.series("power.neuralEngine", HistoryRange::live), nullptr)
        << "the installed source answers none once the controller is gone";
}

}  // namespace sensor_history_series_tests
}  // namespace varnel
