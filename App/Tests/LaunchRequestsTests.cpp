// The launch requests of measurement runs (-openPopover, -openSidePanel, -openCurveEditor) followed
// after each batch, on virtual time: the batches are handed in by the test, the window manager's
// close is a close of the dropdown window, and the lines are compared with texts typed here.
#include <gtest/gtest.h>
#include "App/AppController.h"
#include "App/Launch/LaunchRequests.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Sampling/MachineSampling.h"
#include "App/StatusItems/MenuBarController.h"
#include "App/TestSupport/QtTestApplication.h"
#include "App/Windows/PopoverController.h"
#include "App/Windows/SidePanelController.h"
#include "Foundation/ManualExecutor.h"
#include "Foundation/MemoryDefaults.h"
#include "UI/Qt/QtStripHost.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {
namespace launch_requests_tests {

using namespace std::chrono_literals;

// Suffix the program appends to each line that gives up on a request; the expected lines below are
// built by concatenating it.
constexpr std::string_view notMeasured = ". THIS RUN DID NOT MEASURE THE POPOVER";

// As a base, ApplicationFirst is constructed before every member and destroyed after all of them.
// `main` supplies the virtual clock that batch() advances, and `lines` collects every diagnostic
// line until take() empties it.
struct RequestFixture : testing::ApplicationFirst {
    ManualExecutor main;
    NotificationCenter workspace, distributed, process;
    MemoryDefaults defaults;
    std::vector<std::string> lines;
    std::unique_ptr<AppController> app;

    // Must run before start(). It builds the controller on the fixture's executor, notification
    // centers and in-memory defaults, then points its launch-request diagnostics at `lines`.
    void launch(LaunchOptions options) {
        app = std::make_unique<AppController>(std::move(options), main,
                                              makeLinuxDesktop({workspace, distributed, process}), &defaults);
        app->launchRequests().diagnostic =
            Diagnostics([this](DiagnosticLevel, std::string_view line) { lines.emplace_back(line); });
        // With sampling off, no real pass produces batches, so the only batches are the ones
        // batch() hands in.
        app->startsSampling = false;
    }

    void start() {
        // Draining the executor and then the Qt events leaves any line written during startup in
        // `lines`.
        app->start();
        main.runUntilIdle();
        testing::processEvents();
    }

