// The weather dropdown of the whole application, in process: the real weather controller, store and
// HTTPS transport reach MET Norway's forecast host on loopback (App/TestSupport/LoopbackForecastHost.h).
// Opening the weather item shows the host's forecast; Refresh while that forecast is still valid
// says so without asking the host again; choosing the second place asks the host for it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <algorithm>
#include <memory>
#include "App/AppController.h"
#include "App/StatusItems/MenuBarController.h"
#include "App/TestSupport/LoopbackForecastHost.h"
#include "App/TestSupport/QtTestApplication.h"
#include "App/Windows/PopoverController.h"
#include "Foundation/MemoryDefaults.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"
#include "UI/Qt/PopoverWindow.h"
#include "UI/Qt/Weather/LocationPicker.h"
#include "UI/Qt/Weather/WeatherFooter.h"
#include "UI/Qt/Weather/WeatherHeader.h"
#include "UI/Qt/Weather/WeatherPopover.h"

namespace varnel {
namespace weather_dropdown_real_time_tests {

using namespace std::chrono_literals;
using testing::LoopbackForecastHost;

// A second place the host serves: Oslo typed as coordinates, which keep one decimal.
const WeatherLocation& cabin() {
    static const WeatherLocation place(*UUID::fromString("6E1C5B2A-0000-4000-8000-0000000000C2"), "Cabin", "",
                                       std::string("CAB"), 59.9, 10.75, std::nullopt, "Europe/Oslo",
                                       WeatherLocation::Origin::coordinates);
    return place;
}

// Weather on with Oslo (the primary place) and the cabin, as the host's preferences store it.
WeatherSettings twoPlaces() {
    WeatherSettings settings = LoopbackForecastHost::settings();
    settings.locations.push_back(cabin());
    return settings;
}

// The host's requests for the latitude `latitude` ("lat=59.9&" for the cabin).
long requestsFor(const LoopbackForecastHost& host, const std::string& query) {
    const std::vector<std::string> log = host.log();
    return std::ranges::count_if(log, [&](const std::string& line) {
        return line.starts_with("hit GET ") && line.find(query) != std::string::npos;
    });
}

struct WeatherApp {
    RunLoop main;
    NotificationCenter workspace, distributed, process;
    MemoryDefaults defaults;
    std::unique_ptr<AppController> app;

    explicit WeatherApp(const WeatherSettings& settings) {
        LoopbackForecastHost::storePreferences(defaults, settings);
        app = std::make_unique<AppController>(LaunchOptions{}, main,
                                              makeLinuxDesktop({workspace, distributed, process}), &defaults,
                                              LoopbackForecastHost::bundle());
        app->start();
        // Offscreen the application turns inactive once its windows have shown: the dropdown stays
        // until closed in code.
        app->popovers().keepsOpen = true;
    }
    ~WeatherApp() { app->shutdown(); }

    bool open() {
        for (const MenuBarController::Entry& entry : app->menuBar().entries())
            if (entry.modules == std::vector<ModuleKind>{ModuleKind::weather})
                app->togglePopover(ModuleKind::weather, entry.item, std::nullopt);
        return app->popovers().openKind() == ModuleKind::weather;
    }

    // The open dropdown's weather content (it is built again as the forecast changes).
    WeatherPopover* popover() const {
        PopoverWindow* window = app->popovers().popover();
        if (window == nullptr) return nullptr;
        for (QWidget* widget : window->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<WeatherPopover*>(widget); found != nullptr && found->isVisible())
                return found;
        return nullptr;
    }

    // What the dropdown shows, for failure messages.
    std::string describe() const {
        if (!app->popovers().openKind()) return "no dropdown is open";
        WeatherPopover* shown = popover();
        if (shown == nullptr) return "the open dropdown has no weather content";
        if (shown->placeholder() != nullptr) return "the placeholder";
        std::string text = "a forecast";
        if (shown->header() != nullptr && shown->header()->picker() != nullptr)
            text += " of \"" + shown->header()->picker()->accessibleName().toStdString() + "\"";
        if (shown->footer() != nullptr)
            text += ", updated " + shown->footer()->updateText().value_or("never");
        return text;
    }

