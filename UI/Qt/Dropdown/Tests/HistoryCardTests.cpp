// The history card laid out offscreen: the range selector's taps, the footer's two arrangements, the
// legend rule, the empty-chart note of a long range, and a golden picture of a fed card.
//
// The golden pictures (Fixtures/cards) are rewritten for review with
//   cd build/dev/UI && VARNEL_UPDATE_GOLDENS=1 ./varnel_ui_qt_dropdown_tests --gtest_filter='*Golden*'
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include "UI/Charts/HistoryChart.h"
#include "UI/Dropdown/HistoryFeed.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/HistoryCard.h"
#include "UI/Qt/Dropdown/LegendItem.h"
#include "UI/Qt/Dropdown/RangeSelector.h"
#include "UI/Qt/Dropdown/Tests/Support/WidgetPictures.h"
#include "UI/Qt/HistoryChartWidget.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Values/SampleHistory.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace history_card_tests {

using std::chrono::minutes;
using testing::frameIn;
using testing::layOut;

const Date noon = Date(std::chrono::seconds(1'700'049'600));  // 2023-11-15 12:00 UTC
const std::vector<std::string> cpuIDs{"cpu.user", "cpu.system"};
// NaN marks minutes with no sample; cpuMinutes uses it for the gap.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr int cardWidth = 316;

// Whole-percent label for the chart's 0 to 1 scale: 0.235 becomes lround(23.5) = 24, giving "24%".
std::string percent(double v) { return std::to_string(static_cast<int>(std::lround(v * 100))) + "%"; }

// An hour of one-minute CPU figures: a busy stretch, a gap of three minutes (the screen was off) and
// a quieter end.
SharedSeries cpuMinutes(double scale) {
    std::vector<double> values;
    for (int i = 0; i < 60; ++i) {
        // A sine around 0.18 swinging by 0.12, raised by 0.25 for minutes 21 to 31. For example, i
        // = 0 gives 0.18 before scaling.
        const double wave = 0.18 + 0.12 * std::sin(i / 6.0) + (i > 20 && i < 32 ? 0.25 : 0);
        // Minutes 40, 41 and 42 are NaN, which makes the three-minute gap.
        values.push_back(i >= 40 && i < 43 ? nan : wave * scale);
    }
    return std::make_shared<const SampleHistory>(60, values, minutes(1), noon);
}

// Holds the disk history, the selected short range (the hour to start) and the card. feed() is
// made anew from these on each call, so content() built after a tap or a disk history change
// reflects it, and the tests pass that content to setContent.
struct FedCard {
    DiskHistoryViewModel disk;
    HistoryRange selected = HistoryRange::hour;
    std::unique_ptr<HistoryCard> card;

    HistoryFeed feed() {
        return HistoryFeed::make(
            {selected, 120, {cpuMinutes(1), cpuMinutes(0.45)}, cpuIDs, &disk, "cpu", cpuIDs, noon});
    }
    // The binding reads and writes `selected`, so a tap on a short range shows up in it.
    HistoryCardContent content(std::vector<std::pair<std::string, AdaptiveColor>> legend) {
        return HistoryCardContent::from(
            feed(), {[this] { return selected; }, [this](HistoryRange range) { selected = range; }},
            std::move(legend));
    }
    // Two area layers of the same feed on a fixed 0 to 1 scale, labelled through percent.
    QWidget* chart() {
        const HistoryFeed fed = feed();
        return new HistoryChartWidget(
            HistoryChart({fed.layer(0, VNColor::cpuUser, HistoryLayer::Style::area),
                          fed.layer(1, VNColor::cpuSystem, HistoryLayer::Style::area)},
                         {}, ChartScale::fixed(0, 1), 96, percent, std::nullopt, {}, {}, "UTC", fed.steps));
    }
    explicit FedCard(std::vector<std::pair<std::string, AdaptiveColor>> legend = {
                         {"User", VNColor::cpuUser}, {"System", VNColor::cpuSystem}}) {
        // Set before content() runs, so the first content already reads an available, enabled disk
        // history.
        disk.setIsAvailable(true);
        disk.setIsEnabled(true);
        card = std::make_unique<HistoryCard>(content(std::move(legend)), chart());
    }
};

// A long-range tap writes the disk history's range for "cpu" and leaves `selected` alone. A
// short-range tap clears the long range and writes `selected`. The highlight and caption come from
// content, so they change only after setContent.
TEST(HistoryCard, HeaderCarriesTheSelectorAndTapsWriteTheBindings) {
    FedCard f;
    layOut(*f.card, cardWidth);
    EXPECT_EQ(f.card->card()->titleText()->text(), "History");
    RangeSelector* selector = f.card->rangeSelector();
    ASSERT_EQ(selector->segments().size(), 5u);
    // The selector ends at the card's trailing padding, on the title row.
    EXPECT_EQ(frameIn(*selector, *f.card).right() + 1, cardWidth - 12);
    // Segment 1 is the hour, the range FedCard starts with.
    EXPECT_TRUE(selector->segments()[1].highlighted);

    selector->tapSegment(3);  // "7 d"
    EXPECT_EQ(f.disk.range("cpu"), LongHistoryRange::sevenDays);
    EXPECT_EQ(f.selected, HistoryRange::hour);
    f.card->setContent(f.content({}));
    EXPECT_TRUE(selector->segments()[3].highlighted);
    EXPECT_FALSE(selector->segments()[1].highlighted);
    EXPECT_EQ(f.card->caption()->text(), "7\u202Fd ago \u2192 now");

    selector->tapSegment(2);  // "24 h"
    // Choosing a short range leaves no long range recorded for "cpu".
    EXPECT_FALSE(f.disk.range("cpu"));
    EXPECT_EQ(f.selected, HistoryRange::day);
    f.card->setContent(f.content({}));
    EXPECT_EQ(f.card->caption()->text(), "24\u202Fh ago \u2192 now");
}

// Segments start 2 in from the top-left corner and sit 2 apart, and the size hint ends 2 after the
// last one, within a point.
TEST(HistoryCard, SegmentFramesFollowTheSelectorLook) {
    FedCard f;
    const std::vector<QRectF> frames = f.card->rangeSelector()->segmentFrames();
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_DOUBLE_EQ(frames.front().left(), 2);
    EXPECT_DOUBLE_EQ(frames.front().top(), 2);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_NEAR(frames[i].left() - frames[i - 1].right(), 2, 1e-9);
    EXPECT_NEAR(f.card->rangeSelector()->sizeHint().width(), frames.back().right() + 2, 1);
}

// The gap note sits beside the legend and caption at width 560 and drops under them at 200. In the
// stacked form it lines up with the first legend item, 4 below the caption, and the card ends 12
// below it.
TEST(HistoryCard, FooterPutsTheGapNoteUnderLegendAndCaptionWhenOneRowDoesNotFit) {
    FedCard f;
    ASSERT_FALSE(f.card->gapNote()->isHidden());  // the hour holds a gap
    EXPECT_EQ(f.card->gapNote()->toolTip(),
              "With the screen off or the session locked, Varnel measures nothing.");

    layOut(*f.card, 560);
    EXPECT_FALSE(f.card->footerIsStacked());
    const QRect wideGap = frameIn(*f.card->gapNote(), *f.card);
    const QRect wideCaption = frameIn(*f.card->caption(), *f.card);
    EXPECT_EQ(wideGap.center().y(), wideCaption.center().y());
    EXPECT_GT(wideGap.left(), frameIn(*f.card->legendItems().back(), *f.card).right());

    layOut(*f.card, 200);
    EXPECT_TRUE(f.card->footerIsStacked());
    const QRect gap = frameIn(*f.card->gapNote(), *f.card);
    const QRect caption = frameIn(*f.card->caption(), *f.card);
    const QRect firstLegend = frameIn(*f.card->legendItems().front(), *f.card);
    EXPECT_EQ(gap.left(), firstLegend.left());
    // QRect's bottom() and right() are inclusive, so +1 gives the edge just past the widget.
    EXPECT_EQ(gap.top(), caption.bottom() + 1 + 4);
    // The caption keeps its ideal size at the trailing padding and the card grows to hold the note.
    EXPECT_EQ(caption.right() + 1, 200 - 12);
    EXPECT_EQ(caption.width(), f.card->caption()->sizeHint().width());
    EXPECT_EQ(f.card->height(), gap.bottom() + 1 + 12);
}

TEST(HistoryCard, LegendShowsOnlyForTwoOrMorePairs) {
    // A single legend pair shows no legend.
    FedCard single({{"Charge", VNColor::battery}});
    EXPECT_TRUE(single.card->legendItems().empty());
    FedCard pair;
    const std::vector<LegendItem*> items = pair.card->legendItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->label(), "User");
    EXPECT_EQ(items[1]->label(), "System");
    layOut(*pair.card, cardWidth);
    EXPECT_LT(frameIn(*items[0], *pair.card).right(), frameIn(*items[1], *pair.card).left());
}

// A long range with nothing loaded shows "No history saved yet". While its series is being read it
// shows "Reading…", and once a series is loaded it shows no note. The note is centred in the chart
// less its trailing 64 points.
TEST(HistoryCard, EmptyChartNoteOfALongRangeIsCentredClearOfTheTrailingSixtyFourPoints) {
    FedCard f;
    EXPECT_FALSE(f.card->emptyNoteText());
    f.disk.select(LongHistoryRange::thirtyDays, "cpu", cpuIDs);
    f.card->setContent(f.content({}));
    EXPECT_EQ(f.card->emptyNoteText(), "No history saved yet");

    // Marking the thirty-day series as being read changes the note's text.
    f.disk.modifyReading([](DiskHistoryViewModel::SeriesKeySet& reading) {
        reading.insert({"cpu.user", LongHistoryRange::thirtyDays});
    });
    f.card->setContent(f.content({}));
    layOut(*f.card, cardWidth);
    ASSERT_EQ(f.card->emptyNoteText(), "Reading…");
    const QRect chart = frameIn(*f.card->chart(), *f.card);
    const QRect note = frameIn(*f.card->emptyNote()->parentWidget(), *f.card);
    // QRect::center() is taken from the inclusive edges with integer division, so +0.5 brings it
    // near the true centre; the tolerance of 1 absorbs the rest.
    EXPECT_NEAR(note.center().x() + 0.5, chart.left() + (chart.width() - 64) / 2.0, 1);
    EXPECT_NEAR(note.center().y() + 0.5, chart.center().y() + 0.5, 1);
    EXPECT_LE(note.right() + 1, chart.right() + 1 - 64);
    // The text is inset 6 points on each side.
    EXPECT_EQ(note.width(), f.card->emptyNote()->width() + 12);

    // Once series arrive the note goes.
    f.disk.setReading({});
    f.disk.modifyLoaded([](DiskHistoryViewModel::Loaded& loaded) {
        const std::vector<double> values{0.2, 0.3};
        loaded[{"cpu.user", LongHistoryRange::thirtyDays}] = {
            std::make_shared<const SampleHistory>(90, values, std::chrono::hours(8), noon), noon};
    });
    f.card->setContent(f.content({}));
    EXPECT_FALSE(f.card->emptyNoteText());
}

// One picture per appearance. setAppearance runs before layout, so both the layout and the picture
// follow it.
TEST(HistoryCardGolden, TwoLayersLegendAndGapNote) {
    for (AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        FedCard f;
        setAppearance(f.card.get(), appearance);
        layOut(*f.card, cardWidth);
        const QImage image = testing::render(*f.card, 2);
        golden::expectGolden(golden::onBackground(image, appearance), "cards",
                             isDark(appearance) ? "history-dark" : "history-light");
    }
}

}  // namespace history_card_tests
}  // namespace varnel