    // One batch through the installed per-batch callback, `after` the previous one.
    void batch(Duration after = 1s) {
        // The clock moves first, so timers due within `after` fire before the batch is delivered.
        main.advance(after);
        sampling::SampleBatch b;
        // The timestamp is a fixed base plus the executor's time since its epoch, so two
        // consecutive batches differ by exactly `after`.
        b.timestamp = Date(std::chrono::seconds(1'800'000'000)) +
                      std::chrono::duration_cast<Date::duration>(main.now().time_since_epoch());
        b.expectedInterval = 1;
        // The batch goes straight to the callback the controller installed, as a sampling pass
        // would deliver it.
        app->sampling().onSample(b);
        // Work queued by the batch and the Qt events it caused run before returning, so take()
        // sees the lines written in response.
        main.runUntilIdle();
        testing::processEvents();
    }

    // The lines written since the last call.
    std::vector<std::string> take() { return std::exchange(lines, {}); }

    ~RequestFixture() {
        // Shutdown runs while the controller still exists; the final event pass handles what
        // shutdown left behind while the application base is still alive.
        if (app) app->shutdown();
        app.reset();
        testing::processEvents();
    }
};

LaunchOptions popoverOf(ModuleKind kind, std::vector<ModuleKind> modules) {
    LaunchOptions options;
    options.modules = std::move(modules);
    options.openPopover = kind;
    return options;
}

// The line without its description: what precedes "; " + the description's start.
std::string head(const std::string& line, std::string_view description = "; item: ") {
    // For example, "-openPopover cpu: opened; item: x" becomes "-openPopover cpu: opened". A line
    // without the description is returned whole.
    const std::size_t at = line.find(description);
    return at == std::string::npos ? line : line.substr(0, at);
}

// Both cases must write the same give-up line for their own module at the first batch, then stay
// silent.
TEST(LaunchRequests, AModuleWithoutAnItemGivesUpAtTheFirstBatchAndNeverRetries) {
    struct Case {
        std::string name;
        LaunchOptions options;
        std::string line;
    };
    LaunchOptions headless = popoverOf(ModuleKind::cpu, {ModuleKind::cpu});
    headless.headless = true;
    const std::vector<Case> cases{
        {"headless", headless,
         "-openPopover cpu: the module has no item in the menu bar; nothing opened" +
             std::string(notMeasured)},
        {"not among the modules", popoverOf(ModuleKind::memory, {ModuleKind::cpu}),
         "-openPopover memory: the module has no item in the menu bar; nothing opened" +
             std::string(notMeasured)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestFixture f;
        f.launch(c.options);
        f.start();
        // Nothing is written at start; the request is only followed once a batch arrives.
        EXPECT_TRUE(f.take().empty());
        f.batch();
        EXPECT_EQ(f.take(), std::vector<std::string>{c.line});
        // These batches are 40 s apart, 120 s in all, which is well past the 30 s wait used for a
        // zero-size item, so a late retry would show up here.
        for (int i = 0; i < 3; ++i)
            f.batch(40s);
        EXPECT_TRUE(f.take().empty());
        EXPECT_EQ(f.app->popovers().openKind(), std::nullopt);
    }
}

TEST(LaunchRequests, AWindowManagerCloseIsReportedAndTheNextBatchOpensAgain) {
    RequestFixture f;
    f.launch(popoverOf(ModuleKind::cpu, {ModuleKind::cpu, ModuleKind::memory}));
    f.start();
    f.batch();
    std::vector<std::string> lines = f.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(head(lines[0]), "-openPopover cpu: opened");
    EXPECT_NE(lines[0].find("; item: "), std::string::npos) << lines[0];
    // The "opened" line must carry both an item description and the popover's visibility.
    EXPECT_NE(lines[0].find("; popover shown true: "), std::string::npos) << lines[0];
    ASSERT_TRUE(f.app->popovers().isVisible());
    // The request keeps the dropdown: no dismissal watcher runs.
    EXPECT_TRUE(f.app->popovers().keepsOpen);

    // While it stays open, batches write nothing.
    f.batch();
    // A second batch while the dropdown is still visible writes nothing.
    EXPECT_TRUE(f.take().empty());

    // A window-manager close is simulated by closing the popover window itself. Processing events
    // delivers it, so the "closed" line is written at once rather than at the next batch.
    f.app->popovers().popover()->close();
    testing::processEvents();
    EXPECT_EQ(f.take(), std::vector<std::string>{"-openPopover cpu: the window system closed the popover"});
    f.batch();
    lines = f.take();
    ASSERT_EQ(lines.size(), 1u);
    // The number in parentheses counts every open, including the first one.
    EXPECT_EQ(head(lines[0]), "-openPopover cpu: opened again (2)");
    EXPECT_EQ(f.app->launchRequests().requestedPopoverOpens(), 2);
}

// Ten opens are each followed by a close. The batch after the tenth close gives up instead of
// making an eleventh open, so the counter stays at 10.
TEST(LaunchRequests, TheTenthCloseGivesUpAndLeavesTheDropdownClosed) {
    RequestFixture f;
    f.launch(popoverOf(ModuleKind::cpu, {ModuleKind::cpu}));
    f.start();
    for (int open = 1; open <= 10; ++open) {
        f.batch();
        const std::vector<std::string> lines = f.take();
        ASSERT_EQ(lines.size(), 1u) << open;
        EXPECT_EQ(head(lines[0]), open == 1
                                      ? "-openPopover cpu: opened"
                                      : "-openPopover cpu: opened again (" + std::to_string(open) + ")");
        ASSERT_TRUE(f.app->popovers().isVisible()) << open;
        f.app->popovers().popover()->close();
        testing::processEvents();
        EXPECT_EQ(f.take(),
                  std::vector<std::string>{"-openPopover cpu: the window system closed the popover"});
    }
    f.batch();
    EXPECT_EQ(f.take(),
              std::vector<std::string>{"-openPopover cpu: closed again after 10 opens; left closed" +
                                       std::string(notMeasured)});
    // After giving up, later batches write nothing and reopen nothing.
    for (int i = 0; i < 3; ++i)
        f.batch();
    EXPECT_TRUE(f.take().empty());
    EXPECT_FALSE(f.app->popovers().isVisible());
    EXPECT_EQ(f.app->launchRequests().requestedPopoverOpens(), 10);
}

TEST(LaunchRequests, AnItemThatStaysAtZeroSizeIsWaitedForSilentlyForThirtySeconds) {
    RequestFixture f;
    LaunchOptions options = popoverOf(ModuleKind::cpu, {ModuleKind::cpu});
    // The user is away: nothing is drawn, so the item keeps the zero width it is given.
    options.forcedConditions = SamplingConditions{.isSessionActive = false};
    f.launch(options);
    f.start();
    ASSERT_EQ(f.app->menuBar().entries().size(), 1u);
    // The test sets the only item, checked above, to zero length, so it never counts as on screen.
    f.app->host().setLength(f.app->menuBar().entries().front().item, 0);
    // Batches arrive at 1, 21, 30 and 30.999 s, which is at most 29.999 s after the first batch,
    // and nothing is written.
    f.batch();
    f.batch(20s);
    f.batch(9s);
    f.batch(999ms);
    EXPECT_TRUE(f.take().empty());
    EXPECT_EQ(f.app->popovers().openKind(), std::nullopt);
    // At 31 s, exactly 30 s after the first batch, the request gives up. The limit therefore
    // counts from the first batch and is reached at 30 s, not only past it.
    f.batch(1ms);
    EXPECT_EQ(f.take(),
              std::vector<std::string>{"-openPopover cpu: not on screen after 30 s; no popover open" +
                                       std::string(notMeasured)});
    // Once it has given up, further batches are silent.
    f.batch(5s);
    EXPECT_TRUE(f.take().empty());
}

TEST(LaunchRequests, TheCurveEditorOpensWithTheSensorsDropdownAndClosesOnceItsTimeIsUp) {
    RequestFixture f;
    LaunchOptions options = popoverOf(ModuleKind::sensors, {ModuleKind::sensors});
    options.openCurveEditor = LaunchOptions::CurveEditorRequest::closeAfter(5000);
    f.launch(options);
    f.start();
    f.batch();
    std::vector<std::string> lines = f.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(head(lines[0]), "-openPopover sensors: opened");
    // The editor is not opened in the same batch as the dropdown; it follows at the next one.
    EXPECT_FALSE(f.app->launchRequests().curveEditorOpen());

    f.batch();
    EXPECT_EQ(f.take(), std::vector<std::string>{"-openCurveEditor: opened"});
    EXPECT_TRUE(f.app->launchRequests().curveEditorOpen());
    // Beside the fans card's "Edit Curve…" button, which carries the editor's anchor.
    ASSERT_NE(f.app->popovers().sidePanelAnchors(), nullptr);
    EXPECT_EQ(f.app->popovers().sidePanelAnchors()->followed, std::optional<std::string>("fans.curve"));
    EXPECT_EQ(f.app->sidePanel().shownID, std::optional<std::string>("fans.curveEditor"));
    // The editor stays open 4999 ms after the batch that opened it and closes at exactly 5000 ms.
    f.batch(4999ms);
    EXPECT_TRUE(f.take().empty());
    EXPECT_TRUE(f.app->launchRequests().curveEditorOpen());
    f.batch(1ms);
    EXPECT_EQ(f.take(), std::vector<std::string>{"-openCurveEditor: closed"});
    EXPECT_FALSE(f.app->launchRequests().curveEditorOpen());
    // Closing the editor releases the side panel window.
    EXPECT_EQ(f.app->sidePanel().window(), nullptr);
    for (int i = 0; i < 3; ++i)
        f.batch(10s);
    EXPECT_TRUE(f.take().empty());
    EXPECT_FALSE(f.app->launchRequests().curveEditorOpen());
    // The dropdown outlives the editor and stays visible.
    EXPECT_TRUE(f.app->popovers().isVisible());
}

TEST(LaunchRequests, AStayOpenCurveEditorClosedByOtherMeansOpensAgain) {
    RequestFixture f;
    LaunchOptions options = popoverOf(ModuleKind::sensors, {ModuleKind::sensors});
    options.openCurveEditor = LaunchOptions::CurveEditorRequest::stayOpen();
    f.launch(options);
    f.start();
    f.batch();
    f.batch();
    (void)f.take();
    ASSERT_TRUE(f.app->launchRequests().curveEditorOpen());
    // This closes the editor by other means, not by the request's timer. With stayOpen, the next
    // batch reopens it and writes the same line again.
    f.app->sidePanel().close();
    f.batch(60s);
    EXPECT_EQ(f.take(), std::vector<std::string>{"-openCurveEditor: opened"});
    EXPECT_TRUE(f.app->launchRequests().curveEditorOpen());
}

TEST(LaunchRequests, TheSensorsSidePanelOpensTheFirstTemperatureRow) {
    RequestFixture f;
    LaunchOptions options = popoverOf(ModuleKind::sensors, {ModuleKind::sensors});
    options.openSidePanel = true;
    f.launch(options);
    f.start();
    f.batch();
    (void)f.take();
    // No temperature row yet: nothing.
    f.batch();
    EXPECT_TRUE(f.take().empty());
    // The gpu row comes first in the list, so "first" here means list order, not the cpu kind.
    f.app->model().sensors.setTemperatures({SensorTemperatureRow{.kind = SensorTemperatureKind::gpu},
                                            SensorTemperatureRow{.kind = SensorTemperatureKind::cpu}});
    f.batch();
    EXPECT_EQ(f.take(), std::vector<std::string>{"-openSidePanel: temperature.gpu"});
    // The panel shows the row's history, and later batches do not reopen it.
    EXPECT_EQ(f.app->model().sensors.historyPanelRowID(), "temperature.gpu");
    f.batch();
    EXPECT_TRUE(f.take().empty());
}

TEST(LaunchRequests, WeatherAloneIsSampledByNoPassSoATimerOpensItsDropdown) {
    RequestFixture f;
    f.launch(popoverOf(ModuleKind::weather, {ModuleKind::weather}));
    f.start();
    // No batch ever comes: after two seconds the request is followed all the same.
    f.main.advance(1s);
    // After one virtual second with no batch, nothing has happened yet; the fallback timer fires
    // at the second.
    f.main.runUntilIdle();
    testing::processEvents();
    EXPECT_TRUE(f.take().empty());
    f.main.advance(1s);
    f.main.runUntilIdle();
    testing::processEvents();
    std::vector<std::string> lines = f.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(head(lines[0]), "-openPopover weather: opened");
    EXPECT_EQ(f.app->popovers().openKind(), ModuleKind::weather);
}

TEST(LaunchRequests, AWeatherDayPanelThatTheUserClosesIsOpenedAgainWithItsLine) {
    RequestFixture f;
    LaunchOptions options = popoverOf(ModuleKind::weather, {ModuleKind::weather});
    options.openSidePanel = true;
    f.launch(options);
    WeatherSettings weather = f.app->model().preferences.weather();
    // A place 14 hours east of UTC: its day starts on the previous day in UTC.
    const auto place = [](const char* name) {
        // In the Etc zone names the sign is inverted, so "Etc/GMT-14" is UTC+14.
        return WeatherLocation(UUID::random(), name, "", std::nullopt, 0, 0, std::nullopt, "Etc/GMT-14",
                               WeatherLocation::Origin::coordinates);
    };
    weather.locations = {place("A"), place("B")};
    // The second place is primary, so the panel must be shown for B's id and not for the first
    // location.
    weather.primaryLocationID = weather.locations[1].id;
    f.app->model().preferences.setWeather(weather);
    // The store's forecast of B starts with the place's today (the days before it are not listed).
    const Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto localToday = std::chrono::floor<std::chrono::days>(now + 14h);
    const Date day = Date(localToday - 14h);
    WeatherReport report;
    report.locationID = weather.locations[1].id;
    report.fetchedAt = now;
    report.validUntil = now + 1h;
    report.current.time = now;
    report.current.temperature = 10;
    // The forecast starts one day before the place's today, so picking the first entry would give
    // the wrong day.
    for (const Date date : {day - 24h, day, day + 24h}) {
        DailyForecast forecast;
        forecast.date = date;
        report.daily.push_back(forecast);
    }
    // The line reports the UTC date of `day`, while the anchor below uses the local calendar date.
    const std::string dayText = LaunchRequests::utcDateText(day);
    const std::chrono::year_month_day local(localToday);
    char anchor[40];
    std::snprintf(anchor, sizeof anchor, "weather.day.%d-%02u-%02u", static_cast<int>(local.year()),
                  static_cast<unsigned>(local.month()), static_cast<unsigned>(local.day()));
    struct Shown {
        std::string location;
        Date date;
        std::string anchor;
    };
    std::vector<Shown> shown;
    // The recorder also highlights the day it is given. The request reads that highlight as the
    // panel being open, so a cleared highlight makes it open the panel again.
    f.app->model().weather.setShowDay(
        [&](const std::string& location, Date date, const std::string& dayAnchor) {
            shown.push_back({location, date, dayAnchor});
            f.app->model().weather.setHighlightedDay(date);
        });
    f.start();
    // What the dropdown shows comes from the model's source; the controller's own store (the
    // sample's) stays behind it.
    f.app->model().weather.setSource(WeatherStore::fixed(report, weather));
    f.batch();
    std::vector<std::string> lines = f.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(head(lines[0]), "-openPopover weather: opened");

    f.batch();
    EXPECT_EQ(f.take(), std::vector<std::string>{"-openSidePanel: weather, " + dayText});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].location, weather.locations[1].id.text());
    EXPECT_EQ(shown[0].date, day);
    EXPECT_EQ(shown[0].anchor, anchor);
    f.batch();
    // While the day stays highlighted, batches write nothing.
    EXPECT_TRUE(f.take().empty());

    // Clearing the highlight stands for the user closing the day panel; the next batch shows it
    // again and writes the same line.
    f.app->model().weather.setHighlightedDay(std::nullopt);
    f.batch();
    EXPECT_EQ(f.take(), std::vector<std::string>{"-openSidePanel: weather, " + dayText});
    EXPECT_EQ(shown.size(), 2u);
}

}  // namespace launch_requests_tests
}  // namespace varnel
