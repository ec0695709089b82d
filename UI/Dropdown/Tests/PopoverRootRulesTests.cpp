// The dropdown root's sizing rules, the fit-or-scroll threshold and the weather entry's choice of place.
#include "UI/Dropdown/PopoverRootRules.h"

#include <gtest/gtest.h>

#include <cctype>

#include "UI/Dropdown/SettingBinding.h"
#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {
namespace popover_root_rules_tests {

using namespace PopoverRootRules;

TEST(PopoverRootRules, TheRowIsShownOnlyWhenAskedForWithModulesToOffer) {
    const std::vector<ModuleKind> pair{ModuleKind::cpu, ModuleKind::memory};
    EXPECT_TRUE(showsRow(pair, true));
    EXPECT_FALSE(showsRow(std::nullopt, true));
    EXPECT_FALSE(showsRow(pair, false));
}

TEST(PopoverRootRules, TheModuleLimitLeavesRoomForTheRowButNeverGoesBelowZero) {
    struct Case {
        double maxHeight;
        bool row;
        double expected;
    };
    for (const Case& c : {Case{600, true, 562}, Case{600, false, 600}, Case{38, true, 0}, Case{30, true, 0},
                          Case{30, false, 30}, Case{0, true, 0}}) {
        EXPECT_DOUBLE_EQ(moduleMaxHeight(c.maxHeight, c.row), c.expected) << c.maxHeight << " row " << c.row;
    }
}

TEST(PopoverRootRules, ContentScrollsOnlyWhenItPassesTheLimitByMoreThanHalfAPoint) {
    struct Case {
        double measured;
        bool scrolls;
    };
    for (const Case& c :
         {Case{100, false}, Case{300, false}, Case{300.5, false}, Case{300.51, true}, Case{1000, true}}) {
        EXPECT_EQ(scrolls(c.measured, 300), c.scrolls) << c.measured;
    }
    EXPECT_FALSE(scrolls(0.5, 0));  // a zero limit still tolerates half a point
    EXPECT_TRUE(scrolls(0.51, 0));
}

TEST(PopoverRootRules, TheIdealHeightLayoutReportsTheIdealHeightWhenOfferedLess) {
    EXPECT_DOUBLE_EQ(idealReportingHeight(200, 480), 480);
    EXPECT_DOUBLE_EQ(idealReportingHeight(500, 480), 500);
}

// A fixed identifier per name, so that the cases can speak of places by name.
UUID idOf(std::string_view name) {
    UUID::Bytes bytes{};
    for (std::size_t i = 0; i < name.size() && i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(name[i]);
    return UUID(bytes);
}

WeatherLocation place(std::string_view name) {
    return WeatherLocation(idOf(name), std::string(name), "", std::nullopt, 0, 0, std::nullopt, "UTC",
                           WeatherLocation::Origin::coordinates);
}

TEST(PopoverRootRules, TheWeatherEntryShowsTheSelectedPlaceElseThePrimaryElseTheFirst) {
    WeatherSettings settings;
    settings.locations = {place("oslo"), place("bergen"), place("tromso")};
    struct Case {
        std::optional<std::string> selected;
        std::optional<std::string> primary;
        std::string expected;
    };
    for (const Case& c : {Case{"tromso", "bergen", "tromso"}, Case{"gone", "bergen", "bergen"},
                          Case{std::nullopt, "bergen", "bergen"}, Case{"gone", "also-gone", "oslo"},
                          Case{std::nullopt, std::nullopt, "oslo"}}) {
        settings.primaryLocationID = c.primary ? std::optional<UUID>(idOf(*c.primary)) : std::nullopt;
        const auto selected =
            c.selected ? std::optional<std::string>(idOf(*c.selected).text()) : std::nullopt;
        const auto shown = shownWeatherLocation(settings, selected);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->name, c.expected) << c.selected.value_or("none");
    }
    // The interface's text of an id is read in either letter case; a text that is no id selects nothing.
    std::string lower = idOf("tromso").text();
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(shownWeatherLocation(settings, lower)->name, "tromso");
    EXPECT_EQ(shownWeatherLocation(settings, "tromso")->name, "oslo");
    settings.locations.clear();
    EXPECT_FALSE(shownWeatherLocation(settings, idOf("oslo").text()).has_value());
}

TEST(PopoverRootRules, TheEmptyWeatherTextsTellWhetherWeatherIsOn) {
    EXPECT_EQ(weatherEmptyText(true), "Add a location to see the forecast.");
    EXPECT_EQ(weatherEmptyText(false),
              "Weather is off. When you turn it on, Varnel gets the forecast from an external service.");
    EXPECT_EQ(weatherSettingsButtonTitle(), "Open Settings → Weather");
}

TEST(SettingBinding, WritesTheModulesEntryAndReadsItBackThroughANewSwitch) {
    PreferencesViewModel preferences;
    for (ModuleKind kind : {ModuleKind::memory, ModuleKind::disks}) {
        const bool before = preferences.settings(kind).showsProcesses;
        SettingBinding::processList(preferences, kind).set(!before);
        EXPECT_EQ(preferences.settings(kind).showsProcesses, !before);
        // A new root builds new switches over the same preferences.
        EXPECT_EQ(SettingBinding::processList(preferences, kind).get(), !before);
    }
    const bool performance = preferences.settings(ModuleKind::cpu).showsPerformance;
    SettingBinding::performance(preferences, ModuleKind::cpu).set(!performance);
    EXPECT_EQ(preferences.settings(ModuleKind::cpu).showsPerformance, !performance);
    EXPECT_EQ(preferences.settings(ModuleKind::memory).showsPerformance,
              PreferencesViewModel().settings(ModuleKind::memory).showsPerformance);  // others untouched
}

TEST(SettingBinding, ASwitchForAModuleMissingFromTheListIsDropped) {
    PreferencesViewModel preferences;
    auto modules = preferences.modules();
    std::erase_if(modules, [](const ModuleSettings& s) { return s.kind == ModuleKind::battery; });
    preferences.setModules(modules);
    const bool before = preferences.settings(ModuleKind::battery).showsProcesses;
    SettingBinding::processList(preferences, ModuleKind::battery).set(!before);
    EXPECT_EQ(preferences.settings(ModuleKind::battery).showsProcesses, before);
}

}  // namespace popover_root_rules_tests
}  // namespace varnel
