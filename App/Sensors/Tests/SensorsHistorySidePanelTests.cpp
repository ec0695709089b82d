// The sensors controller driving the real side panel offscreen: the history panel opens level with
// the row that asked for it, follows another row, closes with the dropdown and tells the view model
// when it closes by itself; and a picture of the dropdown with the panel beside it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include "App/Sensors/SensorsController.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "App/Sensors/SensorsHistorySidePanel.h"
#include "App/Sensors/Tests/Support/EngineHarness.h"
#include "App/TestSupport/QtTestApplication.h"
#include "App/Windows/SidePanelController.h"
#include "Foundation/LocaleSource.h"
#include "Foundation/ManualExecutor.h"
#include "Platform/Simulated/SimulatedSensorMachine.h"
#include "Sensors/SensorsExtension.h"
#include "UI/Charts/SavedJoin.h"
#include "UI/Dropdown/ScreenSpace.h"
#include "UI/Dropdown/SidePanelAnchors.h"
#include "UI/Qt/Sensors/SensorsPopoverContent.h"
#include "UI/Values/MappedSeries.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace sensors_history_side_panel_tests {

using namespace std::chrono_literals;

/// An offscreen application for the process, and the en_US locale while a test runs.
class SensorsHistorySidePanelTests : public ::testing::Test {
protected:
    // Creates the offscreen application before any widget is built, then saves the current locale
    // name so TearDown can put it back, and pins en_US so formatted values do not depend on the
    // locale the run starts with.
    void SetUp() override {
        testing::ensureApplication();
        before_ = LocaleSource::current().name();
        LocaleSource::current().setLocale("en_US");
    }
    // Restores the saved locale so later tests in the same process see the locale from before this
    // one.
    void TearDown() override { LocaleSource::current().setLocale(before_); }

private:
    // Locale name captured in SetUp and restored in TearDown.
    std::string before_;
};

// One screen 1512 × 982; a y-down y is 982 − the y-up y.
constexpr double screenHeight = 982;

// A single fixed screen whose frame and visible frame are both 1512 × 982 with the cursor at the
// origin, so panel placement and clamping are worked out against known numbers.
class OneScreen final : public ScreenSource {
public:
    std::vector<ScreenDescription> screens() const override {
        return {{"Fixed-1", {0, 0, 1512, screenHeight}, {0, 0, 1512, screenHeight}}};
    }
    Point cursor() const override { return {}; }
};

// An engine that registers, configures and suspends nothing and hands out its own empty store, so
// no samples reach the controller and only the model's row clicks drive the panel.
struct NullEngine final : SensorsEngine {
    MetricsStore metrics;
    void registerExtension(SamplingExtensionFactory) override {}
    void configureExtension(ExtensionConfiguration) override {}
    void suspendExtension() override {}
    MetricsStore& store() override { return metrics; }
};

// Default settings with only the module switched on; the controller opens no panel while the
// module is off.
SensorsSettings enabled() {
    SensorsSettings settings;
    settings.isEnabled = true;
    return settings;
}

// The controller, the adapter and the side panel controller around a dropdown window whose top
// edge is at y-up 950.
struct Flow {
    OneScreen screens;
    ManualExecutor main;
    DashboardModel dashboard;
    NullEngine engine;
    // The last argument yields nullptr rather than an extension built from a machine, as in the
    // picture test, since this fixture needs no samples.
    SensorsController controller{enabled(), dashboard, engine, main, [] { return nullptr; }};
    SidePanelController panels{screens, main};
    // Declared after panels and dashboard because members are built in declaration order and the
    // side panel takes both.
    SensorsHistorySidePanel side{panels, screens, dashboard.sensors};
    QWidget dropdown{nullptr, Qt::FramelessWindowHint};
    std::shared_ptr<SidePanelAnchors> anchors = std::make_shared<SidePanelAnchors>();
    // Read by popoverAnchor on each call, so a test can take the dropdown window away and give it
    // back between clicks.
    bool hasWindow = true;

