// What the weather page hands the weather form: the preview report's three steps, the server
// access and the offered-service flag.
#include "Foundation/UUID.h"
#include "UI/Settings/WeatherSettingsPaneInputs.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <map>

#include "UI/ViewModels/DashboardModel.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {
namespace weather_settings_pane_inputs_tests {

// A server access the test can tell apart from another; the type stays opaque here.
std::shared_ptr<WeatherServerAccess> someAccess() {
    // Each call makes a new allocation, so two results compare unequal by address; the tests here
    // only compare these pointers.
    return std::static_pointer_cast<WeatherServerAccess>(std::shared_ptr<void>(std::make_shared<int>(0)));
}

// A stand-in for the store's states: a report per place id.
struct FakeState {
    // An empty report models a place whose state exists but has no report yet.
    std::optional<std::string> report;
};
using States = std::map<std::string, FakeState, std::less<>>;

// A fixed place id for a short name: its letters in hexadecimal as the last group.
UUID placeID(std::string_view name) {
    // The id's leading groups are fixed; the name's bytes follow, two hex digits each, and zeros
    // fill the rest of the 36-character text form, so "a" ends in 61 followed by ten zeros.
    std::string text = "00000000-0000-4000-8000-";
    char hex[3];
    for (char letter : name) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(letter));
        text += hex;
    }
    text.append(36 - text.size(), '0');
    return *UUID::fromString(text);
}

// The primary id is set from the name even when no place has it, which lets a case reach the
// fallback to the first place.
WeatherSettings withPlaces(std::vector<std::string> names, std::optional<std::string> primary) {
    WeatherSettings settings = WeatherSettings::initial();
    for (const std::string& name : names)
        settings.locations.push_back(WeatherLocation(placeID(name), name, "", std::nullopt, 0, 0,
                                                     std::nullopt, "UTC", WeatherLocation::Origin::city));
    if (primary) settings.primaryLocationID = placeID(*primary);
    return settings;
}

TEST(WeatherSettingsPaneInputs, PreviewReportOfThePrimaryPlaceWhileWeatherHasAStore) {
    // Keyed by the id text, the same form that weatherSettingsPaneInputs stores in
    // previewLocationID.
    const States states{{placeID("a").text(), {"report of a"}},
                        {placeID("b").text(), {"report of b"}},
                        {placeID("c").text(), {std::nullopt}}};
    struct Case {
        const char* name;
        WeatherSettings settings;
        bool hasStore;
        std::optional<std::string> report;
    };
    // The "no primary" case lists b before a, so the first place in the list is chosen, not the
    // alphabetical one.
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
        // The store's contents do not matter here, because previewReport reads only the states map
        // handed to it.
        if (c.hasStore) model.weather.setSource(std::make_shared<WeatherStore>(WeatherSettings{}));
        const WeatherSettingsPaneInputs inputs = weatherSettingsPaneInputs(model, false);
        EXPECT_EQ(inputs.previewReport(states), c.report) << c.name;
        // The first two steps set the source and the place id together or not at all.
        EXPECT_EQ(inputs.previewSource != nullptr, inputs.previewLocationID.has_value()) << c.name;
    }
}

TEST(WeatherSettingsPaneInputs, ServerAccessFlagTitleAndBinding) {
    DashboardModel model;
    auto store = std::make_shared<WeatherStore>(WeatherSettings{});
    const std::shared_ptr<WeatherServerAccess> storeAccess = someAccess();
    const std::shared_ptr<WeatherServerAccess> ownAccess = someAccess();
    // Answers only for the exact store object, by address; any other source gets none.
    const auto storeServer = [&](const WeatherStateSource& s) {
        return &s == store.get() ? storeAccess : nullptr;
    };
    // There is no source yet, so storeServer is not consulted and no access results.
    EXPECT_EQ(weatherSettingsPaneInputs(model, false, storeServer).server, nullptr);
    model.weather.setSource(store);
    EXPECT_EQ(weatherSettingsPaneInputs(model, false, storeServer).server, storeAccess);
    // The model's own access takes priority over the store's.
    model.weather.setServer(ownAccess);
    const WeatherSettingsPaneInputs inputs = weatherSettingsPaneInputs(model, true, storeServer);
    EXPECT_EQ(inputs.server, ownAccess);
    EXPECT_TRUE(inputs.offersOpenMeteo);
    EXPECT_EQ(inputs.title, "Weather");

    // The bindings act on the live preferences, so a change made through setSettings is read back
    // from the model.
    WeatherSettings settings = inputs.getSettings();
    settings.intervalMinutes = 30;
    inputs.setSettings(settings);
    EXPECT_EQ(model.preferences.weather().intervalMinutes, 30);
}

}  // namespace weather_settings_pane_inputs_tests
}  // namespace varnel