    // Whether the dropdown shows a forecast of `place` with its update time. The dropdown follows
    // the store in Qt's next turn: its events are handled first.
    bool showsForecast(const WeatherLocation& place) const {
        QCoreApplication::processEvents();
        const std::shared_ptr<WeatherStateSource>& store = app->model().weather.source();
        if (!store) return false;
        const auto state = store->states().find(place.id);
        if (state == store->states().end() || !state->second.report) return false;
        WeatherPopover* shown = popover();
        return shown != nullptr && shown->placeholder() == nullptr && shown->header() != nullptr &&
               shown->footer() != nullptr && shown->footer()->updateText().has_value() &&
               shown->header()->picker() != nullptr &&
               shown->header()->picker()->accessibleName().contains(QString::fromStdString(place.name));
    }
};

TEST(WeatherDropdownRealTime, OpeningTheItemShowsTheHostsForecastAndRefreshSaysItIsUpToDate) {
    testing::ensureApplication();
    LoopbackForecastHost host;
    if (!host.isRunning())
        GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback forecast host";
    WeatherApp w(LoopbackForecastHost::settings());
    ASSERT_TRUE(w.open());
    const bool shown = LoopbackForecastHost::runUntil(
        w.main, [&] { return w.showsForecast(LoopbackForecastHost::oslo()); }, 60s);
    ASSERT_TRUE(shown) << "the dropdown shows " << w.describe() << "; the host saw " << host.requests()
                       << " requests";
    EXPECT_EQ(host.requests(), 1);
    WeatherHeader* header = w.popover()->header();
    EXPECT_FALSE(header->conditionTitle().empty());
    EXPECT_FALSE(header->firstColumnLines().empty());

    // The host's answer is valid for another 30 minutes: Refresh asks nothing and says until when.
    w.popover()->footer()->pressRefresh();
    const auto note = [&]() -> std::string {
        QCoreApplication::processEvents();
        WeatherPopover* shownPopover = w.popover();
        if (shownPopover == nullptr || shownPopover->footer() == nullptr) return {};
        return shownPopover->footer()->notesText().value_or("");
    };
    const bool noted = LoopbackForecastHost::runUntil(
        w.main, [&] { return note().find("Already up to date: no new data until ") != std::string::npos; },
        60s);
    EXPECT_TRUE(noted) << "the footer says \"" << note() << "\"";
    EXPECT_EQ(host.requests(), 1);
}

TEST(WeatherDropdownRealTime, ChoosingTheSecondPlaceAsksTheHostForItAndShowsIt) {
    testing::ensureApplication();
    LoopbackForecastHost host;
    if (!host.isRunning())
        GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback forecast host";
    WeatherApp w(twoPlaces());
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(LoopbackForecastHost::runUntil(
        w.main, [&] { return w.showsForecast(LoopbackForecastHost::oslo()); }, 60s))
        << "the dropdown shows " << w.describe() << "; the host saw " << host.requests() << " requests";
    const long before = requestsFor(host, "lat=59.9&");

    LocationPicker* picker = w.popover()->header()->picker();
    ASSERT_TRUE(picker->isMenu());
    // The menu belongs to the picker, which the choice may replace.
    const QPointer<QMenu> menu(picker->makeMenu());
    ASSERT_FALSE(menu.isNull());
    const QList<QAction*> actions = menu->actions();
    const auto second =
        std::ranges::find_if(actions, [](QAction* action) { return action->text() == "Cabin"; });
    ASSERT_NE(second, actions.end());
    (*second)->trigger();
    delete menu.data();

    const bool shown = LoopbackForecastHost::runUntil(
        w.main, [&] { return w.showsForecast(cabin()); }, 60s);
    EXPECT_TRUE(shown) << "the dropdown shows " << w.describe();
    EXPECT_EQ(requestsFor(host, "lat=59.9&"), before + 1) << "the host did not see the cabin's request";
    EXPECT_EQ(w.app->model().weather.selectedLocationID(), cabin().id.text());
}

}  // namespace weather_dropdown_real_time_tests
}  // namespace varnel
