// What the weather page hands the weather form: the preview report's three steps, the server
// access and the offered-service flag.
#include "UI/Settings/WeatherSettingsPaneInputs.h"

#include <gtest/gtest.h>

#include <map>

#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace {

// A server access the test can tell apart from another; the type stays opaque here.
std::shared_ptr<WeatherServerAccess> someAccess() {
    return std::static_pointer_cast<WeatherServerAccess>(std::shared_ptr<void>(std::make_shared<int>(0)));
}

// A stand-in for the store's states: a report per place id.
struct FakeState {
    std::optional<std::string> report;
};
using States = std::map<std::string, FakeState, std::less<>>;

WeatherSettings withPlaces(std::vector<std::string> ids, std::optional<std::string> primary) {
    WeatherSettings settings = WeatherSettings::initial();
    for (std::string& id : ids)
        settings.locations.push_back({std::move(id)});
    settings.primaryLocationID = std::move(primary);
    return settings;
}

TEST(WeatherSettingsPaneInputs, PreviewReportOfThePrimaryPlaceWhileWeatherHasAStore) {
    const States states{{"a", {"report of a"}}, {"b", {"report of b"}}, {"c", {std::nullopt}}};
    struct Case {
        const char* name;
        WeatherSettings settings;
        bool hasStore;
        std::optional<std::string> report;
    };
    const Case cases[] = {
        {"primary b", withPlaces({"a", "b"}, "b"), true, "report of b"},
        {"primary unknown: the first place", withPlaces({"a", "b"}, "zz"), true, "report of a"},
        {"no primary: the first place", withPlaces({"b", "a"}, std::nullopt), true, "report of b"},
        {"no places", withPlaces({}, "a"), true, std::nullopt},
        {"weather off (no store)", withPlaces({"a"}, "a"), false, std::nullopt},
        {"no state for the place", withPlaces({"d"}, "d"), true, std::nullopt},
        {"a state without a report", withPlaces({"c"}, "c"), true, std::nullopt},
    };
    for (const Case& c : cases) {
        DashboardModel model;
        model.preferences.setWeather(c.settings);
        if (c.hasStore) model.weather.setStore(std::make_shared<WeatherStore>());
        const WeatherSettingsPaneInputs inputs = weatherSettingsPaneInputs(model, false);
        EXPECT_EQ(inputs.previewReport(states), c.report) << c.name;
        EXPECT_EQ(inputs.previewStore != nullptr, inputs.previewLocationID.has_value()) << c.name;
    }
}

TEST(WeatherSettingsPaneInputs, ServerAccessFlagTitleAndBinding) {
    DashboardModel model;
    auto store = std::make_shared<WeatherStore>();
    const std::shared_ptr<WeatherServerAccess> storeAccess = someAccess();
    const std::shared_ptr<WeatherServerAccess> ownAccess = someAccess();
    const auto storeServer = [&](const WeatherStore& s) { return &s == store.get() ? storeAccess : nullptr; };
    EXPECT_EQ(weatherSettingsPaneInputs(model, false, storeServer).server, nullptr);
    model.weather.setStore(store);
    EXPECT_EQ(weatherSettingsPaneInputs(model, false, storeServer).server, storeAccess);
    model.weather.setServer(ownAccess);
    const WeatherSettingsPaneInputs inputs = weatherSettingsPaneInputs(model, true, storeServer);
    EXPECT_EQ(inputs.server, ownAccess);
    EXPECT_TRUE(inputs.offersOpenMeteo);
    EXPECT_EQ(inputs.title, "Weather");

    WeatherSettings settings = inputs.getSettings();
    settings.intervalMinutes = 30;
    inputs.setSettings(settings);
    EXPECT_EQ(model.preferences.weather().intervalMinutes, 30);
}

}  // namespace
}  // namespace varnel