    // The order matters: anchors and the anchor callbacks exist before the controller gets the
    // side panel, and the module is enabled with the popover visible before startObserving lets
    // row clicks reach the controller.
    Flow() {
        // Qt places windows y-down, so a top of 982 − 950 = 32 puts the dropdown's y-up top edge
        // at 950.
        dropdown.setGeometry(1100, static_cast<int>(screenHeight - 950), 340, 450);
        dropdown.show();
        side.popoverAnchor = [this] { return hasWindow ? &dropdown : nullptr; };
        side.popoverAnchors = [this] { return anchors; };
        // Row frames are relative to the dropdown's top: the CPU row at y 120 should put the
        // panel's y-up top at 950 − 120 = 830.
        anchors->report("sensors.temperature.cpu", {0, 120, 340, 20});
        anchors->report("sensors.power.system", {0, 300, 340, 20});
        controller.apply(enabled());
        controller.setVisibility({.popover = true});
        controller.setSidePanel(&side);
        controller.startObserving();
    }
    // Members are destroyed in reverse order, so side goes before controller; detaching it first
    // keeps the controller from holding a pointer to a destroyed panel, and closing removes the
    // panel window.
    ~Flow() {
        controller.setSidePanel(nullptr);
        panels.close();
    }
    // Runs the executor, then Qt events, then the executor again, because event handling can queue
    // more work on main that would otherwise wait for the next settle.
    void settle() {
        main.runUntilIdle();
        QApplication::processEvents();
        main.runUntilIdle();
    }
    // The y-up top edge of the panel window.
    double panelTop() const { return screenHeight - panels.window()->frameRect().y; }
};

TEST_F(SensorsHistorySidePanelTests, OpensLevelWithItsRowFollowsAnotherAndClosesWithTheDropdown) {
    Flow f;
    f.dashboard.sensors.rowClick("temperature.cpu");
    f.settle();
    ASSERT_NE(f.panels.window(), nullptr);
    EXPECT_EQ(f.panels.shownID, std::string(SensorsHistorySidePanel::shownID));
    // The CPU row at y 120 under a top edge at 950 gives 830.
    EXPECT_EQ(f.panelTop(), 950 - 120);
    // The panel may be as tall as the 982 screen less 16, which is 966.
    EXPECT_EQ(f.panels.placement()->maxHeight, screenHeight - 16);

    // Another row: the same window moves level with it, then with the row's reported moves.
    SidePanelWindow* window = f.panels.window();
    f.dashboard.sensors.rowClick("power.system");
    f.settle();
    // The same window pointer shows that another row moves the open panel instead of opening a new
    // one.
    EXPECT_EQ(f.panels.window(), window);
    EXPECT_EQ(f.controller.showingHistoryRow(), "power.system");
    EXPECT_EQ(f.panelTop(), 950 - 300);
    // A new frame reported for the shown row moves the panel with no click: 950 − 320 = 630.
    f.anchors->report("sensors.power.system", {0, 320, 340, 20});
    f.settle();
    EXPECT_EQ(f.panelTop(), 950 - 320);

    // The dropdown closes: so does the panel.
    f.controller.setVisibility({});
    // Settling lets the visibility change reach the panel and the model.
    f.settle();
    EXPECT_EQ(f.panels.window(), nullptr);
    EXPECT_EQ(f.controller.showingHistoryRow(), std::nullopt);
    // The model's history row is cleared too, so the next click opens a panel rather than closing
    // one.
    EXPECT_EQ(f.dashboard.sensors.historyPanelRowID(), std::nullopt);
}

TEST_F(SensorsHistorySidePanelTests, ThePanelClosingByItselfClosesTheModelsPanel) {
    Flow f;
    f.dashboard.sensors.rowClick("temperature.cpu");
    f.settle();
    ASSERT_NE(f.panels.window(), nullptr);
    f.panels.close();  // as when its window goes away on its own
    f.settle();
    // Closing from the side panel controller runs the close callback handed over at show, which
    // clears both the controller's row and the model's.
    EXPECT_EQ(f.controller.showingHistoryRow(), std::nullopt);
    EXPECT_EQ(f.dashboard.sensors.historyPanelRowID(), std::nullopt);
    // The next click opens a new panel.
    f.dashboard.sensors.rowClick("temperature.cpu");
    f.settle();
    EXPECT_NE(f.panels.window(), nullptr);
}

