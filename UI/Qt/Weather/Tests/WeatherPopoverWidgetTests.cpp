// The weather dropdown's widgets offscreen: taps that open the day panel, the refresh note, what
// assistive technology sees, and the geometry the widgets draw on a recording canvas.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include "Foundation/LocaleSource.h"
#include "Support/WeatherSamples.h"
#include "Support/WeatherWidgets.h"
#include "UI/Drawing/RecordingCanvas.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/FooterButton.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Weather/DailyCards.h"
#include "UI/Qt/Weather/HourlyStrip.h"
#include "UI/Qt/Weather/LocationPicker.h"
#include "UI/Qt/Weather/WeatherFooter.h"
#include "UI/Qt/Weather/WeatherHeader.h"
#include "UI/Qt/Weather/WeatherPopover.h"
#include "UI/Qt/Weather/WeatherText.h"
#include "UI/Qt/WeatherHeroFont.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNFont.h"
#include "UI/ViewModels/DashboardModel.h"
#include "UI/Weather/VNWeather.h"
#include "Weather/Store/WeatherStore.h"
#include "Weather/WeatherMeasurementSample.h"

namespace varnel {
namespace weather_popover_widget_tests {

using namespace std::chrono_literals;

// One showDay call as recorded: the place id, the day and the anchor, comparable with == in the
// expectations.
struct Shown {
    std::string location;
    Date day;
    std::string anchor;
    friend bool operator==(const Shown&, const Shown&) = default;
};

TEST(WeatherPopoverWidgets, TapsOnTheHoursAndOnADayOpenThatDayWithItsAnchor) {
    std::vector<Shown> shown;
    WeatherPopoverInputs inputs = samples::weatherInputs();
    // Every call is recorded, so the test can count the taps that opened something and check their
    // arguments.
    inputs.actions.showDay = [&](const std::string& id, Date day, const std::string& anchor) {
        shown.push_back({id, day, anchor});
    };
    WeatherPopover popover(inputs);
    testing::showLaidOut(popover);
    ASSERT_NE(popover.hours(), nullptr);
    ASSERT_NE(popover.days(), nullptr);
    // The id in the text form showDay receives.
    const std::string id = inputs.location.id.text();

    // On a column, and on the card's title.
    testing::click(popover.hours()->columnViews().at(2));
    // Both taps open the day at inputs.now itself with the hours anchor, so the second record
    // equals the first.
    testing::click(popover.hours()->card(), QPoint(20, 8));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (Shown{id, inputs.now, "weather.hours"}));
    EXPECT_EQ(shown[1], shown[0]);

