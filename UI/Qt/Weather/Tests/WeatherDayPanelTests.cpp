// The day panel offscreen: golden pictures of its states (VARNEL_UPDATE_GOLDENS=1 writes them anew),
// its graph measures across new inputs and menu choices, and the geometry of its arrows and rows on a
// recording canvas.
#include "UI/Qt/Weather/WeatherDayPanel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include "Foundation/LocaleSource.h"
#include "Foundation/TextCatalog.h"
#include "UI/Drawing/RecordingCanvas.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/PlainTextButton.h"
#include "UI/Qt/Dropdown/SidePanelContainer.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Qt/Weather/DayChartCardView.h"
#include "UI/Qt/Weather/DayPanelBlock.h"
#include "UI/Qt/Weather/HourlyStrip.h"
#include "UI/Qt/Weather/WeatherDayCards.h"
#include "UI/Weather/VNWeather.h"
#include "Weather/WeatherMeasurementSample.h"

namespace varnel {
namespace weather_day_panel_tests {

using namespace std::chrono;
using std::chrono::year;
namespace Sample = WeatherMeasurementSample;

// sys_days is midnight UTC of the date, so utc(2024, 6, 10, 8, 30) is 08:30 UTC that day.
Date utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
    return Date(sys_days(year(y) / month(m) / day(d))) + hours(h) + minutes(min);
}

// The report is always made at this moment even when `day` moves, so a later day reads the same
// forecast.
const Date sampleNow = utc(2024, 6, 10, 8, 30);

// `day` defaults to the report's own moment; sampleNow + 72h asks for a later day of the same
// report, and staticRendering true builds the still picture.
WeatherDayPanelModel::Inputs sampleInputs(Date day = sampleNow, bool staticRendering = false) {
    return {.location = Sample::location(),
            .report = Sample::report(sampleNow),
            .day = day,
            .units = WeatherUnits::metric(),
            .now = sampleNow,
            .locale = "en_US",
            .staticRendering = staticRendering};
}

// The widgets of type T inside `parent`, in creation order (the types have no meta-object of their own).
template <class T>
std::vector<T*> childrenOf(const QWidget& parent) {
    std::vector<T*> found;
    // findChildren searches the whole subtree, so nested widgets count too; dynamic_cast then
    // filters by C++ type.
    for (QWidget* child : parent.findChildren<QWidget*>())
        if (T* typed = dynamic_cast<T*>(child)) found.push_back(typed);
    return found;
}

void expectPanel(WeatherDayPanel& panel, AppearanceVariant appearance, const std::string& name) {
    // The appearance is set before sizing and showing, so the grab is drawn with it; the width is
    // the panel's fixed one and the height its size hint.
    setAppearance(&panel, appearance);
    panel.resize(static_cast<int>(WeatherDayPanel::width), panel.sizeHint().height());
    panel.show();
    // processEvents runs the pending layout and paint events before the grab, so the picture shows
    // the laid-out panel.
    QApplication::processEvents();
    // The picture is compared with the one kept under the day-panel folder with this name.
    golden::expectGolden(panel.grab().toImage(), "day-panel", name);
}

class WeatherDayPanelTest : public ::testing::Test {
protected:
    // Each test starts in en_US.
    void SetUp() override { LocaleSource::current().setLocale("en_US"); }
    // Loading an empty English document keeps a test's own texts, such as those the golden-hours
    // test loads, from reaching the next test.
    void TearDown() override { (void)TextCatalog::shared().load({}, "en"); }
};

TEST_F(WeatherDayPanelTest, SampleDayWithItsTwoGraphsLightAndDark) {
    // With no measures chosen, the sample day shows wind speed, then humidity, and each graph's
    // accessible name is its card's summary.
    WeatherDayPanel panel(sampleInputs(), std::nullopt, [] {});
    ASSERT_EQ(panel.graphs().size(), 2u);
    // Exactly two graphs must be built before their cards are indexed.
    EXPECT_EQ(panel.graphs()[0]->card().metric, DayMetric::windSpeed);
    EXPECT_EQ(panel.graphs()[1]->card().metric, DayMetric::humidity);
    EXPECT_EQ(panel.container()->tint(), VNWeather::skyText);
    EXPECT_EQ(panel.graphs()[0]->accessibleName().toStdString(), panel.graphs()[0]->card().summary);
    expectPanel(panel, AppearanceVariant::light, "sample-light");
    expectPanel(panel, AppearanceVariant::dark, "sample-dark");
}

TEST_F(WeatherDayPanelTest, DayWithoutHours) {
    // 72 hours ahead, with every step cleared, the day has no hours, so there are no graphs and a
    // note stands in their place.
    WeatherDayPanelModel::Inputs inputs = sampleInputs(sampleNow + hours(72));
    inputs.report.steps.clear();
    WeatherDayPanel panel(inputs, std::nullopt, [] {});
    EXPECT_TRUE(panel.graphs().empty());
    // The note must exist before the golden pictures are compared.
    ASSERT_TRUE(panel.model().noHoursNote);
    expectPanel(panel, AppearanceVariant::light, "no-hours-light");
    expectPanel(panel, AppearanceVariant::dark, "no-hours-dark");
}

TEST_F(WeatherDayPanelTest, PolarNightInTromso) {
    // At 69.65° N near the winter solstice the sun stays below the horizon all day.
    const WeatherLocation tromso(UUID::random(), "Tromsø", "", std::nullopt, 69.65, 18.96, std::nullopt,
                                 "Europe/Oslo", WeatherLocation::Origin::city);
    const Date now = utc(2024, 12, 21, 10);
    WeatherDayPanel panel({.location = tromso,
                           .report = Sample::report(now),
                           .day = now,
                           .units = WeatherUnits::metric(),
                           .now = now,
                           .locale = "en_US",
                           .staticRendering = false},
                          std::nullopt, [] {});
    // The daylight line states the polar night in words rather than a length of zero.
    EXPECT_EQ(panel.model().daylightLine, "The sun doesn’t rise all day");
    expectPanel(panel, AppearanceVariant::dark, "polar-night-dark");
    expectPanel(panel, AppearanceVariant::light, "polar-night-light");
}

TEST_F(WeatherDayPanelTest, StaticRenderingHasNoMenusAndPlainAttribution) {
    // An empty callback and staticRendering true: the still panel has no graph menus, no
    // PlainTextButton and no close button.
    WeatherDayPanel still(sampleInputs(sampleNow, true), std::nullopt, {});
    for (DayChartCardView* graph : still.graphs())
        EXPECT_EQ(graph->menuButton(), nullptr);
    EXPECT_TRUE(childrenOf<PlainTextButton>(still).empty());
    EXPECT_EQ(still.container()->closeButton(), nullptr);
    expectPanel(still, AppearanceVariant::light, "static-light");

    WeatherDayPanel live(sampleInputs(), std::nullopt, [] {});
    // Live, exactly one PlainTextButton appears, and every graph has a menu button with the
    // tooltip and a name that includes its card's title.
    EXPECT_EQ(childrenOf<PlainTextButton>(live).size(), 1u);
    for (DayChartCardView* graph : live.graphs()) {
        ASSERT_NE(graph->menuButton(), nullptr);
        EXPECT_EQ(graph->menuButton()->toolTip().toStdString(), "Choose what the graph shows");
        EXPECT_EQ(graph->menuButton()->accessibleName().toStdString(), "Graph: " + graph->card().title);
    }
}

// The day's steps stand in the dropdown's hourly strip: 44-point columns of the day's steps, the
// current one first in view and marked; in a still picture the first six, not scrolled.
TEST_F(WeatherDayPanelTest, TheDaysStepsStandInTheHourlyStripFromTheCurrentColumn) {
    WeatherDayPanel panel(sampleInputs(), std::nullopt, [] {});
    const std::vector<HourlyStrip*> strips = childrenOf<HourlyStrip>(panel);
    ASSERT_EQ(strips.size(), 1u);
    HourlyStrip& strip = *strips[0];
    EXPECT_FALSE(strip.opens());
    EXPECT_TRUE(strip.scrolls());
    // Each column view must hold the model's column at the same index, so the strip shows exactly
    // the day's steps in order.
    ASSERT_EQ(strip.columnViews().size(), panel.model().columns.size());
    for (std::size_t i = 0; i < panel.model().columns.size(); ++i)
        EXPECT_EQ(strip.columnViews()[i]->column(), panel.model().columns[i]);
    // The current column is the one whose step holds 08:30 UTC; its index times the column width
    // is where the strip should start.
    const auto current = std::ranges::find_if(panel.model().columns, &HourColumn::isCurrent);
    ASSERT_NE(current, panel.model().columns.end()) << "08:30 UTC falls in one of the day's steps";
    const double start =
        static_cast<double>(current - panel.model().columns.begin()) * VNWeather::hourColumnWidth;

    panel.resize(static_cast<int>(WeatherDayPanel::width), panel.sizeHint().height());
    panel.show();
    QApplication::processEvents();
    ASSERT_GT(strip.maximumOffset(), 0) << "the day's steps are wider than the card";
    // The offset is clamped to maximumOffset, so a current column near the end scrolls only as far
    // as the strip goes.
    EXPECT_EQ(strip.offset(), std::min(start, strip.maximumOffset()));
    // Scrolled by hand, the strip stays where it was put.
    strip.setOffset(0);
    // Resizing by one point forces a new layout, which must not put a hand-set offset back on the
    // current column.
    panel.resize(static_cast<int>(WeatherDayPanel::width) + 1, panel.height());
    QApplication::processEvents();
    EXPECT_EQ(strip.offset(), 0);

    WeatherDayPanel still(sampleInputs(sampleNow, true), std::nullopt, {});
    const std::vector<HourlyStrip*> stillStrips = childrenOf<HourlyStrip>(still);
    ASSERT_EQ(stillStrips.size(), 1u);
    EXPECT_FALSE(stillStrips[0]->scrolls());
    // The still strip keeps at most six columns, taken from the live model's count: 24 columns
    // give 6, and 4 give 4.
    EXPECT_EQ(stillStrips[0]->columnViews().size(), std::min<std::size_t>(6, panel.model().columns.size()));
    EXPECT_EQ(stillStrips[0]->offset(), 0);
}

TEST_F(WeatherDayPanelTest, TheMeasuresChosenSurviveNewInputs) {
    WeatherDayPanel panel(sampleInputs(), std::nullopt, [] {});
    // A row of the second graph's menu: exclusive, checked, and it changes that graph alone.
    QMenu* menu = panel.graphs()[1]->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 8);
    EXPECT_TRUE(menu->actions()[5]->isChecked());  // humidity
    menu->actions()[4]->trigger();                 // gusts
    QApplication::processEvents();
    EXPECT_EQ(panel.secondMetric(), DayMetric::windGust);
    ASSERT_EQ(panel.graphs().size(), 2u);
    EXPECT_EQ(panel.graphs()[1]->card().metric, DayMetric::windGust);
    EXPECT_TRUE(panel.graphs()[1]->menu()->actions()[4]->isChecked());
    EXPECT_FALSE(panel.graphs()[1]->menu()->actions()[5]->isChecked());
    // choose sets the first graph directly, giving a second remembered choice.
    panel.choose(0, DayMetric::temperature);
    QApplication::processEvents();

