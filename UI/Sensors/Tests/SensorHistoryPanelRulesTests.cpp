/*
 * Tests for the sensor history panel's rules: min/max extremes across the nested live, hour and
 * day series, Fahrenheit conversion of a series, chart scales, axis and read-out labels, row
 * colours, the chart rebuild key and the empty-chart text. A hand-built ChartSeries feeds the
 * rules with exact timestamps, so every cutoff in the expectations can be traced by hand. Tests
 * that read a SensorsViewModel install a series provider first and then query rows by their ID.
 * The fixture pins the locale around each test because the expected labels depend on its number
 * formatting.
 */
#include "UI/Sensors/SensorHistoryPanelRules.h"

#include <gtest/gtest.h>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>
#include "Foundation/LocaleSource.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorsViewModel.h"

namespace varnel {
namespace sensor_history_panel_rules_tests {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Fifty 365-day years past the Date epoch, so the day series' negative offsets (down to -129600 s)
// still land after Date{}.
const Date origin = Date{} + std::chrono::hours(24 * 365 * 50);

// A hand-built series: samples at whole seconds after `origin`, with an optional band.
class TestSeries final : public ChartSeries {
public:
    struct Sample {
        double at;
        std::optional<double> value;
        std::optional<double> maximum = std::nullopt;
        std::optional<double> minimum = std::nullopt;
    };
    // An `appended` of 0 falls back to the sample count. A test passes its own total to mimic a
    // ring buffer that has already dropped samples.
    TestSeries(std::vector<Sample> samples, bool banded, std::uint64_t appended = 0)
        : samples_(std::move(samples)), banded_(banded), appended_(appended ? appended : samples_.size()) {}