    // On the second day's row: its own date and the anchor of that day in Madrid.
    DailyRowView* second = popover.days()->rows().at(1);
    testing::click(second);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].location, id);
    EXPECT_EQ(shown[2].day, second->row().day.date);
    // The sample moment is 10 June in Madrid, so the second row is 11 June.
    EXPECT_EQ(shown[2].anchor, "weather.day.2026-06-11");

    // A drag across the strip scrolls it and opens nothing.
    HourlyStrip* strip = popover.hours();
    // The columns sit in a content widget inside the viewport, so two parentWidget steps reach the
    // viewport that handles drags.
    QWidget* viewport = strip->columnViews().front()->parentWidget()->parentWidget();
    const QPointF from(200, 20);
    // Press at x 200, move to 100 and release: a 100-point drag to the left, sent straight to the
    // viewport with the buttons each event would carry.
    QMouseEvent press(QEvent::MouseButtonPress, from, from, viewport->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    const QPointF to(100, 22);
    QMouseEvent move(QEvent::MouseMove, to, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, to, viewport->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    EXPECT_EQ(shown.size(), 3u);
    // The offset grows by the distance dragged, 200 − 100 = 100, and the release opens no day.
    EXPECT_EQ(strip->offset(), 100);
    EXPECT_TRUE(strip->scrolls());
    // 24 columns in the live strip, against 6 in a still picture.
    EXPECT_EQ(strip->columnViews().size(), 24u);
}

TEST(WeatherPopoverWidgets, ASidewaysDragScrollsTheHoursWhereCardsMayBeMoved) {
    std::vector<std::string> stored;
    WeatherPopoverInputs inputs = samples::weatherInputs();
    // A card order store makes the cards reorderable; both lambdas go through `stored`, so any
    // saved order would show there.
    inputs.environment.cardOrder =
        CardOrderStore{[&stored](ModuleKind) { return stored; },
                       [&stored](ModuleKind, const std::vector<std::string>& order) { stored = order; }};
    WeatherPopover popover(inputs);
    testing::showLaidOut(popover);
    ReorderableCards* cards = popover.container()->cards();
    HourColumnView* column = popover.hours()->columnViews().at(3);
    QWidget* viewport = column->parentWidget()->parentWidget();
    // send builds a mouse event at a local point with its global position and delivers it
    // synchronously.
    const auto send = [](QWidget* to, QEvent::Type type, QPointF at, Qt::MouseButton button,
                         Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, at, to->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    };
    // The press lands on a column and reaches the strip; the strip, which took it, gets the rest.
    send(column, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    const QPointF start = column->mapTo(viewport, QPointF(20, 20));
    // Moves of 20, then 60 points left with 2 to 3 points down: mostly sideways, so no card drag
    // may start.
    send(viewport, QEvent::MouseMove, start - QPointF(20, -2), Qt::NoButton, Qt::LeftButton);
    send(viewport, QEvent::MouseMove, start - QPointF(60, -3), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(cards->drag().has_value());
    send(viewport, QEvent::MouseButtonRelease, start - QPointF(60, -3), Qt::LeftButton, Qt::NoButton);
    // The offset equals the whole 60-point travel to the left, and no card order was saved.
    EXPECT_EQ(popover.hours()->offset(), 60);
    EXPECT_TRUE(stored.empty());
}

TEST(WeatherPopoverWidgets, WithoutADayPanelTapsDoNothingAndNothingIsAButton) {
    WeatherPopover popover(samples::weatherInputs());  // no showDay
    testing::showLaidOut(popover);
    // Without showDay, these clicks must open nothing; the checks are that the strip does not open
    // and that nothing takes the Button role.
    testing::click(popover.hours()->columnViews().front());
    testing::click(popover.days()->rows().front());
    EXPECT_FALSE(popover.hours()->opens());
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(popover.hours()->card());
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->role(), QAccessible::Button);
    for (DailyRowView* row : popover.days()->rows()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
        ASSERT_NE(element, nullptr);
        EXPECT_NE(element->role(), QAccessible::Button);
    }
}

TEST(WeatherPopoverWidgets, TheAccessibilityTreeHasOneElementForTheHeaderEachColumnAndEachDay) {
    WeatherPopoverInputs inputs = samples::weatherInputs();
    inputs.actions.showDay = [](const std::string&, Date, const std::string&) {};
    inputs.highlightedDay = inputs.now + 24h + 3h;  // tomorrow, in the afternoon
    WeatherPopover popover(inputs);
    testing::showLaidOut(popover);

    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(popover.header());
    ASSERT_NE(header, nullptr);
    const std::string spoken = header->text(QAccessible::Name).toStdString();
    // The header's name starts with the hero temperature and includes the feels-like text.
    EXPECT_TRUE(spoken.starts_with("13.6°")) << spoken;
    EXPECT_NE(spoken.find("Feels like"), std::string::npos) << spoken;
    // Inside it, only the place picker.
    ASSERT_EQ(header->childCount(), 1);
    // The picker's name gives the place and the hint to choose another.
    EXPECT_EQ(header->child(0)->text(QAccessible::Name).toStdString(), "Location: Madrid. Choose another");

    QAccessibleInterface* hours = QAccessible::queryAccessibleInterface(popover.hours()->card());
    // With showDay set, the hours card is a button; each column is a leaf with a name of its own.
    EXPECT_EQ(hours->role(), QAccessible::Button);
    EXPECT_EQ(hours->text(QAccessible::Name).toStdString(), "Next hours");
    for (HourColumnView* column : popover.hours()->columnViews()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(column);
        EXPECT_EQ(element->childCount(), 0);
        EXPECT_FALSE(element->text(QAccessible::Name).isEmpty());
    }
    std::vector<bool> selected;
    for (DailyRowView* row : popover.days()->rows()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
        EXPECT_EQ(element->role(), QAccessible::Button);
        EXPECT_EQ(element->childCount(), 0);
        selected.push_back(element->state().selected);
    }
    // Seven rows with exactly one selected: the second, since 08:30 UTC plus 27 hours falls on 11
    // June in Madrid.
    ASSERT_EQ(selected.size(), 7u);
    EXPECT_EQ(std::count(selected.begin(), selected.end(), true), 1);
    EXPECT_TRUE(selected[1]);
}

TEST(WeatherPopoverWidgets, RefreshShowsTheStoresAnswerUntilTheNextPressAndKeepsItAcrossRebuilds) {
    // en_GB gives 24-hour times in the note; the locale goes back to en_US at the end.
    LocaleSource::current().setLocale("en_GB");
    std::vector<ManualRefreshResult> answers{
        ManualRefreshResult::alreadyCurrent(Date(std::chrono::sys_days(std::chrono::year(2026) / 6 / 10)) +
                                            13h),
        ManualRefreshResult::started()};
    std::size_t asked = 0;
    // The note lives in a shared optional outside the popover, so a popover rebuilt from the same
    // inputs shows it again.
    auto note = std::make_shared<std::optional<std::string>>();
    WeatherPopoverInputs inputs = samples::weatherInputs();
    inputs.refreshNote = note;
    // Each press takes the next answer; at() throws if there are more presses than answers.
    inputs.actions.refresh = [&](const std::string&) { return answers.at(asked++); };
    auto popover = std::make_unique<WeatherPopover>(inputs);
    testing::showLaidOut(*popover);
    // Nothing is shown before the first press.
    EXPECT_EQ(popover->footer()->notesText(), std::nullopt);

    popover->footer()->refreshButton()->click();
    const std::string upToDate = "Already up to date: no new data until 15:00";
    EXPECT_EQ(popover->footer()->notesText(), upToDate);

    // A forecast arriving meanwhile builds the dropdown again: the note stays.
    inputs.state->report = WeatherMeasurementSample::report(inputs.now + 10min);
    inputs.now += 10min;
    popover = std::make_unique<WeatherPopover>(inputs);
    testing::showLaidOut(*popover);
    EXPECT_EQ(popover->footer()->notesText(), upToDate);

    popover->footer()->refreshButton()->click();
    // The second answer, started, clears the note.
    EXPECT_EQ(popover->footer()->notesText(), std::nullopt);

    // Without a store the press clears the note.
    *note = "old";
    inputs.actions.refresh = {};
    popover = std::make_unique<WeatherPopover>(inputs);
    popover->footer()->refreshButton()->click();
    EXPECT_EQ(popover->footer()->notesText(), std::nullopt);
    LocaleSource::current().setLocale("en_US");
}

TEST(WeatherPopoverWidgets, WhileLoadingRefreshIsDisabledAndSaysSo) {
    WeatherPopoverInputs inputs = samples::weatherInputs();
    // isLoading makes the footer show Refreshing… with the button disabled, and a click must not
    // reach the refresh action.
    inputs.state->isLoading = true;
    int asked = 0;
    inputs.actions.refresh = [&](const std::string&) {
        ++asked;
        return ManualRefreshResult::inProgress();
    };
    WeatherPopover popover(inputs);
    EXPECT_EQ(popover.footer()->refreshButton()->title(), "Refreshing\u2026");
    EXPECT_FALSE(popover.footer()->refreshButton()->isEnabled());
    // Settings stays available while loading.
    EXPECT_TRUE(popover.footer()->settingsButton()->isEnabled());
    popover.footer()->refreshButton()->click();
    EXPECT_EQ(asked, 0);
}

TEST(WeatherModulePopover, TheRefreshNoteOutlivesARebuildWithANewForecastWhileShown) {
    DashboardModel model;
    // The store's sample is made at now, floored to whole seconds.
    const Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    model.preferences.setWeather(WeatherMeasurementSample::settings());
    model.weather.setSource(WeatherMeasurementSample::store(now));
    ModuleViewBuilders builders;
    std::vector<WeatherPopover*> built;
    std::vector<ManualRefreshResult> answers{ManualRefreshResult::alreadyCurrent(now + 1h),
                                             ManualRefreshResult::started()};
    std::size_t asked = 0;
    // The builder copies the inputs the host passes, checks that refreshing is offered, swaps in
    // the scripted answers and keeps each popover it makes.
    builders.weather = [&](const WeatherPopoverInputs& inputs) -> QWidget* {
        WeatherPopoverInputs copy = inputs;
        EXPECT_TRUE(copy.actions.refresh);  // a store: refreshing is offered
        copy.actions.refresh = [&](const std::string&) { return answers.at(asked++); };
        built.push_back(new WeatherPopover(copy));
        return built.back();
    };
    WeatherModulePopover host(model, ViewEnvironment{}, builders);
    testing::showLaidOut(host);
    ASSERT_EQ(built.size(), 1u);
    built.back()->footer()->refreshButton()->click();
    // The note is kept by the host rather than the popover, so it survives rebuilds.
    ASSERT_TRUE(host.refreshNote().has_value());
    const std::string note = *host.refreshNote();
    EXPECT_TRUE(note.starts_with("Already up to date: no new data until ")) << note;

    // A new forecast in the store: the dropdown is built again with the same note.
    model.weather.setSource(WeatherMeasurementSample::store(now + 5min));
    // processEvents delivers the store's change, and host.refresh() then builds the second
    // popover.
    QApplication::processEvents();
    host.refresh();
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built.back()->footer()->notesText(), note);

    // A later press that starts a request clears it.
    built.back()->footer()->refreshButton()->click();
    EXPECT_EQ(host.refreshNote(), std::nullopt);

    // The day panel's day is shown highlighted: the dropdown is built again for it.
    model.weather.setHighlightedDay(now + 24h);
    QApplication::processEvents();
    host.refresh();
    ASSERT_EQ(built.size(), 3u);
    ASSERT_NE(built.back()->days(), nullptr);
    const auto& rows = built.back()->days()->rows();
    EXPECT_EQ(
        std::count_if(rows.begin(), rows.end(), [](DailyRowView* row) { return row->row().isHighlighted; }),
        1);
}

TEST(WeatherPopoverWidgets, ThePickerListsThePlacesAndAStillPictureOpensNothing) {
    std::vector<std::string> selected;
    WeatherPopoverInputs inputs = samples::weatherInputs();
    inputs.actions.select = [&](const std::string& id) { selected.push_back(id); };
    WeatherPopover popover(inputs);
    // With two saved places the picker opens a menu; makeMenu returns a new menu, which the test
    // deletes.
    LocationPicker* picker = popover.header()->picker();
    ASSERT_TRUE(picker->isMenu());
    EXPECT_EQ(picker->toolTip().toStdString(), "Choose another location");
    QMenu* menu = picker->makeMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Madrid");
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    // Triggering the other place, then the shown one, calls select with each id in that order.
    menu->actions()[1]->trigger();
    menu->actions()[0]->trigger();  // the shown place too
    EXPECT_EQ(selected, (std::vector<std::string>{inputs.locations[1].id.text(), inputs.location.id.text()}));
    delete menu;

    inputs.environment.weatherStaticRendering = true;
    WeatherPopover still(inputs);
    // In the still picture the chevron is drawn, but no menu opens and makeMenu gives nullptr.
    EXPECT_FALSE(still.header()->picker()->isMenu());
    EXPECT_TRUE(still.header()->picker()->showsChevron());
    EXPECT_EQ(still.header()->picker()->makeMenu(), nullptr);

    // One place: the name alone.
    inputs.locations.erase(inputs.locations.begin() + 1, inputs.locations.end());
    inputs.environment.weatherStaticRendering = false;
    // With one place there is neither a menu nor a chevron, even when the picture is live.
    WeatherPopover single(inputs);
    EXPECT_FALSE(single.header()->picker()->isMenu());
    EXPECT_FALSE(single.header()->picker()->showsChevron());
}

TEST(WeatherPopoverRecording, TheHeroLineRunsThroughTheSymbolsCentreAndTheFiguresMiddle) {
    WeatherPopover popover(samples::weatherInputs());
    testing::showLaidOut(popover);
    WeatherHeader* header = popover.header();
    RecordingCanvas canvas;
    // The header is painted on a recording canvas so the drawn positions can be compared with
    // heroLine.
    header->paint(canvas, AppearanceVariant::light);
    const double line = header->heroLine();
    const Rect symbol = header->symbolFrame();
    EXPECT_NEAR(symbol.y + symbol.height / 2, line, 1e-9);
    std::size_t images = 0;
    bool sawHero = false;
    for (const CanvasCall& call : canvas.calls()) {
        // Images as tall as the symbol frame count as the symbol; the numbers are x, y, width and
        // height, so y plus half the height is the image's centre.
        if (call.kind == CanvasCall::Kind::drawImage && std::abs(call.numbers[3] - symbol.height) < 1e-9) {
            EXPECT_NEAR(call.numbers[1] + call.numbers[3] / 2, line, 1e-9);
            ++images;
        }
        if (call.kind == CanvasCall::Kind::drawTextAtPoint && call.text == "13.6°") {
            // The text's top plus its ascender less half the cap height: the middle of the figures.
            const double ascender = widgetMeasurer().ascender(call.font);
            // With an ascender of 40 and capToAscender 0.7, the middle is the top plus 40 × 0.65 =
            // 26.
            const double middle = call.numbers[1] + ascender * (1 - heroMetrics().capToAscender / 2);
            EXPECT_NEAR(middle, line, 1e-9);
            sawHero = true;
        }
    }
    EXPECT_GE(images, 1u);
    EXPECT_TRUE(sawHero);
}

TEST(WeatherPopoverRecording, ColumnsAre44PointsAndDayRowsKeepTheirFrames) {
    WeatherPopoverInputs inputs = samples::weatherInputs();
    inputs.environment.weatherStaticRendering = true;
    WeatherPopover popover(inputs);
    testing::showLaidOut(popover);
    const auto& columns = popover.hours()->columnViews();
    // The still strip has six columns that do not scroll, each 44 points wide at x = 44·i: 0, 44,
    // 88 and on to 220.
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_FALSE(popover.hours()->scrolls());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i]->width(), 44);
        EXPECT_EQ(columns[i]->x(), static_cast<int>(44 * i));
    }
    // Each column's texts are centred in its 44 points.
    RecordingCanvas canvas;
    columns.front()->paint(canvas, AppearanceVariant::light);
    for (const CanvasCall& call : canvas.calls()) {
        if (call.kind != CanvasCall::Kind::drawTextAtPoint) continue;
        const double width = widgetMeasurer().advance(call.text, call.font);
        // A text's centre is its start plus half its advance, and it must be 22, half of 44.
        EXPECT_NEAR(call.numbers[0] + width / 2, 22, 1e-9) << call.text;
    }

    // A day row: the symbol centred in its 26-point frame after 6 points, the high ending at the
    // trailing padding and the low 34 + 8 points before it, both right-aligned in 34 points.
    DailyRowView* row = popover.days()->rows().front();
    RecordingCanvas dayCanvas;
    row->paint(dayCanvas, AppearanceVariant::light);
    // `right` is the row's width less its 6-point trailing padding.
    const double right = row->width() - 6;
    bool high = false;
    bool low = false;
    for (const CanvasCall& call : dayCanvas.calls()) {
        // Every image's centre is at 6 + 13 = 19, the middle of the 26-point frame after 6 points.
        EXPECT_TRUE(call.kind != CanvasCall::Kind::drawImage ||
                    std::abs(call.numbers[0] + call.numbers[2] / 2 - (6 + 13)) < 1e-9);
        if (call.kind != CanvasCall::Kind::drawTextAtPoint) continue;
        const double end = call.numbers[0] + widgetMeasurer().advance(call.text, call.font);
        // Only the first text equal to the high and the first equal to the low are measured.
        if (call.text == row->row().high && !high) {
            EXPECT_NEAR(end, right, 1e-9);
            high = true;
        } else if (call.text == row->row().low && !low) {
            // The low ends temperatureFrame plus 8 points before `right`.
            EXPECT_NEAR(end, right - DailyRowView::temperatureFrame - 8, 1e-9);
            low = true;
        }
    }
    EXPECT_TRUE(high);
    EXPECT_TRUE(low);
    // The attribution is plain text in a still picture.
    EXPECT_FALSE(popover.footer()->attribution()->isLink());
}

