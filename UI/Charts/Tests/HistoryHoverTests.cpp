/*
 * Tests the history chart's hover path: HistoryHit::locate turns a pointer x and a plot width into
 * a slot hit, HistoryReadout turns that hit into value rows and a time text, and
 * HistoryHoverOverlay places the marker, dots and readout box for it. HistoryHoverState decides
 * when a pointer move needs a redraw. Layers come from slots(), which builds an already aligned
 * layer, so each expected coordinate follows from the slot count and the plot width alone. Time
 * texts are checked against ICU's own pattern generator in several locales, and
 * HistoryChartDescriptor against the categories and series it derives from the same layers.
 */
#include <gtest/gtest.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <cmath>
#include <limits>
#include <memory>
#include "UI/Charts/HistoryChartDescriptor.h"
#include "UI/Charts/HistoryHoverOverlay.h"
#include "UI/Charts/Tests/Support/SixPointMeasurer.h"
#include "UI/Charts/Tests/Support/TestSeries.h"

namespace varnel {
namespace history_hover_tests {

using Style = HistoryLayer::Style;
using testing::at;
// NaN marks a slot with no measurement; depending on where it lies it is read as a gap or as a
// slot before the data.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
const AdaptiveColor red = AdaptiveColor::of(Color::hex(0xFF0000), Color::hex(0xFF0000));
const AdaptiveColor green = AdaptiveColor::of(Color::hex(0x00FF00), Color::hex(0x00FF00));
const Date T = at(1'700'049'600);  // 2023-11-15 12:00 UTC

// Rounds to the nearest whole number before printing, so 2.0 and 2.2 both give "2"; the peak test
// below relies on that.
std::string fmt(double v) { return std::to_string(static_cast<int>(std::lround(v))); }

// An aligned layer of `values` with one-minute slot times ending at T.
HistoryLayer slots(std::vector<double> values, Style style = Style::bars, std::vector<double> maxima = {},
                   AdaptiveColor color = red) {
    // The size is read here because values is moved into the layer on the next line.
    const std::size_t n = values.size();
    HistoryLayer layer{.values = std::move(values),
                       .positions = {},
                       .color = color,
                       .style = style,
                       .columns = n,
                       .maxima = std::move(maxima)};
    // Fills positions and times in the shape alignment produces: one centre and one time per slot.
    for (std::size_t k = 0; k < n; ++k) {
        // Slot centres: for n = 4 these are 0.125, 0.375, 0.625 and 0.875, so on a 100-point plot
        // each slot is 25 wide.
        layer.positions.push_back((static_cast<double>(k) + 0.5) / static_cast<double>(n));
        // The last slot gets T and each earlier one a minute less; for n = 3, slot 1 is T minus
        // one minute.
        layer.times.push_back(T - std::chrono::minutes(static_cast<int>(n - 1 - k)));
    }
    return layer;
}

TEST(HistoryHit, NothingWithoutLayersWidthOrLeftOfTheData) {
    const std::vector<HistoryLayer> layers{slots({nan, nan, 1, 2})};
    // An empty layer list, a zero width or an x outside 0…100 yields no hit.
    EXPECT_FALSE(HistoryHit::locate({}, {}, 10, 100));
    EXPECT_FALSE(HistoryHit::locate(layers, {}, 10, 0));
    EXPECT_FALSE(HistoryHit::locate(layers, {}, -1, 100));
    EXPECT_FALSE(HistoryHit::locate(layers, {}, 101, 100));
    EXPECT_FALSE(HistoryHit::locate(layers, {}, 40, 100));  // slot 1, before the first value
    // A layer that is NaN throughout has no first value, so nothing is hit.
    EXPECT_FALSE(HistoryHit::locate({slots({nan, nan})}, {}, 40, 100));
    // x = 60 lies in slot 2 (50…75) and is reported at its centre 62.5, one column wide; x = 100,
    // the right edge, still falls in slot 3.
    EXPECT_EQ(HistoryHit::locate(layers, {}, 60, 100), (HistoryHit{2, 62.5, false, std::nullopt, 1}));
    EXPECT_EQ(HistoryHit::locate(layers, {}, 100, 100), (HistoryHit{3, 87.5, false, std::nullopt, 1}));
}

TEST(HistoryHit, GapsAreNotMeasuredOnlyWhenTheChartEndsNow) {
    HistoryLayer layer = slots({1, nan, 2});
    // Three slots on 300 points: x = 150 is slot 1, whose NaN is reported as a gap at its centre,
    // timed one minute before T.
    EXPECT_EQ(HistoryHit::locate({layer}, {}, 150, 300),
              (HistoryHit{1, 150, true, T - std::chrono::minutes(1), 1}));
    layer.times.clear();
    // Without slot times the gap is still hit, only without a time.
    EXPECT_EQ(HistoryHit::locate({layer}, {}, 150, 300), (HistoryHit{1, 150, true, std::nullopt, 1}));
    layer.endsNow = false;
    EXPECT_FALSE(HistoryHit::locate({layer}, {}, 150, 300));
}

TEST(HistoryHit, StepRangesAreHitWhole) {
    const std::vector<HistoryLayer> layers{slots({1, 5, 5, 5, 2, nan, nan, 3})};
    // Ranges are half-open: {1, 4} spans slots 1 to 3 and {5, 7} slots 5 and 6.
    const std::vector<IndexRange> steps{{1, 4}, {5, 7}};
    // Eight slots on 80 points are 10 wide; x = 35 is slot 3, inside {1, 4}, so the hit starts at
    // slot 1, spans 3 columns and centres at 25, the middle of 10…40.
    EXPECT_EQ(HistoryHit::locate(layers, steps, 35, 80), (HistoryHit{1, 25, false, std::nullopt, 3}));
    // A range whose first slot has no value is hit slot by slot.
    EXPECT_EQ(HistoryHit::locate(layers, steps, 55, 80)->columns, 1);
    EXPECT_TRUE(HistoryHit::locate(layers, steps, 55, 80)->isGap);

    // The marker band covers the range: h = inner column + 2 slots.
    HistoryHoverOverlay overlay{.layers = layers, .upper = 10, .value = fmt, .steps = steps};
    const HistoryHit hit = *overlay.hit(35, 80);
    const auto marker = overlay.marker(hit, 80, 50);
    // The band's 30 points, starting at x = 10, cover the range's 10…40 exactly.
    EXPECT_DOUBLE_EQ(marker.rect.width, 6 + 2 * 10 + 4);
    EXPECT_DOUBLE_EQ(marker.rect.x, 25 - (13 + 2));
    EXPECT_DOUBLE_EQ(marker.radius, 3);
    EXPECT_DOUBLE_EQ(marker.opacity, 0.22);
    // The time shown is the range's first slot's.
    EXPECT_EQ(HistoryReadout::time(layers, hit), T - std::chrono::minutes(6));
}

TEST(HistoryReadout, EntriesPeaksAndReferenceAlignment) {
    const HistoryLayer a = slots({1, 2, 3}, Style::line, {1, 9, 3});
    const HistoryLayer b = slots({7, 8}, Style::line, {}, green);  // right-aligned: slots 1 and 2
    // The hit is at reference index 1; b, one slot shorter, contributes its first value there.
    const HistoryHit hit{1, 0, false, std::nullopt, 1};
    const auto rows = HistoryReadout::entries({a, b}, hit, fmt);
    ASSERT_EQ(rows.size(), 2u);
    // At index 1, a's mean 2 and maximum 9 format differently, so the peak text is kept.
    EXPECT_EQ(rows[0], (HistoryReadout::Entry{red, "2", "9"}));
    EXPECT_EQ(rows[1], (HistoryReadout::Entry{green, "7", std::nullopt}));
    // A maximum that formats like the mean is no peak.
    const HistoryLayer close = slots({2.0}, Style::bars, {2.2});
    EXPECT_EQ(HistoryReadout::entries({close}, {0, 0, false, std::nullopt, 1}, fmt)[0].peak, std::nullopt);
    EXPECT_TRUE(HistoryReadout::entries({a}, {1, 0, true, T, 1}, fmt).empty());
}

TEST(HistoryReadout, BoxIsMultiLineOnlyForSeveralRowsWithAPeakAndStaysInside) {
    testing::SixPointMeasurer measurer;
    const HistoryLayer a = slots({1, 2, 3}, Style::line, {1, 9, 3});
    const HistoryLayer b = slots({7, 8, 9}, Style::line, {}, green);
    const HistoryHoverOverlay both{.layers = {a, b}, .upper = 10, .value = fmt, .timeZone = "UTC"};
    // Two rows, one with a peak, give one line and one coloured circle per row, followed by a
    // secondary time line.
    const auto box = both.readout({1, 150, false, std::nullopt, 1}, 300, measurer);
    EXPECT_TRUE(box.multiline);
    EXPECT_EQ(box.circles.size(), 2u);
    ASSERT_EQ(box.texts.size(), 3u);
    EXPECT_EQ(box.texts[0].text, "2 · max 9");
    EXPECT_TRUE(box.texts[2].secondary);
    // Right of a marker at the middle; 2 below the plot's top.
    EXPECT_DOUBLE_EQ(box.frame.x, 156);
    EXPECT_DOUBLE_EQ(box.frame.y, 2);
    // Three 12-point lines, two 2-point gaps and 6 points of padding make 46.
    EXPECT_DOUBLE_EQ(box.frame.height, 3 * 12 + 2 * 2 + 6);

    const HistoryHoverOverlay one{.layers = {a}, .upper = 10, .value = fmt, .timeZone = "UTC"};
    const auto single = one.readout({1, 250, false, std::nullopt, 1}, 300, measurer);
    EXPECT_FALSE(single.multiline);
    EXPECT_TRUE(single.circles.empty());
    ASSERT_EQ(single.texts.size(), 2u);
    // On a single line the time follows the value, joined by "· ".
    EXPECT_EQ(single.texts[1].text.rfind("· ", 0), 0u);
    EXPECT_DOUBLE_EQ(single.frame.x + single.frame.width, 250 - 6);  // left of a marker past the middle

    const auto gap = one.readout({1, 5, true, T, 1}, 300, measurer);
    ASSERT_FALSE(gap.texts.empty());
    EXPECT_EQ(gap.texts[0].text, "Not measured");
    EXPECT_EQ(gap.texts.size(), 2u);  // with its time

    // Never outside the plot, on either side.
    EXPECT_DOUBLE_EQ(HistoryHoverOverlay::readoutX(100, {0, 290, false, std::nullopt, 1}, 300), 184);
    EXPECT_DOUBLE_EQ(HistoryHoverOverlay::readoutX(100, {0, 250, false, std::nullopt, 1}, 300), 144);
    EXPECT_DOUBLE_EQ(HistoryHoverOverlay::readoutX(100, {0, 20, false, std::nullopt, 1}, 300), 26);
    EXPECT_DOUBLE_EQ(HistoryHoverOverlay::readoutX(100, {0, 140, false, std::nullopt, 1}, 300), 146);
    // A 100-point box cannot fit a 60-point plot; it is pinned at 0 rather than going negative.
    EXPECT_DOUBLE_EQ(HistoryHoverOverlay::readoutX(100, {0, 10, false, std::nullopt, 1}, 60), 0);
    // x = 50 lies past the middle of 60, so the box goes left: 50 − 6 − 40 = 4.
    EXPECT_DOUBLE_EQ(HistoryHoverOverlay::readoutX(40, {0, 50, false, std::nullopt, 1}, 60), 4);
}

TEST(HistoryHoverOverlay, DotsSitOnStackedLineValuesInTheUpperHalf) {
    const HistoryLayer a = slots({2, 4}, Style::line);
    const HistoryLayer b = slots({nan, 8}, Style::line);
    HistoryHoverOverlay overlay{.layers = {a, b}, .upper = 8, .value = fmt};
    auto dots = overlay.dots({1, 75, false, std::nullopt, 1}, 100, 80);
    ASSERT_EQ(dots.size(), 2u);
    // With height 80 and upper 8, the value 4 lies at y = 80 − 4 / 8 × 80 = 40; the 7-point dot is
    // centred there, so its rectangle starts 3.5 up and left.
    EXPECT_EQ(dots[0].rect, (Rect{71.5, 40 - 3.5, 7, 7}));
    // b's 8 reaches the upper bound, so its dot centres on the top edge.
    EXPECT_EQ(dots[1].rect, (Rect{71.5, -3.5, 7, 7}));
    // At slot 0 b is NaN, so only a's dot remains.
    EXPECT_EQ(overlay.dots({0, 25, false, std::nullopt, 1}, 100, 80).size(), 1u);
    EXPECT_EQ(overlay.marker({1, 75, false, std::nullopt, 1}, 100, 80),
              (HistoryHoverOverlay::Marker{{74.5, 0, 1, 80}, 0.5, 0.3}));
    overlay.mirrored = {slots({1, 1}, Style::line)};
    // With mirrored layers the upper layers use the top half only: 4 of 8 in 40 points gives y =
    // 20.
    EXPECT_EQ(overlay.dots({1, 75, false, std::nullopt, 1}, 100, 80)[0].rect.y, 20 - 3.5);
    overlay.upper = 0;  // a zero top still places the dot, at the top
    EXPECT_EQ(overlay.dots({1, 75, false, std::nullopt, 1}, 100, 80)[0].rect.y, -3.5);
    EXPECT_TRUE(overlay.dots({1, 75, true, T, 1}, 100, 80).empty());
}

TEST(HistoryHoverState, PointerChangesOnlyWhenTheHitDoes) {
    const HistoryHoverOverlay overlay{.layers = {slots({1, 2, 3, 4})}, .upper = 4, .value = fmt};
    HistoryHoverState state;
    // track reports whether the hit changed; a pointer that stays absent is no change.
    EXPECT_FALSE(state.track(std::nullopt, overlay, 100));
    EXPECT_TRUE(state.track(10, overlay, 100));
    // x = 20 stays in slot 0 (0…25), so neither the hit nor the stored pointer changes.
    EXPECT_FALSE(state.track(20, overlay, 100));  // same slot
    EXPECT_EQ(state.pointer, 10);
    EXPECT_TRUE(state.track(30, overlay, 100));
    // x = 150 is past the 100-point plot, so the hit is lost, which counts as a change.
    EXPECT_TRUE(state.track(150, overlay, 100));  // off the plot: no hit
    EXPECT_FALSE(state.track(160, overlay, 100));
    // Leaving the chart counts as a change here even though x = 160 already had no hit.
    EXPECT_TRUE(state.track(std::nullopt, overlay, 100));
    // Without a stored pointer the shown x is the fraction of the width, 0.5 × 100; a stored
    // pointer takes precedence.
    EXPECT_EQ(state.shownX(0.5, 100), 50);
    EXPECT_EQ(state.shownX(std::nullopt, 100), std::nullopt);
    state.pointer = 12;
    EXPECT_EQ(state.shownX(0.5, 100), 12);
}

// The independent peer: ICU's own generator and formatter for the skeleton.
std::string icuText(Date date, const char* skeleton, const char* locale, const char* zone) {
    // ICU calls pass status along and do nothing once it holds an error, so the single check at
    // the end covers every step.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale l(locale);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(l, status));
    // The skeleton names the fields wanted; the generator picks the locale's order and punctuation
    // for them.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    icu::SimpleDateFormat format(pattern, l, status);
    // adoptTimeZone takes ownership of the created zone.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(zone));
    icu::UnicodeString text;
    // ICU takes dates as milliseconds since the epoch in a double.
    format.format(static_cast<double>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count()),
                  text);
    std::string out;
    text.toUTF8String(out);
    EXPECT_TRUE(U_SUCCESS(status));
    return out;
}

TEST(HistoryReadoutTimeText, MatchesIcuForEachFormInEachLocale) {
    const char* zone = "Europe/Berlin";
    const Date date = at(1'700'056'800);  // 2023-11-15 14:00 UTC
    HistoryLayer week{.values = {}, .positions = {}, .grid = SlotGrid{84, 1.0 / 84, 604800}};
    // 2592000 s / 90 slots = 28800 s, so each month slot spans 8 hours.
    HistoryLayer month{.values = {}, .positions = {}, .grid = SlotGrid{90, 1.0 / 90, 2592000}};
    // Slot times 2 seconds apart make the text include seconds; 60 seconds or more leave them out.
    HistoryLayer live{.values = {}, .positions = {}, .times = {T, T + std::chrono::seconds(2)}};
    HistoryLayer hour{.values = {}, .positions = {}, .times = {T, T + std::chrono::seconds(60)}};
    HistoryLayer day{.values = {},
                     .positions = {},
                     .times = {T, T + std::chrono::minutes(15)},
                     .grid = SlotGrid{96, 1.0 / 96, 86400}};
    for (const char* locale : {"en_US", "de_DE", "fr_FR", "zh_CN"}) {
        SCOPED_TRACE(locale);
        // Week slots show weekday and day plus the start time only.
        EXPECT_EQ(HistoryReadout::timeText(date, week, zone, locale),
                  icuText(date, "EEEd", locale, zone) + ", " + icuText(date, "jmm", locale, zone));
        EXPECT_EQ(HistoryReadout::timeText(date, month, zone, locale),
                  icuText(date, "dMMM", locale, zone) + ", " + icuText(date, "jmm", locale, zone) + "\u2013" +
                      icuText(date + std::chrono::hours(8), "jmm", locale, zone));
        EXPECT_EQ(HistoryReadout::timeText(date, live, zone, locale), icuText(date, "jjmmss", locale, zone));
        EXPECT_EQ(HistoryReadout::timeText(date, hour, zone, locale), icuText(date, "jjmm", locale, zone));
        EXPECT_EQ(HistoryReadout::timeText(date, day, zone, locale), icuText(date, "jjmm", locale, zone));
    }
    // Spot checks that the forms are what they claim, in the zone given.
    EXPECT_EQ(HistoryReadout::clockText(date, false, zone, "de_DE"), "15:00");
    EXPECT_EQ(HistoryReadout::clockText(date, true, "UTC", "de_DE"), "14:00:00");
    EXPECT_EQ(HistoryReadout::timeText(date, week, zone, "en_US"), "15 Wed, 3:00\u202FPM");
}

TEST(HistoryChartDescriptor, CategoriesSeriesAndRange) {
    HistoryLayer bars = slots({1, nan, 3});
    HistoryLayer line = slots({5, 6}, Style::line);
    line.times.clear();
    // Series names come from the list; a layer past its end is named by its one-based position.
    const HistoryChartDescriptor descriptor{{bars, line}, {"User"}, 0, fmt, "UTC"};
    const HistoryChartDescription d = descriptor.makeChartDescriptor();
    EXPECT_EQ(d.title, "History");
    EXPECT_EQ(d.xAxisTitle, "Time");
    EXPECT_EQ(d.yAxisTitle, "Value");
    EXPECT_EQ(d.yMinimum, 0);
    EXPECT_GT(d.yMaximum, 0);
    ASSERT_EQ(d.categories.size(), 3u);
    // Categories come from the bars layer's three slot times, the last being T.
    EXPECT_EQ(d.categories[2], HistoryReadout::timeText(T, bars, "UTC"));
    ASSERT_EQ(d.series.size(), 2u);
    EXPECT_EQ(d.series[0].name, "User");
    EXPECT_FALSE(d.series[0].continuous);
    // Bars are not continuous and NaN slots are left out, so category 1 has no point.
    EXPECT_EQ(d.series[0].points,
              (std::vector<HistoryChartDescription::DataPoint>{{0, 1, "1"}, {2, 3, "3"}}));
    EXPECT_EQ(d.series[1].name, "Series 2");
    EXPECT_TRUE(d.series[1].continuous);
    // The two-value line is right-aligned to the three categories, so its first point is in
    // category 1.
    EXPECT_EQ(d.series[1].points[0].category, 1u);

    HistoryLayer untimed = slots({1, 2});
    untimed.times.clear();
    // Without slot times the categories are one-based slot numbers.
    EXPECT_EQ(HistoryChartDescriptor({{untimed}, {}, 1, fmt, "UTC"}).makeChartDescriptor().categories,
              (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(HistoryChartDescriptor({}, {}, 1, fmt, "UTC").makeChartDescriptor().categories.empty());
}

}  // namespace history_hover_tests
}  // namespace varnel