    std::size_t count() const noexcept override { return samples_.size(); }
    // Fractional seconds are cast to Date's duration, so a sample at 1.5 lands 1.5 s after origin.
    Date time(std::size_t i) const override {
        return origin +
               std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(samples_[i].at));
    }
    std::optional<double> value(std::size_t i) const override { return samples_[i].value; }
    std::uint64_t totalAppended() const noexcept override { return appended_; }
    std::optional<double> maximum(std::size_t i) const override {
        // An unbanded series answers with its value for both ends of the band, so rules that read
        // only maximum and minimum still see its points.
        return banded_ ? samples_[i].maximum : samples_[i].value;
    }
    std::optional<double> minimum(std::size_t i) const override {
        return banded_ ? samples_[i].minimum : samples_[i].value;
    }
    // Reports whether a band exists. Every unbanded TestSeries returns false here.
    bool hasExtremes() const noexcept override { return banded_; }

private:
    std::vector<Sample> samples_;
    bool banded_;
    std::uint64_t appended_;
};

class SensorHistoryPanelRules : public ::testing::Test {
protected:
    // Expected texts such as "1,234.5" rely on en_US grouping. TearDown resets the locale, so a
    // test that changes it cannot leak into the next one.
    void SetUp() override { LocaleSource::current().setLocale("en_US"); }
    void TearDown() override { LocaleSource::current().setLocale("en_US"); }
};

TEST_F(SensorHistoryPanelRules, ExtremesOverTheRangeAndTheFinerSeriesAfterIt) {
    using Range = HistoryRange;
    // Live points without a band count by their value (their maximum and minimum are the value).
    const TestSeries live({{0, 40}, {100, 41}, {150, 90}, {200, 42}, {260, 30}}, false);
    // Hour spans, stamped at their start, last at 3600 s.
    const TestSeries hour({{0, 50, 70, 20}, {1800, 55, 65, 45}, {3600, 52, 60, 44}}, true);
    // Day spans, last at 0 s... with one span a day and a half earlier, outside the day.
    const TestSeries day({{-129600, 50, 200, -50}, {-900, 50, 58, 41}, {0, 49, 57, 43}}, true);
    // Holds an absent value, an all-NaN sample and a sample with a maximum but a NaN minimum. Only
    // that 47 maximum is a usable band figure.
    const TestSeries gaps({{0, std::nullopt}, {10, nan, nan, nan}, {20, 45, 47, nan}}, true);

    // One call to sensorHistoryExtremes: the chosen range, the main series for that range, the
    // finer hour and live series that follow it, and an optional current reading.
    struct Case {
        const char* name;
        Range range;
        const ChartSeries* main;
        const ChartSeries* hour;
        const ChartSeries* live;
        std::optional<double> current;
        SensorHistoryExtremes expected;
    };
    // Live window 120 s: the live series' own samples within 120 s of its last (260 s).
    const TestSeries liveRecent({{100, 41}, {150, 90}, {200, 42}, {260, 30}}, false);
    // The cutoff is the hour series' last stamp plus 60 s, which is 3660. The 99 at 3630 falls
    // before it and must not raise the maximum.
    const TestSeries liveAfterHour({{3630, 99}, {3660, 35}, {3700, 36}}, false);
    // For the day case the cutoff is the day's last stamp (0) plus 900 s, so the 99 at 600 is left
    // out. 900 and 960 remain, giving a band of 62/40.
    const TestSeries hourAfterDay({{600, 99, 99, 99}, {900, 61, 62, 40}, {960, 60, 61, 42}}, true);
    // The cutoff is the hour series' last stamp (960) plus 60 s, which is 1020. The 5 at 990 is
    // excluded, and 63 and 64 count.
    const TestSeries liveAfterDayHour({{990, 5}, {1020, 63}, {1100, 64}}, false);
    const std::vector<Case> cases{
        {"live range only", Range::live, &liveRecent, nullptr, nullptr, std::nullopt, {90, 30}},
        {"live window drops older samples", Range::live, &live, nullptr, nullptr, std::nullopt, {90, 30}},
        {"the current value widens", Range::live, &liveRecent, nullptr, nullptr, 95, {95, 30}},
        {"hour: live after last + 60 s", Range::hour, &hour, nullptr, &liveAfterHour, std::nullopt, {70, 20}},
        {"day: hour after last + 900 s, live after hour's last + 60 s",
         Range::day,
         &day,
         &hourAfterDay,
         &liveAfterDayHour,
         std::nullopt,
         {64, 40}},
        {"absent and undefined figures ignored", Range::live, &gaps, nullptr, nullptr, nan, {47, 47}},
        {"nothing at all", Range::day, nullptr, nullptr, nullptr, std::nullopt, {}},
        {"day without its own samples: every hour sample, live after the hour's last + 60 s",
         Range::day,
         nullptr,
         &hourAfterDay,
         &liveAfterDayHour,
         std::nullopt,
         {99, 40}},
    };
    // Each case is traced with a 120 s live window. For the day case: the day band over -900 and 0
    // gives 58/41, the hour band from 900 gives 62/40 and the live samples from 1020 give 64. The
    // expected result is {64, 40}, and the -129600 spike lies outside the day.
    for (const Case& c : cases)
        EXPECT_EQ(sensorHistoryExtremes(c.range, 120, c.main, c.hour, c.live, c.current), c.expected)
            << c.name;

    // The hour live sample at exactly last + 60 s counts (at or after the cutoff); 30 s after does not.
    const TestSeries atCutoff({{3630, 99}, {3660, 10}}, false);
    // Only the 10 at 3660 qualifies, so the minimum drops to 10 while the hour band's 70 stays the
    // maximum.
    EXPECT_EQ(sensorHistoryExtremes(Range::hour, 120, &hour, nullptr, &atCutoff, std::nullopt),
              (SensorHistoryExtremes{70, 10}));
}

// Checks extremes and summary texts read through the model, where rows are found by ID and series
// come from the installed provider.
TEST_F(SensorHistoryPanelRules, ExtremesOfAModelRow) {
    SensorsViewModel model;
    SensorTemperatureRow cpu;
    cpu.maximum = 66;
    cpu.sensorCount = 1;
    model.setTemperatures({cpu});
    // The provider returns this series only for the live range. Hour and day queries get nullptr,
    // so the extremes come from live samples alone: 50 and 70.
    auto live = std::make_shared<TestSeries>(std::vector<TestSeries::Sample>{{0, 50}, {10, 70}}, false);
    model.setHistorySeries([live](std::string_view, HistoryRange range) -> SharedSeries {
        return range == HistoryRange::live ? live : nullptr;
    });
    EXPECT_EQ(sensorHistoryExtremes(model, "temperature.cpu"), (SensorHistoryExtremes{70, 50}));
    // A row that no longer exists: no extremes and an em dash for each figure.
    EXPECT_EQ(sensorHistoryExtremes(model, "temperature.gpu"), SensorHistoryExtremes{});
    // The unit is set before reading the missing row, but every figure is still expected to be the
    // em-dash placeholder.
    model.setUnit(TemperatureUnit::celsius);
    const SensorHistorySummaryTexts gone =
        sensorHistorySummary(model, "temperature.gpu", SensorUnit::celsius);
    EXPECT_EQ(gone.current, (SplitFigure{"\u2014", std::nullopt}));
    EXPECT_EQ(gone.maximum, "\u2014");
    EXPECT_EQ(gone.minimum, "\u2014");
    model.setUnit(TemperatureUnit::fahrenheit);
    const SensorHistorySummaryTexts shown =
        sensorHistorySummary(model, "temperature.cpu", SensorUnit::celsius);
    // The row's maximum of 66 °C becomes 150.8 °F and is shown as "151". The live extremes 70 and
    // 50 become 158 and 122.
    EXPECT_EQ(shown.current, (SplitFigure{"151", "°F"}));
    EXPECT_EQ(shown.maximum, "158\u202F°F");
    EXPECT_EQ(shown.minimum, "122\u202F°F");
}

// Checks that ShownTemperatureSeries converts every figure to Fahrenheit. Count, time and
// totalAppended pass through unchanged, and absent figures stay absent.
TEST_F(SensorHistoryPanelRules, FahrenheitSeriesConvertsEveryFigure) {
    auto base = std::make_shared<TestSeries>(
        std::vector<TestSeries::Sample>{{0, 100, 100, 0}, {1, std::nullopt}, {2, 37, std::nullopt, 36}}, true,
        9);
    // The base reports 9 appended from 3 samples, which shows that totalAppended comes from the
    // base rather than from the count.
    const ShownTemperatureSeries fahrenheit(base, TemperatureUnit::fahrenheit);
    EXPECT_EQ(fahrenheit.count(), 3u);
    EXPECT_EQ(fahrenheit.totalAppended(), 9u);
    EXPECT_EQ(fahrenheit.time(2), base->time(2));
    EXPECT_DOUBLE_EQ(*fahrenheit.value(0), 212);
    EXPECT_DOUBLE_EQ(*fahrenheit.maximum(0), 212);
    EXPECT_DOUBLE_EQ(*fahrenheit.minimum(0), 32);
    EXPECT_FALSE(fahrenheit.value(1));
    EXPECT_FALSE(fahrenheit.maximum(2));
    // Traced: 36 × 9/5 + 32 = 96.8. The missing maximum of the same sample stays missing rather
    // than falling back to the value.
    EXPECT_DOUBLE_EQ(*fahrenheit.minimum(2), 96.8);
    EXPECT_TRUE(fahrenheit.hasExtremes());

    auto bandless = std::make_shared<TestSeries>(std::vector<TestSeries::Sample>{{0, 20}}, false);
    const ShownTemperatureSeries celsius(bandless, TemperatureUnit::celsius);
    EXPECT_EQ(celsius.value(0), 20);
    EXPECT_EQ(celsius.maximum(0), 20);
    // The base has no band, yet the wrapper reports extremes. Its maximum equals the value because
    // TestSeries answers with the value when it has no band.
    EXPECT_TRUE(celsius.hasExtremes());
}

TEST_F(SensorHistoryPanelRules, ScalesByUnit) {
    using U = SensorUnit;
    using T = TemperatureUnit;
    // A 72.3 °C peak gets a fixed 0–80 scale. Without a peak the scale is 0–60. A peak of 41 still
    // fits 0–60, and 80 exactly keeps 0–80.
    EXPECT_EQ(sensorHistoryScale(U::celsius, T::celsius, 72.3), ChartScale::fixed(0, 80));
    // The same 72.3 °C peak in Fahrenheit is 162.14, which gets a fixed 0–170 scale.
    EXPECT_EQ(sensorHistoryScale(U::celsius, T::fahrenheit, 72.3 * 9 / 5 + 32), ChartScale::fixed(0, 170));
    EXPECT_EQ(sensorHistoryScale(U::celsius, T::celsius, std::nullopt), ChartScale::fixed(0, 60));
    EXPECT_EQ(sensorHistoryScale(U::celsius, T::fahrenheit, std::nullopt), ChartScale::fixed(0, 140));
    EXPECT_EQ(sensorHistoryScale(U::celsius, T::celsius, 41), ChartScale::fixed(0, 60));
    EXPECT_EQ(sensorHistoryScale(U::celsius, T::celsius, 80), ChartScale::fixed(0, 80));
    // Units other than temperature get an automatic scale. Each unit has its own minimum span,
    // such as 2000 for rpm and 1e9 for hertz.
    EXPECT_EQ(sensorHistoryScale(U::rpm, T::celsius, 1200), ChartScale::automatic(2000));
    EXPECT_EQ(sensorHistoryScale(U::watts, T::celsius, 1), ChartScale::automatic(5));
    EXPECT_EQ(sensorHistoryScale(U::volts, T::celsius, 1), ChartScale::automatic(5));
    EXPECT_EQ(sensorHistoryScale(U::amperes, T::celsius, 1), ChartScale::automatic(1));
    EXPECT_EQ(sensorHistoryScale(U::hertz, T::celsius, 1), ChartScale::automatic(1e9));

    const TestSeries series({{0, 50, 72.3, 40}, {3000, 60, 61, 59}, {3700, 55, 56, 54}}, true);
    // The window counts back from the newest stamp: 3700 − 3600 leaves 100, which drops the sample
    // at 0. Of the remaining band maxima, 61 and 56, the result is 61.
    EXPECT_EQ(highestInWindow(series, 3600), 61);  // the 72.3 peak is over an hour older
    EXPECT_EQ(highestInWindow(series, 86400), 72.3);
}

TEST_F(SensorHistoryPanelRules, AxisAndReadOutTexts) {
    using U = SensorUnit;
    const TemperatureUnit c = TemperatureUnit::celsius;
    struct Case {
        double value;
        SensorUnit unit;
        const char* text;
    };
    // Axis labels are expected with up to two decimals and no trailing zeros, so 0.125 A reads
    // "0.12" and 2.5 W reads "2.5". Hertz switches to GHz from 1e9 upward, and NaN reads as the em
    // dash.
    const std::vector<Case> cases{
        {5, U::watts, "5\u202FW"},         {2.5, U::watts, "2.5\u202FW"},
        {0.25, U::watts, "0.25\u202FW"},   {1234.5, U::watts, "1,234.5\u202FW"},
        {12.3, U::volts, "12.3\u202FV"},   {0.125, U::amperes, "0.12\u202FA"},
        {1.5e9, U::hertz, "1.5\u202FGHz"}, {8e8, U::hertz, "800\u202FMHz"},
        {1e9, U::hertz, "1\u202FGHz"},     {nan, U::watts, "\u2014"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(sensorHistoryLabel(row.value, row.unit, c), row.text) << row.value;

    // Fahrenheit charts carry °F values; both texts read them back as Celsius and write °F.
    const TemperatureUnit f = TemperatureUnit::fahrenheit;
    // The value arrives in °F: 162.14 is read back as 72.3 °C, then written as "162 °F".
    EXPECT_EQ(sensorHistoryLabel(72.3 * 9 / 5 + 32, U::celsius, f), "162\u202F°F");
    EXPECT_EQ(sensorHistoryValueLabel(72.3 * 9 / 5 + 32, U::celsius, f), "162\u202F°F");
    EXPECT_EQ(sensorHistoryLabel(70, U::celsius, c), "70\u202F°C");
    // The read-out label rescales small watt values to milliwatts, while the axis label above
    // shows 0.25 W as "0.25 W".
    EXPECT_EQ(sensorHistoryValueLabel(0.25, U::watts, c), "250\u202FmW");
}

TEST_F(SensorHistoryPanelRules, ChartColoursByRow) {
    // CPU rows, including "frequency.P" and "frequency.E0", are expected in iris and GPU rows in
    // amber. Every unlisted row is expected in slate, and so is a bare "frequency" with no suffix.
    const std::vector<std::pair<const char*, PaletteColor>> cases{
        {"temperature.cpu", PaletteColor::iris},
        {"power.cpu", PaletteColor::iris},
        {"frequency.P", PaletteColor::iris},
        {"frequency.E0", PaletteColor::iris},
        {"temperature.gpu", PaletteColor::amber},
        {"power.gpu", PaletteColor::amber},
        {"frequency.gpu", PaletteColor::amber},
        {"power.system", PaletteColor::coral},
        {"temperature.battery", PaletteColor::sprout},
        {"power.battery", PaletteColor::sprout},
        {"power.memory", PaletteColor::cobalt},
        {"temperature.wifi", PaletteColor::lagoon},
        {"fan.0", PaletteColor::slate},
        {"fan.3", PaletteColor::slate},
        {"temperature.ssd", PaletteColor::slate},
        {"power.neuralEngine", PaletteColor::slate},
        {"voltage.bus", PaletteColor::slate},
        {"frequency", PaletteColor::slate},
    };
    for (const auto& [id, colour] : cases)
        EXPECT_EQ(sensorHistoryColor(id), colour) << id;
}

TEST_F(SensorHistoryPanelRules, TheChartKeyChangesOnlyWithWhatTheChartDraws) {
    SensorsViewModel model;
    // The series is held through a shared pointer to a SharedSeries, so the test can swap what the
    // provider returns after it is installed.
    auto series = std::make_shared<SharedSeries>(
        std::make_shared<TestSeries>(std::vector<TestSeries::Sample>{{0, 10}}, false, 1));
    model.setHistorySeries([series](std::string_view, HistoryRange) { return *series; });

    int rebuilds = 0;
    std::optional<SensorHistoryChartKey> shown;
    // Counts a rebuild whenever the key differs from the last one shown. The first call always
    // counts, because `shown` starts empty.
    const auto redraw = [&] {
        const SensorHistoryChartKey key = sensorHistoryChartKey(model, "power.system", SensorUnit::watts);
        if (shown != key) ++rebuilds;
        shown = key;
    };
    redraw();
    // A revision bump and a new power reading leave the series unchanged, so the key must stay
    // equal and no rebuild should count.
    model.incrementHistoryRevision();  // a pass without a new sample
    SensorPower power;
    power.system = 12;
    model.setPower(power);
    redraw();
    // Only the first redraw counted.
    EXPECT_EQ(rebuilds, 1);

    *series = std::make_shared<TestSeries>(std::vector<TestSeries::Sample>{{0, 10}, {1, 11}}, false, 2);
    redraw();
    EXPECT_EQ(rebuilds, 2);
    // A full ring: the count stays, the appended count moves on.
    *series = std::make_shared<TestSeries>(std::vector<TestSeries::Sample>{{1, 11}, {2, 12}}, false, 3);
    redraw();
    // The count is still 2, but totalAppended moves from 2 to 3. The key must therefore include
    // the appended total, not only the count.
    EXPECT_EQ(rebuilds, 3);
    model.setHistoryPanelRange(HistoryRange::hour);
    redraw();
    model.setLiveWindow(300);
    redraw();
    model.setUnit(model.unit() == TemperatureUnit::celsius ? TemperatureUnit::fahrenheit
                                                           : TemperatureUnit::celsius);
    redraw();
    // A range change, a live window change and a unit toggle each rebuild once, taking the count
    // from 3 to 6.
    EXPECT_EQ(rebuilds, 6);
    *series = nullptr;
    redraw();
    EXPECT_EQ(rebuilds, 7);
    // With no series at all the key still changes, and it carries no points.
    EXPECT_FALSE(shown->points);
}

TEST_F(SensorHistoryPanelRules, EmptyChartText) {
    // Passing true is expected to give the not-updating help. Passing false must give some other
    // text.
    EXPECT_EQ(sensorHistoryEmptyText(true), SensorTexts::notUpdatingHelp());
    EXPECT_NE(sensorHistoryEmptyText(false), SensorTexts::notUpdatingHelp());
}

}  // namespace sensor_history_panel_rules_tests
}  // namespace varnel
