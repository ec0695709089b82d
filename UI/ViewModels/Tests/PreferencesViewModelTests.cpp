/*
 * Checks PreferencesViewModel: its starting values, units that follow the current region, silent
 * equal writes, and module entries looked up and changed by kind. It also checks the weather
 * switch mirrored between weather().isEnabled and the weather module entry, and the
 * launch-at-login rule. Change counts come from ChangeCounter, which re-arms an observation of
 * whatever its read lambda touches and counts each delivery. The mirror tests also run a check on
 * each delivery, to catch an observer seeing the two sides of the weather pair unequal.
 */
#include "UI/ViewModels/PreferencesViewModel.h"

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/LocaleSource.h"
#include "UI/ViewModels/Tests/Support/ChangeCounter.h"

namespace varnel {
namespace preferences_view_model_tests {

using testing::ChangeCounter;

// Keeps order and duplicates, so tests can compare both the order of entries and repeated kinds.
std::vector<ModuleKind> kinds(const std::vector<ModuleSettings>& modules) {
    std::vector<ModuleKind> result;
    for (const ModuleSettings& settings : modules)
        result.push_back(settings.kind);
    return result;
}

// The defaults for a kind with only the enabled flag overridden, so an entry differs from the
// defaults in that flag alone.
ModuleSettings withEnabled(ModuleKind kind, bool isEnabled) {
    ModuleSettings settings = ModuleSettings::defaults(kind);
    settings.isEnabled = isEnabled;
    return settings;
}

// Reads the module-entry side of the weather mirror, which settings() answers with defaults when
// no weather entry exists.
bool weatherEntryEnabled(const PreferencesViewModel& preferences) {
    return preferences.settings(ModuleKind::weather).isEnabled;
}

TEST(PreferencesViewModelTests, FreshObjectHoldsTheInitialValues) {
    PreferencesViewModel preferences;
    using enum ModuleKind;
    // Seven kinds in a fixed order, of which only cpu, memory, network and battery start enabled.
    EXPECT_EQ(kinds(preferences.modules()),
              (std::vector<ModuleKind>{cpu, memory, network, disks, battery, sensors, weather}));
    EXPECT_EQ(kinds(preferences.enabledModules()), (std::vector<ModuleKind>{cpu, memory, network, battery}));
    EXPECT_FALSE(preferences.weather().isEnabled);
    EXPECT_EQ(preferences.weather().provider, WeatherProviderID::metNorway);
    EXPECT_EQ(preferences.weather().intervalMinutes, 60);
    EXPECT_EQ(preferences.weather().units, WeatherUnits::forCurrentRegion());
    EXPECT_EQ(preferences.sensors(), SensorsPreferences{});
    EXPECT_EQ(preferences.sensors().bar.unit, temperatureUnitForCurrentRegion());
    EXPECT_EQ(preferences.updateInterval(), 2);
    EXPECT_EQ(preferences.appearance(), AppearancePreference::system);
    EXPECT_FALSE(preferences.launchAtLogin());
    EXPECT_FALSE(preferences.launchAtLoginNeedsReenabling());
    EXPECT_EQ(preferences.networkUnit(), NetworkUnit::bytes);
    EXPECT_EQ(preferences.barPrecision(), BarPrecision::stable);
    EXPECT_EQ(preferences.barMode(), BarMode::perModule);
    EXPECT_FALSE(preferences.notchModules().has_value());
    EXPECT_FALSE(preferences.lookUpPublicAddress());
    EXPECT_TRUE(preferences.cpuSplitClusters());
    EXPECT_EQ(preferences.popoverInterval(), 2);
    EXPECT_EQ(preferences.backgroundHistoryInterval(), 5);
    // The background interval choices run from 60 down to 2, and the default of 5 is one of them.
    EXPECT_EQ(std::vector<double>(PreferencesViewModel::backgroundHistoryIntervalOptions.begin(),
                                  PreferencesViewModel::backgroundHistoryIntervalOptions.end()),
              (std::vector<double>{60, 30, 10, 5, 2}));
}

TEST(PreferencesViewModelTests, FreshUnitsFollowTheCurrentRegion) {
    // The locale is saved and restored right after building the two models, so later tests see the
    // one they started with. The models keep the units chosen at their construction.
    const std::string before = LocaleSource::current().name();
    LocaleSource::current().setLocale("en_US.UTF-8");
    const PreferencesViewModel american;
    LocaleSource::current().setLocale("de_DE.UTF-8");
    const PreferencesViewModel german;
    LocaleSource::current().setLocale(before);

    EXPECT_EQ(american.sensors().bar.unit, TemperatureUnit::fahrenheit);
    EXPECT_EQ(american.weather().units, WeatherUnits::forRegion("US"));
    EXPECT_EQ(german.sensors().bar.unit, TemperatureUnit::celsius);
    EXPECT_EQ(german.weather().units, WeatherUnits::metric());
}

TEST(PreferencesViewModelTests, EqualWritesAreSilentAndChangesAnnounceOnce) {
    PreferencesViewModel preferences;
    ChangeCounter barMode([&] { preferences.barMode(); });
    ChangeCounter interval([&] { preferences.updateInterval(); });
    ChangeCounter notch([&] { preferences.notchModules(); });

    // Writing the value already held is silent. A change to one property is not delivered to an
    // observer of another.
    preferences.setBarMode(BarMode::perModule);
    EXPECT_EQ(barMode.count(), 0);
    preferences.setUpdateInterval(3);
    EXPECT_EQ(interval.count(), 1);
    EXPECT_EQ(barMode.count(), 0);
    EXPECT_EQ(preferences.updateInterval(), 3);

    // The notch list starts as none, so an empty list is a change. Writing it again is silent, and
    // going back to none is a change.
    preferences.setNotchModules(std::vector<ModuleKind>{});  // none and empty differ
    EXPECT_EQ(notch.count(), 1);
    preferences.setNotchModules(std::vector<ModuleKind>{});
    EXPECT_EQ(notch.count(), 1);
    preferences.setNotchModules(std::nullopt);
    EXPECT_EQ(notch.count(), 2);
}

// Each of the four ways to write either side (setWeather, setModules, update and modifyWeather)
// carries the flag to the other side.
TEST(PreferencesViewModelTests, WeatherSwitchFollowsTheWeatherEntryBothWays) {
    PreferencesViewModel preferences;
    WeatherSettings weather = preferences.weather();
    weather.isEnabled = true;
    preferences.setWeather(weather);
    EXPECT_TRUE(weatherEntryEnabled(preferences));

    std::vector<ModuleSettings> modules = preferences.modules();
    // The weather entry is last in the starting order, as the assertion confirms before the write
    // relies on it.
    modules.back().isEnabled = false;
    ASSERT_EQ(modules.back().kind, ModuleKind::weather);
    preferences.setModules(modules);
    EXPECT_FALSE(preferences.weather().isEnabled);

    preferences.update(ModuleKind::weather, [](ModuleSettings& settings) { settings.isEnabled = true; });
    EXPECT_TRUE(preferences.weather().isEnabled);

    preferences.modifyWeather([](WeatherSettings& settings) { settings.isEnabled = false; });
    EXPECT_FALSE(weatherEntryEnabled(preferences));
}

TEST(PreferencesViewModelTests, WeatherMirrorAnnouncesEachFieldOnceAndNeverShowsThePairUnequal) {
    PreferencesViewModel preferences;
    int unequalSightings = 0;
    const auto check = [&] {
        if (preferences.weather().isEnabled != weatherEntryEnabled(preferences)) ++unequalSightings;
    };
    // check runs both as the read and on every delivery. An observer of both sides is told once
    // per change and never sees the two flags unequal.
    ChangeCounter both([&] { check(); }, check);
    ChangeCounter weatherOnly([&] { preferences.weather(); });
    ChangeCounter modulesOnly([&] { preferences.modules(); });

    WeatherSettings weather = preferences.weather();
    weather.isEnabled = true;
    preferences.setWeather(weather);
    EXPECT_EQ(both.count(), 1);
    EXPECT_EQ(weatherOnly.count(), 1);
    EXPECT_EQ(modulesOnly.count(), 1);

    preferences.update(ModuleKind::weather, [](ModuleSettings& settings) { settings.isEnabled = false; });
    EXPECT_EQ(both.count(), 2);
    EXPECT_EQ(weatherOnly.count(), 2);
    EXPECT_EQ(modulesOnly.count(), 2);
    EXPECT_EQ(unequalSightings, 0);
}

// With no weather entry, setWeather can turn the switch on without touching modules. The next
// setModules call, even an equal and silent one, resets the switch to the default of off.
TEST(PreferencesViewModelTests, WithoutWeatherEntryTheSwitchFallsBackToTheDefaultsAtTheNextModulesChange) {
    PreferencesViewModel preferences;
    preferences.setModules({withEnabled(ModuleKind::cpu, true)});
    ChangeCounter modules([&] { preferences.modules(); });

    WeatherSettings weather = preferences.weather();
    weather.isEnabled = true;
    preferences.setWeather(weather);
    EXPECT_TRUE(preferences.weather().isEnabled);
    EXPECT_EQ(modules.count(), 0);

    preferences.setModules(preferences.modules());  // an equal write still runs the mirror
    EXPECT_FALSE(preferences.weather().isEnabled);
    EXPECT_EQ(modules.count(), 0);
}

// settings and update act only on the first entry of a kind. A missing kind gives the defaults for
// settings, and for update neither runs the closure nor announces. An update that changes nothing
// is still announced.
TEST(PreferencesViewModelTests, SettingsAndUpdateUseTheFirstEntryAndIgnoreMissingKinds) {
    PreferencesViewModel preferences;
    ModuleSettings second = withEnabled(ModuleKind::cpu, false);
    second.processCount = 99;
    preferences.setModules({withEnabled(ModuleKind::cpu, true), second});

    EXPECT_EQ(preferences.settings(ModuleKind::disks), ModuleSettings::defaults(ModuleKind::disks));
    EXPECT_FALSE(preferences.settings(ModuleKind::disks).isEnabled);
    EXPECT_TRUE(preferences.settings(ModuleKind::cpu).isEnabled);

    ChangeCounter modules([&] { preferences.modules(); });
    bool called = false;
    preferences.update(ModuleKind::battery, [&](ModuleSettings&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(modules.count(), 0);

    preferences.update(ModuleKind::cpu, [](ModuleSettings& settings) { settings.processCount = 3; });
    EXPECT_EQ(preferences.modules()[0].processCount, 3);
    EXPECT_EQ(preferences.modules()[1].processCount, 99);
    EXPECT_EQ(modules.count(), 1);

    preferences.update(ModuleKind::cpu, [](ModuleSettings&) {});  // an unchanged entry still announces
    EXPECT_EQ(modules.count(), 2);
}

// replaceSettings swaps the first entry of its kind, leaving the duplicate cpu entry as it was. An
// equal replacement is silent. A kind with no entry changes nothing and tells nothing. Replacing
// the weather entry moves the switch, with one announcement for modules and one for weather.
TEST(PreferencesViewModelTests, ReplaceSettingsSwapsTheFirstEntryWholeAsOneChangeAndDropsUnlistedKinds) {
    PreferencesViewModel preferences;
    ModuleSettings second = withEnabled(ModuleKind::cpu, false);
    second.processCount = 99;
    preferences.setModules(
        {withEnabled(ModuleKind::weather, false), withEnabled(ModuleKind::cpu, true), second});
    ChangeCounter modules([&] { preferences.modules(); });
    ChangeCounter weather([&] { preferences.weather(); });

    ModuleSettings cpu = preferences.settings(ModuleKind::cpu);
    cpu.menuBar.graph = MenuBarGraph::cores;
    cpu.showsProcesses = true;
    preferences.replaceSettings(cpu);
    EXPECT_EQ(preferences.modules()[1], cpu);
    EXPECT_EQ(preferences.modules()[2], second);
    EXPECT_EQ(modules.count(), 1);

    preferences.replaceSettings(cpu);  // the same entry again: nothing to announce
    EXPECT_EQ(modules.count(), 1);

    preferences.replaceSettings(withEnabled(ModuleKind::disks, true));  // no disks entry: dropped
    EXPECT_EQ(kinds(preferences.modules()),
              (std::vector<ModuleKind>{ModuleKind::weather, ModuleKind::cpu, ModuleKind::cpu}));
    EXPECT_EQ(modules.count(), 1);

    preferences.replaceSettings(withEnabled(ModuleKind::weather, true));  // then the weather switch follows
    EXPECT_TRUE(preferences.weather().isEnabled);
    EXPECT_EQ(modules.count(), 2);
    EXPECT_EQ(weather.count(), 1);
}

// Turning launch at login on clears the re-enabling flag, even when it was already on. Turning it
// off leaves the flag as it is.
TEST(PreferencesViewModelTests, TurningLaunchAtLoginOnClearsTheReenablingFlag) {
    PreferencesViewModel preferences;
    preferences.setLaunchAtLoginNeedsReenabling(true);
    preferences.setLaunchAtLogin(false);
    EXPECT_TRUE(preferences.launchAtLoginNeedsReenabling());

    ChangeCounter flag([&] { preferences.launchAtLoginNeedsReenabling(); });
    preferences.setLaunchAtLogin(true);
    EXPECT_FALSE(preferences.launchAtLoginNeedsReenabling());
    EXPECT_EQ(flag.count(), 1);

    preferences.setLaunchAtLoginNeedsReenabling(true);
    preferences.setLaunchAtLogin(true);  // an equal write applies the rule too
    EXPECT_FALSE(preferences.launchAtLoginNeedsReenabling());
    preferences.setLaunchAtLoginNeedsReenabling(true);
    preferences.setLaunchAtLogin(false);
    EXPECT_TRUE(preferences.launchAtLoginNeedsReenabling());
}

}  // namespace preferences_view_model_tests
}  // namespace varnel