// A day's summary, however long, is drawn whole on as many lines as it needs, none cut with "…",
// and the row is as tall as its lines.
TEST(WeatherPopoverWidgets, ADaysSummaryWrapsWhole) {
    DailyRow row;
    row.symbol = "cloud.rain.fill";
    row.conditionTitle = "Rain";
    row.dayName = "Tomorrow";
    row.low = "8\u00B0";
    row.high = "14\u00B0";
    std::string summary;
    // Alternating phrases are appended until the text reaches at least 290 bytes, too long for
    // three lines.
    for (int i = 0; summary.size() < 290; ++i)
        summary += (i == 0 ? "" : " ") + std::string(i % 2 == 0 ? "Showers" : "turning heavier by evening,");
    row.summary = summary;
    DailyRowView view(row, false);
    // The view is resized to its hint so the paint lays the text out at its own width.
    view.resize(view.sizeHint());
    RecordingCanvas canvas;
    view.paint(canvas, AppearanceVariant::light);
    std::string drawn;
    int lines = 0;
    for (const CanvasCall& call : canvas.calls()) {
        // Only text in the detail font is the summary; its lines are joined with spaces to compare
        // with the text given.
        if (call.kind != CanvasCall::Kind::drawTextAtPoint || call.font != VNFont::detail) continue;
        drawn += (drawn.empty() ? "" : " ") + call.text;
        ++lines;
    }
    EXPECT_EQ(drawn, summary);
    EXPECT_EQ(drawn.find("\u2026"), std::string::npos);
    EXPECT_GT(lines, 3);
    const DailyRowView plain(
        [&] {
            DailyRow without = row;
            without.summary = "Showers";
            return without;
        }(),
        false);
    // The extra height is at least one detail line for each extra line, less one point for
    // rounding: 5 lines at 16 points need 64 − 1 = 63.
    EXPECT_GE(view.height(view.width()) - plain.height(view.width()),
              (lines - 1) * widgetMeasurer().lineHeight(VNFont::detail) - 1);
}

}  // namespace weather_popover_widget_tests
}  // namespace varnel
