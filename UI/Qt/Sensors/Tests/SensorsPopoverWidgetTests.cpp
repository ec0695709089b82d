/*
 * Tests the sensors dropdown's widgets by sending events to them straight through the application
 * and reading back the model, the rows' state and pixels of grabbed pictures. The fixture fills a
 * model from the sample machine, then shows and refreshes the content, so every row exists before
 * a test starts. Changes made on the model take effect after refresh() or an event-loop turn;
 * tests that check rebuilds, row identity or card order compare objects and ids across such turns.
 * Card order is kept in a vector the test owns, passed in through the environment's card-order
 * store. A few tests cover text wrapping, the header's rings and gauge figure sizes on their own.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <map>
#include <memory>
#include "Support/SensorsSamples.h"
#include "UI/Charts/RingFigure.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/QtTextMeasurer.h"
#include "UI/Qt/Sensors/SensorRowView.h"
#include "UI/Qt/Sensors/SensorsGaugeHeaderView.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Qt/Sensors/SensorsPopoverContent.h"
#include "UI/Qt/Tests/Support/PointerEvents.h"
#include "UI/Sensors/SensorCardID.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorsGaugeHeader.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Values/VNFont.h"
#include "UI/ViewModels/GPUViewModel.h"

namespace varnel {
namespace sensors_popover_widget_tests {

// Sends the enter event to the widget itself at its middle, with window and screen positions
// mapped from there; no real pointer moves.
void enter(QWidget& widget) {
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    QEnterEvent event(at, widget.mapTo(widget.window(), at), widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}

void leave(QWidget& widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

using testing::click;

// An environment whose card-order store is `stored`, as the preferences would keep it.
ViewEnvironment storing(std::vector<std::string>& stored) {
    ViewEnvironment environment;
    environment.cardOrder =
        CardOrderStore{[&stored](ModuleKind) { return stored; },
                       [&stored](ModuleKind, const std::vector<std::string>& order) { stored = order; }};
    return environment;
}

// Runs the entry `title` of the card menu of `id`.
void runMenuEntry(ReorderableCards& column, const std::string& id, const std::string& title) {
    // The menu is deleted on return. The first entry with exactly `title` is triggered after
    // checking that it is enabled; no such entry fails the test.
    std::unique_ptr<QMenu> menu(column.makeMenu(id));
    for (QAction* action : menu->actions()) {
        if (action->text().toStdString() != title) continue;
        ASSERT_TRUE(action->isEnabled()) << title;
        action->trigger();
        return;
    }
    ADD_FAILURE() << "no entry " << title;
}

// The grab is in device pixels, so the point in points is scaled: at ratio 2, (2, 10) reads pixel
// (4, 20).
QRgb pixelAt(QWidget& widget, QPoint point) {
    const QImage image = widget.grab().toImage();
    const double ratio = image.devicePixelRatio();
    return image.pixel(static_cast<int>(point.x() * ratio), static_cast<int>(point.y() * ratio));
}

class SensorsPopoverWidget : public ::testing::Test {
protected:
    // The refresh makes the rows exist before each test rather than on the next event-loop turn.
    void SetUp() override {
        samples::fillMaxMachine(model);
        content = std::make_unique<SensorsPopoverContent>(model);
        content->show();
        content->refresh();
    }

    // Reports a missing row as a failure naming its id and returns the found row.
    SensorRowView& row(std::string_view id) {
        SensorRowView* found = content->row(id);
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }

    SensorsViewModel model;
    std::unique_ptr<SensorsPopoverContent> content;
};

// A text wraps at its spaces, and a word wider than the line (root's command's path in the fans
// card) is broken where the line ends rather than drawn past the card's edge.
TEST(SensorsPaintingWrap, EveryLineFitsAndNothingIsLost) {
    // The long quoted path has no space to break at, so wrapping must split it inside the word at
    // narrow widths.
    const std::string text =
        "As root, run \u201C/tmp/varnel-helpers-x7Qp2Lm9/bin/varnel-services-with-a-long-name approve "
        "com.ostrand.VarnelZuvuz.helper /tmp/varnel-helpers-x7Qp2Lm9/services.json\u201D.";
    const auto withoutSpaces = [](std::string s) {
        std::erase(s, ' ');
        return s;
    };
    // For each width, every line must measure no wider than the width, and joining the lines with
    // their spaces removed must give back the text with its spaces removed: wrapping may drop or
    // move spaces but lose no other character.
    for (const double width : {120.0, 200.0, 280.0}) {
        const std::vector<std::string> lines = SensorsPainting::wrap(text, VNFont::detail, width);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(SensorsPainting::measurer().advance(line, VNFont::detail), width) << line;
            joined += line;
        }
        EXPECT_EQ(withoutSpaces(joined), withoutSpaces(text)) << width;
    }
    EXPECT_EQ(SensorsPainting::wrap("Fan 1", VNFont::detail, 200), std::vector<std::string>{"Fan 1"});
}

TEST_F(SensorsPopoverWidget, HoverShowsTheHighlightAndTheHideButton) {
    SensorRowView& battery = row("temperature.battery");
    // A point 2 points in from the left edge at mid-height, where the hover highlight changes the
    // colour.
    const QPoint edge(2, battery.height() / 2);
    const QRgb before = pixelAt(battery, edge);
    EXPECT_FALSE(battery.hideButton()->isVisible());

    enter(battery);
    EXPECT_TRUE(battery.isHovering());
    EXPECT_TRUE(battery.hideButton()->isVisible());
    EXPECT_EQ(battery.hideButton()->toolTip().toStdString(), SensorTexts::hideSensor());
    EXPECT_EQ(battery.hideButton()->accessibleName().toStdString(),
              SensorTexts::hideRow(battery.content().title));
    EXPECT_NE(pixelAt(battery, edge), before);
    // Hovering alone opens the history panel on the row, without a click.
    EXPECT_EQ(model.historyPanelRowID(), "temperature.battery");  // hovering opens the panel

    leave(battery);
    EXPECT_FALSE(battery.isHovering());
    EXPECT_FALSE(battery.hideButton()->isVisible());
    EXPECT_EQ(pixelAt(battery, edge), before);
}

// A row moved on screen under a resting pointer (the cards above it changed) is highlighted at once
// but shows its hide button only once it stood still, so a click meant for what stood there before
// hides nothing.
TEST_F(SensorsPopoverWidget, ARowMovedUnderThePointerShowsItsHideButtonOnlyOnceStill) {
    SensorRowView& battery = row("temperature.battery");
    (void)battery.grab();  // drawn where it stands
    // The pointer must come within the settling time of the move: on a machine too busy for that,
    // the row is moved again.
    for (int attempt = 0;; ++attempt) {
        QElapsedTimer sinceMove;
        sinceMove.start();
        content->move(content->pos() + QPoint(0, 40));
        QApplication::processEvents();  // the window stands at its new place
        enter(battery);
        const bool shown = battery.hideButton()->isVisible();
        if (sinceMove.elapsed() < SensorRowView::settleTime.count() || attempt == 4) {
            EXPECT_TRUE(battery.isHovering());
            EXPECT_FALSE(shown);
            break;
        }
        leave(battery);
    }
    QElapsedTimer waited;
    waited.start();
    // Waits settleTime plus 150 ms, pumping events in 20 ms slices, so the row's settling timer
    // can fire and show the button.
    while (waited.elapsed() < SensorRowView::settleTime.count() + 150)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(battery.hideButton()->isVisible());
    leave(battery);
    EXPECT_FALSE(battery.hideButton()->isVisible());
}

// A fan hidden from the card comes back from the fans card's menu, and only from there.
TEST_F(SensorsPopoverWidget, AHiddenFanComesBackFromTheFansCardsMenu) {
    // Gathers the menu's entries that begin with "Show ", one per hidden row the card can bring
    // back.
    const auto shows = [](QMenu& menu) {
        std::vector<QAction*> found;
        for (QAction* action : menu.actions())
            if (action->text().startsWith(QStringLiteral("Show "))) found.push_back(action);
        return found;
    };
    std::unique_ptr<QMenu> before(content->column().makeMenu(std::string(SensorCardID::fans)));
    EXPECT_TRUE(shows(*before).empty());
    enter(row("fan.1"));
    click(row("fan.1").hideButton());
    content->refresh();
    ASSERT_EQ(content->row("fan.1"), nullptr);
    // The temperatures card's menu offers nothing back, since the hidden fan belongs to the fans
    // card.
    std::unique_ptr<QMenu> other(content->column().makeMenu(std::string(SensorCardID::temperatures)));
    EXPECT_TRUE(shows(*other).empty());
    std::unique_ptr<QMenu> menu(content->column().makeMenu(std::string(SensorCardID::fans)));
    const std::vector<QAction*> items = shows(*menu);
    ASSERT_EQ(items.size(), 1u);
    // fan.1 is the second fan, so its entry is named from fans()[1].
    EXPECT_EQ(items[0]->text().toStdString(), SensorTexts::showRow(model.fanTitle(model.fans()[1])));
    items[0]->trigger();
    EXPECT_FALSE(model.isHidden("fan.1"));
    content->refresh();
    EXPECT_NE(content->row("fan.1"), nullptr);
}

TEST_F(SensorsPopoverWidget, AClickPinsAndASecondClickCloses) {
    SensorRowView& ssd = row("temperature.ssd");
    // A third of the way across and at mid-height, a point the test uses for clicks that pin.
    const QPoint middle(ssd.width() / 3, ssd.height() / 2);
    click(&ssd, middle);
    EXPECT_EQ(model.pinnedRowID(), "temperature.ssd");
    EXPECT_TRUE(ssd.isPinned());
    EXPECT_EQ(ssd.hintText(), SensorTexts::closesHistory());

    // The pinned row shows the selection mark, not the hover fill.
    const QPoint edge(2, ssd.height() / 2);
    const QRgb pinned = pixelAt(ssd, edge);
    enter(ssd);
    // Hovering a pinned row leaves the edge pixel unchanged: the selection mark is drawn instead
    // of the hover fill.
    EXPECT_EQ(pixelAt(ssd, edge), pinned);
    leave(ssd);

    // The second click on the pinned row unpins it, and the panel closes along with it.
    click(&ssd, middle);
    EXPECT_FALSE(model.pinnedRowID());
    EXPECT_FALSE(model.historyPanelRowID());
}

TEST_F(SensorsPopoverWidget, ClicksOnTheFanMenuOrWithinTwoPointsOfItDoNotPin) {
    SensorRowView& fan = row("fan.0");
    auto* menu = new QWidget;
    menu->setFixedSize(40, 12);
    fan.setMenu(menu);
    ASSERT_TRUE(fan.menuFrame());
    const Rect frame = *fan.menuFrame();
    const int y = static_cast<int>(frame.y + frame.height / 2);

    click(menu, QPoint(5, 6));  // on the menu itself, passed up
    EXPECT_FALSE(model.pinnedRowID());
    // Clicks up to 2 points outside the menu's frame on either side count as the menu's and do not
    // pin; 3 points left of it pins. With the frame at x = 200, a click at 198 does nothing and
    // one at 197 pins.
    click(&fan, QPoint(static_cast<int>(frame.x) - 2, y));
    EXPECT_FALSE(model.pinnedRowID());
    click(&fan, QPoint(static_cast<int>(frame.x + frame.width) + 2, y));
    EXPECT_FALSE(model.pinnedRowID());
    click(&fan, QPoint(static_cast<int>(frame.x) - 3, y));
    EXPECT_EQ(model.pinnedRowID(), "fan.0");
}

TEST_F(SensorsPopoverWidget, TheHideButtonHidesTheRowAndItsLastCard) {
    SensorRowView& adapterVoltage = row("voltage.bus");
    enter(adapterVoltage);
    // The hide button only shows on hover, so the row is entered first.
    click(adapterVoltage.hideButton());
    EXPECT_TRUE(model.isHidden("voltage.bus"));
    content->refresh();
    EXPECT_EQ(content->row("voltage.bus"), nullptr);
    const auto ids = content->cardIDs();
    // The voltage card held only this row, so hiding it removes the card from the column.
    EXPECT_EQ(std::find(ids.begin(), ids.end(), "sensors.voltage"), ids.end());
}

TEST_F(SensorsPopoverWidget, ARowThatGoesUnderThePointerLetsItsPanelClose) {
    enter(row("fan.1"));
    ASSERT_EQ(model.historyPanelRowID(), "fan.1");
    // The fan leaves the readings: its row goes without a leave event from the window system. The
    // model hears that the pointer left, so the unpinned panel closes (at once without an executor).
    model.setFans({model.fans().front()});
    content->refresh();
    EXPECT_EQ(content->row("fan.1"), nullptr);
    EXPECT_FALSE(model.historyPanelRowID());
}

TEST_F(SensorsPopoverWidget, ABackgroundClickClosesThePanel) {
    click(&row("temperature.cpu"), QPoint(20, 5));
    ASSERT_EQ(model.pinnedRowID(), "temperature.cpu");
    // A click on the content's own background at (3, 3), where no row, ring or button takes it.
    click(content.get(), QPoint(3, 3));
    EXPECT_FALSE(model.historyPanelRowID());
    click(content.get(), QPoint(3, 3));  // harmless without a panel
    EXPECT_FALSE(model.historyPanelRowID());
}

TEST_F(SensorsPopoverWidget, HeaderRingsReportTheirAnchor) {
    HeaderGaugeView* cpu = content->gauge("temperature.cpu");
    ASSERT_NE(cpu, nullptr);
    // A ring's name is "sensors.ring." plus the row id, while the row itself is "sensors." plus
    // the id, so the panel can be placed beside either.
    EXPECT_EQ(cpu->objectName(), "sensors.ring.temperature.cpu");
    enter(*cpu);
    EXPECT_EQ(model.historyPanelRowID(), "temperature.cpu");
    EXPECT_EQ(model.historyPanelAnchorID(), "sensors.ring.temperature.cpu");
    click(cpu);
    EXPECT_EQ(model.pinnedRowID(), "temperature.cpu");
    EXPECT_EQ(row("temperature.cpu").objectName(), "sensors.temperature.cpu");
}

// The header's GPU ring stays while the GPU reader has not sampled yet and where it found a graphics
// processor, and leaves an open dropdown as soon as it finds none; the CPU ring stays either way.
TEST(SensorsPopoverHeader, TheGPURingFollowsWhatTheGPUReaderFound) {
    // The GPU ring must be there before the first GPU sample in both cases; after the sample, only
    // a reader that found a name keeps it.
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "a graphics processor" : "none");
        GPUViewModel gpu;
        SensorsViewModel model;
        samples::fillMaxMachine(model);
        model.setGPU(&gpu);
        SensorsPopoverContent content(model);
        content.show();
        content.refresh();
        ASSERT_NE(content.gauge("temperature.gpu"), nullptr) << "before the first GPU sample";
        gpu.setHasData(true);
        if (found) gpu.setName("Integrated Graphics");
        // The sample reaches the content on the event-loop turn, without an explicit refresh.
        QApplication::processEvents();
        EXPECT_EQ(content.gauge("temperature.gpu") != nullptr, found);
        EXPECT_NE(content.gauge("temperature.cpu"), nullptr);
        EXPECT_NE(content.gauge("fan.0"), nullptr);
    }
}

TEST_F(SensorsPopoverWidget, RowsAndRingsReportTheirFramesAsAnchors) {
    std::map<std::string, Rect> frames;
    // The frames are checked right after the reporter is set, with no event-loop turn, so setting
    // it reports the current frames at once.
    content->setAnchorReporter([&](const std::string& id, Rect frame) { frames[id] = frame; });
    ASSERT_TRUE(frames.contains("sensors.temperature.cpu"));
    ASSERT_TRUE(frames.contains("sensors.ring.temperature.cpu"));
    ASSERT_TRUE(frames.contains("sensors.fan.1"));
    const Rect ring = frames["sensors.ring.temperature.cpu"];
    const Rect cpu = frames["sensors.temperature.cpu"];
    const Rect gpu = frames["sensors.temperature.gpu"];
    // The header ring lies above the CPU row, and the GPU row lies below the CPU row in the same
    // card.
    EXPECT_LT(ring.y, cpu.y);
    EXPECT_GT(gpu.y, cpu.y);
    // A reported frame is in the content's points: its origin and height match the row mapped into
    // the content.
    const QPoint origin = row("temperature.cpu").mapTo(content.get(), QPoint(0, 0));
    EXPECT_EQ(cpu.x, origin.x());
    EXPECT_EQ(cpu.y, origin.y());
    EXPECT_EQ(cpu.height, row("temperature.cpu").height());
}

TEST(SensorsPopoverFrames, AViewShownBeforeTheFirstReadingsReportsOnlyRowsItHolds) {
    // Shown while nothing is read yet, then filled, then its make-up changes: each report is of a
    // row placed in the view (a row between two cards has no frame to report).
    SensorsViewModel model;
    SensorsPopoverContent view(model);
    std::vector<std::string> strays;
    // Every row id reported must belong to a row placed in the view at that moment; rings are
    // skipped. Ids with no such row are collected as strays.
    view.setAnchorReporter([&](const std::string& id, Rect) {
        if (id.starts_with("sensors.ring.")) return;
        bool placed = false;
        for (QWidget* widget : view.findChildren<QWidget*>())
            if (auto* row = dynamic_cast<SensorRowView*>(widget); row && row->anchorID() == id) placed = true;
        if (!placed) strays.push_back(id);
    });
    // Shown with an empty model, then filled, then changed by a hidden row and by fans that go
    // away, each change given one event-loop turn.
    view.show();
    QApplication::processEvents();
    samples::fillMaxMachine(model);
    QApplication::processEvents();
    model.hide("temperature.battery");
    QApplication::processEvents();
    model.setFans({});
    QApplication::processEvents();
    EXPECT_TRUE(strays.empty()) << ::testing::PrintToString(strays);
    EXPECT_NE(view.row("temperature.cpu"), nullptr);
    // No row may be shown as a window of its own.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<SensorRowView*>(widget) && widget->isVisible()) << "a row as a window";
}

TEST_F(SensorsPopoverWidget, EveryRowIsOneAccessibleButtonWithAHideAction) {
    int rows = 0;
    // The widgets have no meta-object of their own, so they are told apart by their C++ type.
    for (QWidget* widget : content->findChildren<QWidget*>()) {
        // Rows are counted by C++ type, not by meta-object.
        auto* view = dynamic_cast<SensorRowView*>(widget);
        if (!view) continue;
        ++rows;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Button) << view->content().id;
        EXPECT_EQ(element->childCount(), 0) << view->content().id;
        EXPECT_TRUE(
            element->text(QAccessible::Name).startsWith(QString::fromStdString(view->content().title)));
        QAccessibleActionInterface* actions = element->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_TRUE(actions->actionNames().contains(QString::fromStdString(SensorTexts::hideSensor())));
    }
    // Temperatures, fans, power (no Neural Engine row on Linux), adapter, voltage, frequencies.
    EXPECT_EQ(rows, 8 + 2 + 5 + 3 + 1 + 3);

    SensorRowView& gpu = row("power.gpu");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&gpu);
    // The press action pins the row as a click does, and the row then reports itself selected.
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model.pinnedRowID(), "power.gpu");
    EXPECT_TRUE(element->state().selected);
    EXPECT_EQ(element->text(QAccessible::Help).toStdString(), SensorTexts::closesHistory());
    // The hide action is found by its name, the same text as the hide button's tooltip.
    element->actionInterface()->doAction(QString::fromStdString(SensorTexts::hideSensor()));
    EXPECT_TRUE(model.isHidden("power.gpu"));
}

TEST_F(SensorsPopoverWidget, TooltipsFollowTheRowsFlags) {
    SensorPower power = model.power();
    // The GPU reading is marked as not updating and the CPU reading as estimated, so each row's
    // tooltip explains its own flag.
    power.notUpdating = {SensorEnergyReading::gpu};
    power.estimated = {SensorEnergyReading::cpu};
    model.setPower(power);
    content->refresh();
    EXPECT_EQ(row("power.gpu").toolTip().toStdString(), SensorTexts::notUpdatingHelp());
    EXPECT_EQ(row("power.cpu").toolTip().toStdString(), SensorTexts::estimatedHelp());
    // An estimated row's hint puts the estimate's explanation before the usual pin hint, with one
    // space between them.
    EXPECT_EQ(row("power.cpu").hintText(), SensorTexts::estimatedHelp() + " " + SensorTexts::pinsHistory());
    EXPECT_TRUE(row("temperature.cpu").toolTip().isEmpty());
}

TEST_F(SensorsPopoverWidget, NoticesStayOnTopAndFansFindTheirPlace) {
    // A separate model and view, apart from the fixture's, with notices and no readings, so only
    // cards that draw something without readings appear.
    SensorsViewModel fresh;
    fresh.setNotices({"The SMC isn’t responding.", "Energy counters aren’t readable."});
    // The stored order names cards missing or not shown here; cards it leaves out take places from
    // their default neighbours.
    std::vector<std::string> stored{"sensors.others", "sensors.fanControl", "sensors.temperatures"};
    SensorsPopoverContent view(fresh, storing(stored));
    view.show();
    // The header, named nowhere in the saved order, goes first: it has no earlier neighbour.
    EXPECT_EQ(view.cardIDs(),
              (std::vector<std::string>{"sensors.gauges", "sensors.others", "sensors.temperatures",
                                        "sensors.power", "sensors.frequency"}));
    // The notices come first in the column, ahead of every card.
    const std::vector<QWidget*> shown = view.column().shownChildren();
    ASSERT_GE(shown.size(), 3U);
    EXPECT_EQ(shown[0]->accessibleName().toStdString(), "The SMC isn’t responding.");
    EXPECT_EQ(shown[1]->accessibleName().toStdString(), "Energy counters aren’t readable.");

    // One fan arrives: its card goes right after the header, ahead of the stored cards.
    fresh.setFans({SensorFanRow::make(0, 1800, 1200, 5000, std::nullopt, std::nullopt, std::nullopt)});
    view.refresh();
    EXPECT_EQ(view.cardIDs(),
              (std::vector<std::string>{"sensors.gauges", "sensors.fans", "sensors.others",
                                        "sensors.temperatures", "sensors.power", "sensors.frequency"}));
}

TEST_F(SensorsPopoverWidget, NewFiguresGoIntoTheRowsAndOnlyANewMakeUpRebuilds) {
    const int before = content->rebuilds();
    SensorRowView* shownRow = &row("temperature.cpu");
    const SensorRowContent shownContent = shownRow->content();
    SensorTemperatureRow cpu = model.temperatures().front();
    auto rows = model.temperatures();
    // A maximum 0.1 higher still shows the same degrees, so the row's content must stay equal.
    rows.front().maximum = *cpu.maximum + 0.1;  // shows the same degrees
    model.setTemperatures(rows);
    QApplication::processEvents();
    EXPECT_EQ(shownRow->content(), shownContent);
    rows.front().maximum = *cpu.maximum + 5;
    model.setTemperatures(rows);
    QApplication::processEvents();
    // A change that shows reaches the same row object and counts no rebuild.
    EXPECT_EQ(content->row("temperature.cpu"), shownRow);
    EXPECT_NE(shownRow->content(), shownContent);
    EXPECT_EQ(content->rebuilds(), before);

    // A row that goes changes its card's make-up: that card is built anew, in the same place.
    const std::vector<QWidget*> cards = content->column().shownChildren();
    model.hide("temperature.battery");
    QApplication::processEvents();
    // Hiding the battery changes the temperatures card's rows, so exactly that card is built anew,
    // keeping the CPU row object.
    EXPECT_EQ(content->rebuilds(), before + 1);
    EXPECT_EQ(content->row("temperature.battery"), nullptr);
    EXPECT_EQ(content->row("temperature.cpu"), shownRow);
    EXPECT_EQ(content->column().shownChildren(), cards);
}

TEST_F(SensorsPopoverWidget, CardsMoveThroughTheirMenuIntoTheStoredOrderAndKeepItWhenCardsComeAndGo) {
    SensorsViewModel fresh;
    samples::fillMaxMachine(fresh);
    std::vector<std::string> stored;
    SensorsPopoverContent view(fresh, storing(stored));
    view.show();
    // With nothing stored, the cards stand in their default order.
    ASSERT_EQ(view.cardIDs(),
              (std::vector<std::string>{"sensors.gauges", "sensors.fans", "sensors.temperatures",
                                        "sensors.power", "sensors.adapter", "sensors.voltage",
                                        "sensors.frequency", "sensors.others"}));
    SensorRowView* cpu = view.row("temperature.cpu");
    // Move Down swaps temperatures with the card below, power, and the new order is saved to the
    // store.
    runMenuEntry(view.column(), "sensors.temperatures", "Move Down");
    const std::vector<std::string> moved{"sensors.gauges",       "sensors.fans",    "sensors.power",
                                         "sensors.temperatures", "sensors.adapter", "sensors.voltage",
                                         "sensors.frequency",    "sensors.others"};
    EXPECT_EQ(stored, moved);
    EXPECT_EQ(view.cardIDs(), moved);
    EXPECT_EQ(view.row("temperature.cpu"), cpu);  // moved, not built anew
    const QPoint power = view.row("power.cpu")->mapTo(&view, QPoint(0, 0));
    const QPoint temperature = cpu->mapTo(&view, QPoint(0, 0));
    EXPECT_LT(power.y(), temperature.y());

    // The fans leave and come back: their card returns to its stored place.
    const auto fans = fresh.fans();
    // Without fans, their card leaves the column; when the fans come back, it returns to its
    // stored place, after the header.
    fresh.setFans({});
    view.refresh();
    const std::vector<std::string> withoutFans = view.cardIDs();
    EXPECT_EQ(std::find(withoutFans.begin(), withoutFans.end(), "sensors.fans"), withoutFans.end());
    fresh.setFans(fans);
    view.refresh();
    EXPECT_EQ(view.cardIDs(), moved);

    // Restoring the default order empties the store, so temperatures is third again, where it
    // stood by default.
    runMenuEntry(view.column(), "sensors.power", "Restore Default Order");
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(view.cardIDs()[2], "sensors.temperatures");
}

TEST(SensorsGaugeFigures, TemplatesFitTheRingWithThePinnedFont) {
    const QtTextMeasurer measurer;
    // Each template's chosen size stays between 14 and 23.5, and the figure drawn at it fits 51.8
    // points. Unless it is already at the top, half a point more would not fit, so the size is the
    // largest that fits in half-point steps.
    for (std::string_view text : {"888", "8888"}) {
        const double size = SensorsGaugeHeader::figureSize(text, measurer);
        EXPECT_GE(size, 14) << text;
        EXPECT_LE(size, 23.5) << text;
        EXPECT_LE(measurer.advance(text, roundedFigureFont(size)), 51.8) << text;
        if (size < 23.5) {
            EXPECT_GT(measurer.advance(text, roundedFigureFont(size + 0.5)), 51.8) << text;
        }
    }
    EXPECT_GT(SensorsGaugeHeader::figureSize("888", measurer),
              SensorsGaugeHeader::figureSize("8888", measurer));
    // Eight digits fit at no size in range, so the size stops at its floor of 14.
    EXPECT_EQ(SensorsGaugeHeader::figureSize("88888888", measurer), 14);
}

}  // namespace sensors_popover_widget_tests
}  // namespace varnel