    // A newer report and another day: built again, the choices kept.
    WeatherDayPanelModel::Inputs later = sampleInputs(sampleNow + hours(24));
    // The report is an hour newer and the day 24 hours on, so the title reads Tomorrow.
    later.report = Sample::report(sampleNow + hours(1));
    later.now = sampleNow + hours(1);
    const int builds = panel.builds();
    panel.setInputs(later);
    // builds() rises by exactly one, so setInputs rebuilds once.
    EXPECT_EQ(panel.builds(), builds + 1);
    EXPECT_EQ(panel.model().title, "Tomorrow");
    EXPECT_EQ(panel.graphs()[0]->card().metric, DayMetric::temperature);
    EXPECT_EQ(panel.graphs()[1]->card().metric, DayMetric::windGust);
    // A day without hours has no graphs; the next day with hours brings the choices back.
    WeatherDayPanelModel::Inputs empty = later;
    // Clearing the steps and moving 96 hours ahead gives a day without hours; the choices live in
    // the panel rather than in its graphs, so they return with the hours.
    empty.report.steps.clear();
    empty.day = sampleNow + hours(96);
    panel.setInputs(empty);
    EXPECT_TRUE(panel.graphs().empty());
    panel.setInputs(later);
    EXPECT_EQ(panel.graphs()[0]->card().metric, DayMetric::temperature);
}