// With no dropdown window nothing is placed, yet the controller still takes the row as showing, so
// the next click is handled as another row.
TEST_F(SensorsHistorySidePanelTests, WithoutADropdownWindowNothingShowsAndWithoutAnchorsItOpensAtTheTop) {
    Flow f;
    f.hasWindow = false;
    f.dashboard.sensors.rowClick("temperature.cpu");
    f.settle();
    EXPECT_EQ(f.panels.window(), nullptr);
    EXPECT_EQ(f.controller.showingHistoryRow(), "temperature.cpu");

    // Another row, a window but no anchors: the panel stands level with the dropdown's top.
    f.hasWindow = true;
    // With no anchors source the panel falls back to the dropdown's top edge, 950, whatever row
    // was clicked.
    f.side.popoverAnchors = nullptr;
    f.dashboard.sensors.rowClick("power.system");
    f.settle();
    ASSERT_NE(f.panels.window(), nullptr);
    EXPECT_EQ(f.panelTop(), 950);
}

TEST_F(SensorsHistorySidePanelTests, ClosingLeavesAnotherFeaturesPanelAlone) {
    Flow f;
    // Another feature's panel under the ID "process.42": the side panel does not count it as its
    // own, so its close leaves the window up.
    f.panels.show(f.dropdown, std::nullopt, std::nullopt, std::string("process.42"), {},
                  [](double) { return std::make_unique<DropdownContent>(); });
    EXPECT_FALSE(f.side.hasPanel());
    f.side.close();
    EXPECT_NE(f.panels.window(), nullptr);
}

