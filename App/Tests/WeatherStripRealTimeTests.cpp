// The whole application with weather on, in process: the real weather controller, store and HTTPS
// transport reach MET Norway's forecast host on loopback (App/TestSupport/LoopbackForecastHost.h),
// and the forecast they bring back is drawn in the strip's weather item.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include "App/AppController.h"
#include "App/StatusItems/MenuBarController.h"
#include "App/TestSupport/LoopbackForecastHost.h"
#include "App/TestSupport/QtTestApplication.h"
#include "Foundation/MemoryDefaults.h"
#include "Platform/Linux/Desktop/LinuxDesktop.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/Qt/QtStripHost.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Weather/WeatherBarContent.h"
#include "UI/Weather/WeatherSymbol.h"

namespace varnel {
namespace weather_strip_real_time_tests {

using namespace std::chrono_literals;
using testing::LoopbackForecastHost;

// True only when both bitmaps have the same width, height and row stride and the same bytes over
// bytesPerRow × height, so any padding at the ends of rows is compared too; for example, 20 rows
// of 160 bytes compare 3200 bytes.
bool sameBytes(const Bitmap& a, const Bitmap& b) {
    return a.width() == b.width() && a.height() == b.height() && a.bytesPerRow() == b.bytesPerRow() &&
           std::memcmp(a.bytes(), b.bytes(), static_cast<std::size_t>(a.bytesPerRow()) * a.height()) == 0;
}

// Stores the host's settings, runs the whole app and polls until the strip's weather item matches
// a fresh rendering. It then checks the parts, the spoken label and that exactly one request was
// made, and after shutdown checks that the cache file holds one report for Oslo.
TEST(WeatherStripRealTime, TheForecastFromTheHostIsDrawnInTheStripAndKeptAtQuit) {
    testing::ensureApplication();
    LoopbackForecastHost host;
    if (!host.isRunning())
        GTEST_SKIP() << "needs /usr/bin/python3 and openssl for the loopback forecast host";
    RunLoop main;
    NotificationCenter workspace, distributed, process;
    MemoryDefaults defaults;
    // The same settings are stored for the app and used below to build the expected content, so
    // the bar format and units agree on both sides.
    const WeatherSettings settings = LoopbackForecastHost::settings();
    LoopbackForecastHost::storePreferences(defaults, settings);
    auto app = std::make_unique<AppController>(LaunchOptions{}, main,
                                               makeLinuxDesktop({workspace, distributed, process}), &defaults,
                                               LoopbackForecastHost::bundle());
    app->start();

    const WeatherLocation& oslo = LoopbackForecastHost::oslo();
    PreviewRenderer expectedRenderer;
    std::optional<WeatherBarContent> expected;
    // Null until the store exists and its states hold an entry for Oslo's id with a report; the
    // pointer points into the store's map.
    const auto weatherReport = [&]() -> const WeatherReport* {
        const std::shared_ptr<WeatherStateSource>& store = app->model().weather.source();
        if (!store) return nullptr;
        const auto state = store->states().find(oslo.id);
        return state == store->states().end() || !state->second.report ? nullptr : &*state->second.report;
    };
    // The item shows the forecast when its picture is, byte for byte, the renderer's picture of the
    // content made from the report the store holds.
    const auto showsForecast = [&] {
        const WeatherReport* report = weatherReport();
        if (report == nullptr) return false;
        // Rebuilt on every poll with the current time and kept in `expected`, so the checks after
        // the wait see the last content built.
        expected = WeatherBarContent::make(report, oslo, settings.barFormat, settings.units,
                                           std::chrono::system_clock::now());
        for (const MenuBarController::Entry& entry : app->menuBar().entries()) {
            // Only an entry whose modules are exactly the weather module alone is checked.
            if (entry.modules != std::vector<ModuleKind>{ModuleKind::weather}) continue;
            const StatusBarModel::Item* item = app->host().bar().item(entry.item);
            // An item not drawn yet ends this poll with false instead of looking at later entries.
            if (item == nullptr || item->layers.empty() || !item->layers[0].contents) return false;
            const StatusBarModel::Layer& layer = item->layers[0];
            // Rendered at the layer's own scale and in the item's dark or light look, so the bytes
            // can match what the host drew.
            const std::optional<Bitmap> picture = expectedRenderer.renderer().bitmap(
                MenuBarSnapshot(ModuleKind::weather, expected->parts, static_cast<int>(layer.scale)),
                app->host().isDark(entry.item), false);
            return picture && sameBytes(*layer.contents, *picture) && item->accessibilityLabel &&
                   *item->accessibilityLabel == expected->accessibilityLabel;
        }
        return false;
    };
    // The poll runs on the main run loop for at most 60 seconds.
    const bool shown = LoopbackForecastHost::runUntil(main, showsForecast, 60s);
    EXPECT_TRUE(shown) << (weatherReport() ? "the strip does not show the forecast"
                                           : "no forecast arrived; the host saw " +
                                                 std::to_string(host.requests()) + " requests");
    // Set as soon as any poll found a report, even if the pictures never matched.
    ASSERT_TRUE(expected);
    // The host's recorded forecast starts at 14.6 °C: the item says so with the condition's symbol.
    ASSERT_EQ(expected->parts.size(), 2u);
    EXPECT_EQ(expected->parts[1], (BarPart{BarPart::Text{"15°", "88°"}}));
    // The symbol must differ from the unknown condition's symbol, so a condition was read from the
    // forecast.
    EXPECT_NE(expected->parts[0],
              (BarPart{BarPart::Symbol{std::string(symbolName(WeatherCondition::unknown, true)),
                                       BarTone::primary()}}));
    EXPECT_TRUE(expected->accessibilityLabel.starts_with("Weather in Oslo, 15°, "))
        << expected->accessibilityLabel;
    // One request: the forecast was fetched once while the poll ran.
    EXPECT_EQ(host.requests(), 1);

    // The cache is read only after shutdown, which must leave the file in place.
    app->shutdown();
    std::ifstream file(host.cacheFile());
    ASSERT_TRUE(file) << "no cache file at " << host.cacheFile();
    // Parsing with exceptions off gives a discarded value on malformed text, which then fails
    // is_object.
    const nlohmann::json cache = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(cache.is_object());
    ASSERT_EQ(cache["reports"].size(), 1u);
    EXPECT_EQ(cache["reports"][0]["locationID"], oslo.id.text());
    // Still one request: shutting down fetched nothing more.
    EXPECT_EQ(host.requests(), 1);
}

}  // namespace weather_strip_real_time_tests
}  // namespace varnel