// The symbol images of a recording: every name an empty picture of its size.
class RecordingSymbols final : public SymbolImages {
public:
    // Every lookup returns the same 1×1 bitmap: the recording needs the calls, not pixels, so
    // name, colour and sizes are ignored.
    const Bitmap& image(std::string_view, Color, double, double) override { return empty_; }
    const Bitmap& layeredImage(std::string_view, std::span<const Color>, double, double) override {
        return empty_;
    }

private:
    // It is made once per instance and returned by reference, so the reference stays valid while
    // the recording runs.
    Bitmap empty_ = *Bitmap::make({1, 1}, 1);
};

TEST_F(WeatherDayPanelTest, ArrowsStandOnTheGraphOfA340PointCard) {
    WeatherDayPanel panel(sampleInputs(), std::nullopt, [] {});
    // The panel is shown at its fixed width so the arrows view gets its real geometry before it is
    // measured.
    panel.resize(static_cast<int>(WeatherDayPanel::width), panel.sizeHint().height());
    panel.show();
    QApplication::processEvents();
    WindArrowsView* arrows = panel.graphs()[0]->arrows();
    ASSERT_NE(arrows, nullptr);
    // 340 less the frame's and the card's 12 points a side, less 64 for the labels; the plot's height.
    EXPECT_EQ(arrows->width(), 340 - 4 * 12 - 64);
    EXPECT_EQ(arrows->height(), 96);
    const Size size{static_cast<double>(arrows->width()), 96};
    // arrows(size) gives the positions and turns the view means to draw; the recording below must
    // match them one for one and in order.
    const std::vector<DayChartCard::Arrow> expected = arrows->arrows(size);
    ASSERT_FALSE(expected.empty());
    RecordingCanvas canvas;
    RecordingSymbols images;
    // Drawn at scale 2, each arrow leaves one translate call and one rotate call, collected in
    // drawing order.
    arrows->drawOn(canvas, images, size, AppearanceVariant::light, 2);
    std::vector<std::pair<double, double>> translations;
    std::vector<double> turns;
    for (const CanvasCall& call : canvas.calls()) {
        if (call.kind == CanvasCall::Kind::translate)
            translations.emplace_back(call.numbers[0], call.numbers[1]);
        if (call.kind == CanvasCall::Kind::rotate) turns.push_back(call.numbers[0]);
    }
    ASSERT_EQ(translations.size(), expected.size());
    ASSERT_EQ(turns.size(), expected.size());
    // Each arrow turned by its direction and 180°, at its slot's centre.
    const DayColumns& columns = panel.graphs()[0]->card().columns;
    const std::vector<double> positions = columns.positions();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(translations[i].first, expected[i].x);
        EXPECT_DOUBLE_EQ(translations[i].second, expected[i].y);
        // Rotations are kept in degrees and the canvas receives radians: 90° becomes π/2, about
        // 1.5708.
        EXPECT_NEAR(turns[i], expected[i].rotation * std::numbers::pi / 180, 1e-9);
        // Every arrow stays in y 8 to 87 of the 96-point plot: at least 8 points from the top and
        // 9 from the bottom.
        EXPECT_GE(expected[i].y, 8);
        EXPECT_LE(expected[i].y, 96 - 9);
    }
    // The first arrow's x is the column position of its block's lower index times the plot's
    // width: a position of 0.25 on 228 points gives 57.
    EXPECT_DOUBLE_EQ(
        expected[0].x,
        positions[static_cast<std::size_t>(panel.graphs()[0]->card().arrowBlocks[0].lower)] * size.width);
}