// The simulated machine through the real engine into the controller, with the dropdown and the
// panel shown as the user sees them; the picture is written to $VARNEL_SCREENSHOT_DIR when set.
TEST_F(SensorsHistorySidePanelTests, PictureOfTheDropdownWithThePanelOnASimulatedMachine) {
    struct Case {
        const char* name;
        const char* row;
        HistoryRange range;
    };
    for (const Case& c : {Case{"sensor-history-cpu-fahrenheit-live", "temperature.cpu", HistoryRange::live},
                          Case{"sensor-history-system-power-hour", "power.system", HistoryRange::hour}}) {
        SCOPED_TRACE(c.name);
        // Dereferences what m5Max returns, so the machine is a copy owned by this loop pass.
        SimulatedSensorMachine machine = *SimulatedSensorMachine::m5Max();
        MetricsStore store;
        EngineHarness engine{store};
        DashboardModel dashboard;
        SensorsController controller{
            SensorsSettings{}, dashboard, engine.sensors(), engine.main(), [&machine] {
                return SensorsExtension::factory(
                    [&machine] { return machine.backends(PSVRCalibrationStore::none()); })();
            }};
        // Each batch the engine produces goes to the controller together with this test's store.
        engine.onSample = [&](const sampling::SampleBatch& batch) { controller.handle(batch, store); };
        SensorsSettings settings = enabled();
        settings.bar.unit = TemperatureUnit::fahrenheit;
        settings.showsCPUPerformance = true;
        controller.apply(settings);
        // Both the menu bar and the dropdown count as visible, so the model gets rows and the
        // panel may open.
        controller.setVisibility({.menuBar = true, .popover = true});
        engine.start();
        // Eight simulated minutes, one second at a time, with the machine's IO report, when it has
        // one, advanced alongside, so the hour range has enough points.
        for (int second = 0; second < 8 * 60; ++second) {
            if (machine.ioReport) machine.ioReport->advance(1);
            engine.advance(1s);
        }

        OneScreen screens;
        SidePanelController panels{screens, engine.main()};
        SensorsHistorySidePanel side{panels, screens, dashboard.sensors};
        auto anchors = std::make_shared<SidePanelAnchors>();
        QWidget window{nullptr, Qt::FramelessWindowHint};
        // The dropdown content reports each row's frame into anchors, which the side panel later
        // reads to place itself.
        SensorsPopoverContent content(dashboard.sensors, &window);
        content.setAppearance(AppearanceVariant::dark);
        content.setAnchorReporter(
            [anchors](const std::string& id, Rect frame) { anchors->report(id, frame); });
        // Refreshes before asking for sizeHint so the size reflects the rows now in the model.
        content.refresh();
        const QSize size = content.sizeHint();
        content.resize(size);
        // The dropdown sits at x 300 and y-down 40; the placement checks and the picture below
        // both count from those numbers.
        window.setGeometry(300, 40, size.width(), size.height());
        window.show();
        QApplication::processEvents();
        side.popoverAnchor = [&window] { return &window; };
        side.popoverAnchors = [anchors] { return anchors; };
        side.appearance = [] { return AppearancePreference::dark; };
        controller.setSidePanel(&side);
        controller.startObserving();

        // Only the hour range joins saved history, so only that case gets saved spans.
        if (c.range == HistoryRange::hour) {
            // Three quarter hours saved before this run, in front of what memory holds.
            const SharedSeries memory = dashboard.sensors.series(c.row, c.range);
            ASSERT_NE(memory, nullptr);
            ASSERT_FALSE(memory->isEmpty());
            using Spans = std::vector<HistorySpan<double>>;
            using Span = HistorySpan<double>;
            // The saved spans end 15 minutes before the first point memory holds, so they come
            // before it with no overlap.
            const Date first = memory->time(0);
            // Each span reads as timestamp, value, maximum, minimum, matching the accessors handed
            // to MappedSeries below.
            Spans spans{{first - 45min, 22.0, 26.0, 17.5},
                        {first - 30min, 31.0, 36.0, 24.0},
                        {first - 15min, 26.5, 29.0, 21.0}};
            // Saved history is keyed by "sensors." plus the row ID, the same form the anchors use.
            dashboard.diskHistory.setSaved(
                {{"sensors." + std::string(c.row),
                  std::make_shared<MappedSeries<Spans>>(
                      spans, spans.size(), [](const Span& span) { return span.timestamp; },
                      [](const Span& span) { return span.value; },
                      [](const Span& span) { return span.maximum; },
                      [](const Span& span) { return span.minimum; })}});
        }
        dashboard.sensors.setHistoryPanelRange(c.range);
        dashboard.sensors.rowClick(c.row);
        // Flushes and processes events twice, because engine work can post Qt events and those can
        // queue more engine work before the panel window exists.
        engine.flush();
        QApplication::processEvents();
        engine.flush();
        QApplication::processEvents();
        ASSERT_NE(panels.window(), nullptr);
        const SharedSeries series = dashboard.sensors.series(c.row, c.range);
        ASSERT_NE(series, nullptr);
        // More than five points, so the picture shows a line rather than a few dots.
        EXPECT_GT(series->count(), 5U);
        // The hour series comes back as a SavedJoin of saved and in-memory history; the live
        // series does not.
        EXPECT_EQ(dynamic_cast<const SavedJoin*>(series.get()) != nullptr, c.range == HistoryRange::hour);
        const auto anchor = anchors->frame("sensors." + std::string(c.row));
        ASSERT_TRUE(anchor.has_value());
        const Rect frame = panels.window()->frameRect();
        const QRect panelFrame(static_cast<int>(frame.x), static_cast<int>(frame.y),
                               static_cast<int>(frame.width), static_cast<int>(frame.height));
        // Level with the row, unless that would reach below the screen; right of the dropdown.
        EXPECT_EQ(panelFrame.y(), std::min(40 + static_cast<int>(anchor->y),
                                           static_cast<int>(screenHeight) - panelFrame.height()));
        // The panel starts at or beyond the dropdown's right edge, 300 plus its width.
        EXPECT_GE(panelFrame.x(), 300 + size.width());

        // The picture is only drawn and saved when the variable is set; the placement checks above
        // run either way.
        if (const char* dir = std::getenv("VARNEL_SCREENSHOT_DIR")) {
            const QImage left = window.grab().toImage();
            const QImage right = panels.window()->grab().toImage();
            // The canvas spans from the dropdown's left edge at 300 to the panel's right edge and
            // is tall enough for both, counting down from y 40.
            QImage both(panelFrame.right() - 300 + 1, std::max(left.height(), panelFrame.bottom() - 40 + 1),
                        QImage::Format_ARGB32_Premultiplied);
            both.fill(QColor(0x20, 0x20, 0x24));
            QPainter painter(&both);
            painter.drawImage(0, 0, left);
            // Draws the panel at its offset from the dropdown's top-left corner, as it stands on
            // screen.
            painter.drawImage(panelFrame.x() - 300, panelFrame.y() - 40, right);
            painter.end();
            const auto path = std::filesystem::path(dir) / (std::string(c.name) + ".png");
            EXPECT_TRUE(both.save(QString::fromStdString(path.string())));
        }
        // Detaches the side panel before it goes out of scope at the end of this pass, closes its
        // window and stops the engine before the machine it samples is destroyed.
        controller.setSidePanel(nullptr);
        panels.close();
        engine.stop();
    }
}

}  // namespace sensors_history_side_panel_tests
}  // namespace varnel
