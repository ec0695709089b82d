// The weather settings form of the whole application, in process: switched on, with a place added
// from coordinates, the strip shows that place's forecast from MET Norway's loopback host
// (App/TestSupport/LoopbackForecastHost.h) and the stored preferences hold the place; switched off,
// the forecasts' cache file is gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include "App/AppController.h"
#include "App/Settings/StoredPreferences.h"
#include "App/StatusItems/MenuBarController.h"
#include "App/TestSupport/LoopbackForecastHost.h"
#include "App/TestSupport/QtTestApplication.h"
#include "App/Windows/SettingsWindowController.h"
#include "Foundation/MemoryDefaults.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"
#include "UI/Qt/QtStripHost.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/LocationsSection.h"
#include "UI/Qt/SettingsWindow.h"
#include "UI/Qt/Weather/WeatherSettingsView.h"

namespace varnel {
namespace weather_settings_real_time_tests {

using namespace std::chrono_literals;
using testing::LoopbackForecastHost;

// The first widget of type `W` inside `root` (the widgets have no meta-object of their own).
template <class W>
W* findWidget(QWidget& root) {
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<W*>(widget)) return found;
    return nullptr;
}

TEST(WeatherSettingsRealTime, SwitchedOnWithAPlaceFromCoordinatesTheStripShowsItsForecast) {
    testing::ensureApplication();
    LoopbackForecastHost host;
    if (!host.isRunning())
        GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback forecast host";
    RunLoop main;
    NotificationCenter workspace, distributed, process;
    MemoryDefaults defaults;
    LoopbackForecastHost::storePreferences(defaults, WeatherSettings{});
    auto app = std::make_unique<AppController>(LaunchOptions{}, main,
                                               makeLinuxDesktop({workspace, distributed, process}), &defaults,
                                               LoopbackForecastHost::bundle());
    app->start();
    app->actions().openPreferences(ModuleKind::weather);
    SettingsWindow* window = app->settingsWindow().window();
    ASSERT_NE(window, nullptr);
    WeatherSettingsView* form = findWidget<WeatherSettingsView>(*window);
    LocationsSection* locations = findWidget<LocationsSection>(*window);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(locations, nullptr);

    form->showSwitch()->click();
    EXPECT_TRUE(app->model().preferences.weather().isEnabled);
    LocationsSectionModel& adding = locations->model();
    adding.setShowsCoordinates(true);
    adding.setCoordinateName("Cabin");
    adding.setLatitude("59.91");
    adding.setLongitude("10.75");
    ASSERT_TRUE(adding.canAddCoordinates());
    adding.addCoordinates();

    // The item's spoken label names the place and the host's 14.6 °C once its forecast is drawn.
    const auto itemLabel = [&]() -> std::string {
        for (const MenuBarController::Entry& entry : app->menuBar().entries()) {
            if (entry.modules != std::vector<ModuleKind>{ModuleKind::weather}) continue;
            const StatusBarModel::Item* item = app->host().bar().item(entry.item);
            if (item != nullptr && item->accessibilityLabel && !item->layers.empty() &&
                item->layers[0].contents)
                return *item->accessibilityLabel;
        }
        return {};
    };
    const bool shown = LoopbackForecastHost::runUntil(
        main, [&] { return itemLabel().starts_with("Weather in Cabin, 15°"); }, 60s);
    EXPECT_TRUE(shown) << "the item says \"" << itemLabel() << "\"; the host saw " << host.requests()
                       << " requests";
    EXPECT_GE(host.requests(), 1);

    // The stored preferences hold the place.
    PreferencesViewModel stored;
    ASSERT_TRUE(StoredPreferences::load(defaults, stored));
    ASSERT_EQ(stored.weather().locations.size(), 1u);
    EXPECT_EQ(stored.weather().locations[0].name, "Cabin");
    EXPECT_TRUE(stored.weather().isEnabled);

    // Going to sleep keeps the forecast in the cache file; switching weather off deletes it.
    app->systemWillSleep();
    ASSERT_TRUE(std::filesystem::exists(host.cacheFile()));
    app->systemDidWake();
    form->showSwitch()->click();
    EXPECT_FALSE(app->model().preferences.weather().isEnabled);
    const bool deleted = LoopbackForecastHost::runUntil(
        main, [&] { return !std::filesystem::exists(host.cacheFile()); }, 60s);
    EXPECT_TRUE(deleted) << host.cacheFile() << " is still there";
    app->shutdown();
}

}  // namespace weather_settings_real_time_tests
}  // namespace varnel