// The texts a golden-hours row draws, with where each starts.
std::vector<std::pair<std::string, Point>> textsOf(DayPanelBlock& block) {
    RecordingCanvas canvas;
    // Drawn at the block's content width and its own height at scale 1; only the text calls are
    // kept, with their start points.
    block.drawOn(canvas, {DayPanelBlock::contentWidth, static_cast<double>(block.height())},
                 AppearanceVariant::light, 1);
    std::vector<std::pair<std::string, Point>> texts;
    for (const CanvasCall& call : canvas.calls())
        if (call.kind == CanvasCall::Kind::drawTextAtPoint)
            texts.emplace_back(call.text, Point{call.numbers[0], call.numbers[1]});
    return texts;
}

TEST_F(WeatherDayPanelTest, AGoldenHoursRowFallsToTwoLinesWhenOneDoesNotFit) {
    // A long morning text is put into the catalogue so that row's title and its "when" cannot
    // share one line.
    ASSERT_TRUE(TextCatalog::shared()
                    .loadDocument(
                        R"({"hours.morning": "in the morning, from first light until the sun is up"})", "en")
                    .has_value());
    WeatherDayPanelModel::Inputs inputs = sampleInputs();
    inputs.locale = "en_GB";  // "21:03–22:04": the evening row fits on one line
    const WeatherDayPanelModel model = WeatherDayPanelModel::make(inputs);
    // The card is owned here; its rows are its DayPanelBlock children in creation order.
    std::unique_ptr<Card> card(WeatherDayCards::goldenHours(model));
    const std::vector<DayPanelBlock*> rows = childrenOf<DayPanelBlock>(*card);
    ASSERT_EQ(rows.size(), 5u);  // four rows and the note
    // Morning: the long "when" goes under the title, at its left edge.
    const auto morning = textsOf(*rows[0]);
    // Index 0 is the title and index 1 the "when", so the same x and a larger y mean a second
    // line.
    ASSERT_EQ(morning.size(), 3u);
    EXPECT_EQ(morning[1].first, "in the morning, from first light until the sun is up");
    EXPECT_DOUBLE_EQ(morning[1].second.x, morning[0].second.x);
    EXPECT_GT(morning[1].second.y, morning[0].second.y);
    // Evening: one line, the "when" after the title.
    const auto evening = textsOf(*rows[2]);
    ASSERT_EQ(evening.size(), 3u);
    EXPECT_GT(evening[1].second.x, evening[0].second.x);
    // The wrapped morning row is taller than the one-line evening row.
    EXPECT_GT(rows[0]->height(), rows[2]->height());
}

