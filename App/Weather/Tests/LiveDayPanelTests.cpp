// The day panel as the application hosts it, offscreen: the weather controller asks for a day as a
// day row does, the panel opens beside its owner, another day of the place moves and refills the same
// panel, and a new forecast rebuilds it with the graph chosen.
#include "App/Weather/LiveDayPanel.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include "App/TestSupport/QtTestApplication.h"
#include "App/TestSupport/WindowTestSupport.h"
#include "App/Weather/WeatherController.h"
#include "App/Windows/SidePanelController.h"
#include "Foundation/ManualExecutor.h"
#include "UI/Dropdown/SidePanelAnchors.h"
#include "UI/Qt/Weather/DayChartCardView.h"
#include "Weather/Store/WeatherStore.h"
#include "Weather/WeatherMeasurementSample.h"

namespace varnel {
namespace live_day_panel_tests {

using namespace std::chrono;
using std::chrono::year;
namespace Sample = WeatherMeasurementSample;

// Tall enough for a whole day's panel beside the dropdown.
constexpr double screenHeight = 2400;

Date utc(int y, unsigned m, unsigned d, int h = 0, int min = 0) {
    return Date(sys_days(year(y) / month(m) / day(d))) + hours(h) + minutes(min);
}

struct HostedPanel {
    testing::ApplicationFirst application;
    testing::FixedScreens screens;
    ManualExecutor main;
    SidePanelController panels{screens, main};
    QWidget owner{nullptr, Qt::FramelessWindowHint};
    std::shared_ptr<SidePanelAnchors> anchors = std::make_shared<SidePanelAnchors>();
    Date now = utc(2024, 6, 10, 8, 30);
    WeatherModuleModel model;
    WeatherController controller{model, Sample::settings(),
                                 main,  [this](const WeatherSettings&) { return Sample::store(now); },
                                 {},    Diagnostics::discarding()};
    LiveDayPanel live{panels,
                      {.owner = [this] { return dropdownOpen ? &owner : nullptr; },
                       .anchors = [this] { return anchors; },
                       .appearance = {},
                       .units = [] { return WeatherUnits::metric(); },
                       .now = [this] { return now; }}};
    int closed = 0;
    bool dropdownOpen = true;

    HostedPanel() {
        screens.all = {{"Fixed-1", {0, 0, 1512, screenHeight}, {0, 0, 1512, screenHeight}}};
        owner.setGeometry(1100, static_cast<int>(screenHeight - 2350), 340, 450);
        owner.show();
        anchors->report("weather.day.2024-06-10", {0, 120, 340, 20});
        anchors->report("weather.day.2024-06-11", {0, 160, 340, 20});
        controller.presentDay = [this](const WeatherLocation& location, const WeatherReport& report, Date day,
                                       const std::string& anchor, std::function<void()> onClose) {
            return live.show(location, report, day, anchor, [this, onClose = std::move(onClose)] {
                ++closed;
                if (onClose) onClose();
            });
        };
        controller.closePanel = [this] { live.close(); };
        controller.apply(Sample::settings());
    }
    ~HostedPanel() {
        panels.close();
        testing::processEvents();
    }
    /// What a click on a day row asks for.
    void clickDay(Date day, const std::string& anchor) {
        controller.showDay(Sample::location().id.text(), day, anchor);
        main.runUntilIdle();
        testing::processEvents();
        main.runUntilIdle();
    }
    /// The panel's y-up top edge.
    double panelTop() const {
        const Rect down = panels.window()->frameRect();
        return screenHeight - down.y;
    }
};

TEST(LiveDayPanel, ADayRowOpensThePanelAndAnotherRowMovesAndRefillsIt) {
    HostedPanel h;
    h.clickDay(h.now, "weather.day.2024-06-10");
    WeatherDayPanel* panel = h.live.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(h.panels.shownID, "weather.day");
    EXPECT_EQ(panel->model().title, "Today");
    EXPECT_TRUE(panel->model().subtitle.starts_with("Madrid · "));
    EXPECT_DOUBLE_EQ(h.panelTop(), 2350 - 120);
    EXPECT_EQ(h.model.highlightedDay(), h.now);
    EXPECT_EQ(h.panels.window()->frameRect().width, 340);
    const SidePanelWindow* window = h.panels.window();
    const std::int64_t shows = h.panels.showCount();

    h.clickDay(h.now + hours(24), "weather.day.2024-06-11");
    EXPECT_EQ(h.live.panel(), panel);
    EXPECT_EQ(h.panels.window(), window);
    EXPECT_EQ(h.panels.showCount(), shows);
    EXPECT_EQ(panel->model().title, "Tomorrow");
    EXPECT_DOUBLE_EQ(h.panelTop(), 2350 - 160);
    EXPECT_EQ(h.closed, 0);
    // The window takes the new content's height (a full day of hours against the rest of today).
    EXPECT_DOUBLE_EQ(h.panels.window()->frameRect().height,
                     std::min(std::ceil(panel->fittingHeight(340)), h.panels.placement()->maxHeight));

    // Its close button closes it once, through the controller.
    h.panels.close();
    EXPECT_EQ(h.closed, 1);
    EXPECT_EQ(h.live.panel(), nullptr);
    EXPECT_EQ(h.model.highlightedDay(), std::nullopt);
}

TEST(LiveDayPanel, TheGraphChosenSurvivesANewForecast) {
    HostedPanel h;
    h.clickDay(h.now, "weather.day.2024-06-10");
    WeatherDayPanel* panel = h.live.panel();
    ASSERT_NE(panel, nullptr);
    panel->choose(1, DayMetric::temperature);
    testing::processEvents();
    ASSERT_EQ(panel->graphs().size(), 2u);
    EXPECT_EQ(panel->graphs()[1]->card().metric, DayMetric::temperature);

    // The same data: nothing is built again; a newer forecast: built again, the choice kept.
    const int builds = panel->builds();
    h.live.update(*h.controller.store());
    EXPECT_EQ(panel->builds(), builds);
    h.now += hours(1);
    const std::shared_ptr<WeatherStore> newer = Sample::store(h.now);
    h.live.update(*newer);
    EXPECT_EQ(panel->builds(), builds + 1);
    EXPECT_EQ(panel->inputs().report, *newer->states().at(Sample::location().id).report);
    EXPECT_EQ(panel->graphs()[0]->card().metric, DayMetric::windSpeed);
    EXPECT_EQ(panel->graphs()[1]->card().metric, DayMetric::temperature);
    // Another place's panel shown since: this one no longer updates it.
    h.panels.show(h.owner, std::nullopt, std::nullopt, std::string("sensors.history"), {},
                  [](double) { return std::make_unique<testing::FixedContent>(200); });
    EXPECT_EQ(h.live.panel(), nullptr);
    h.live.close();
    EXPECT_EQ(h.panels.shownID, "sensors.history");
}

TEST(LiveDayPanel, NothingShowsWithoutAnOpenDropdown) {
    HostedPanel h;
    h.dropdownOpen = false;
    h.clickDay(h.now, "weather.day.2024-06-10");
    EXPECT_EQ(h.panels.window(), nullptr);
    EXPECT_EQ(h.model.highlightedDay(), std::nullopt);
}

}  // namespace live_day_panel_tests
}  // namespace varnel