// Every key and English text the panel shows, against the table copied from the interface's text list.
TEST_F(WeatherDayPanelTest, TextsMatchTheTextTable) {
    // VARNEL_FIXTURES is a path macro; the table maps each text key to its English text.
    std::ifstream file(VARNEL_FIXTURES "/day-panel-texts.json");
    ASSERT_TRUE(file);
    const nlohmann::json table = nlohmann::json::parse(file);

    // Each panel and make call below exists only so the catalogue records the texts of one state;
    // the results are discarded.
    WeatherDayPanel panel(sampleInputs(), std::nullopt, [] {});  // hours, graphs, menus
    WeatherDayPanelModel::Inputs withoutHours = sampleInputs(sampleNow + hours(72));
    withoutHours.report.steps.clear();
    WeatherDayPanel empty(withoutHours, std::nullopt, [] {});
    withoutHours.report.steps = Sample::report(sampleNow).steps;
    // Ten days on, the steps no longer reach the day, so the model takes its path for a day
    // without steps.
    withoutHours.day = sampleNow + hours(24 * 10);
    (void)WeatherDayPanelModel::make(withoutHours);  // steps, none on the day
    DayChartCard::Inputs dry = panel.model().chartInputs;
    // Removing every humidity value records the humidity graph's text for a missing measure;
    // clearing the steps then records the text for having no steps.
    for (ForecastStep& step : dry.steps)
        step.humidity.reset();
    (void)DayChartCard::make(DayMetric::humidity, dry);  // no humidity: the service's note
    dry.steps.clear();
    (void)DayChartCard::make(DayMetric::humidity, dry);  // no steps: the general note
    // This flag records the UV graph's text for that case.
    dry.uvIsClearSky = true;
    (void)DayChartCard::make(DayMetric::uvIndex, dry);
    // `day` builds a SunDay from only a length in seconds and an optional polar flag.
    const auto day = [](double seconds, std::optional<bool> polar = std::nullopt) {
        return SunDay{.date = {}, .dayLength = seconds, .polarDay = polar};
    };
    // The pairs cover a longer day than yesterday (50000 against 49000 s), a shorter one, an equal
    // one, polar day (86400 s, flag true) and polar night (0 s, flag false).
    for (const auto& [today, yesterday] :
         {std::pair{day(50000), day(49000)}, std::pair{day(49000), day(50000)},
          std::pair{day(50000), day(50000)}, std::pair{day(86400, true), day(0)},
          std::pair{day(0, false), day(0)}})
        (void)WeatherDayPanelModel::daylightText(today, yesterday);

    std::map<std::string, std::string> used;
    // When a key is recorded twice, the map keeps the last English default.
    for (const RecordedText& text : TextCatalog::shared().recordedTexts())
        used[text.key] = text.englishDefault;
    // Each table key must have been recorded with the same English text; keys recorded but absent
    // from the table are not checked.
    for (const auto& [key, english] : table.items()) {
        ASSERT_TRUE(used.contains(key)) << key;
        EXPECT_EQ(used[key], english.get<std::string>()) << key;
    }
}

}  // namespace weather_day_panel_tests
}  // namespace varnel
