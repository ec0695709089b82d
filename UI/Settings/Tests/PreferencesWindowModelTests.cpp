// The settings window's model: the page a selection shows, the sidebar's rows and their words, and
// the preview copy that follows only the sensors and weather preferences.
#include "Foundation/UUID.h"
#include "UI/Settings/PreferencesWindowModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "UI/Values/VNColor.h"
#include "UI/ViewModels/DashboardModel.h"
#include "UI/ViewModels/Tests/Support/ChangeCounter.h"

namespace varnel {
namespace preferences_window_model_tests {

// Module kinds without their own page (cpu, battery) share the generic module page, while sensors
// and weather get dedicated pages, and an empty selection falls back to general.
TEST(PreferencesWindowModel, EachSelectionShowsItsPageAndNoSelectionShowsGeneral) {
    struct Case {
        std::optional<PreferencesPane> selection;
        SettingsPage page;
    };
    const Case cases[] = {
        {std::nullopt, SettingsPage::general},
        {PreferencesPane::general(), SettingsPage::general},
        {PreferencesPane::about(), SettingsPage::about},
        {PreferencesPane::modules(), SettingsPage::modules},
        {PreferencesPane::performance(), SettingsPage::performance},
        {PreferencesPane::module(ModuleKind::cpu), SettingsPage::module},
        {PreferencesPane::module(ModuleKind::battery), SettingsPage::module},
        {PreferencesPane::module(ModuleKind::sensors), SettingsPage::sensors},
        {PreferencesPane::module(ModuleKind::weather), SettingsPage::weather},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detailPage(c.selection), c.page) << (c.selection ? c.selection->title() : "none");

    DashboardModel model;
    // The window starts on whatever pane it is given, here weather, rather than on general.
    PreferencesWindowModel window(model, PreferencesPane::module(ModuleKind::weather));
    EXPECT_EQ(window.selection(), PreferencesPane::module(ModuleKind::weather));
    // Clearing the selection leaves selection() empty, but shownPane() still falls back to the
    // general pane, as detailPage does for nullopt.
    window.select(std::nullopt);
    EXPECT_EQ(window.shownPane(), PreferencesPane::general());
}

// name labels failures; setUp edits a fresh model after the window exists; rows lists the expected
// module rows in sidebar order as kind and state word, where nullopt means the row shows no word.
struct RowCase {
    const char* name;
    std::function<void(DashboardModel&)> setUp;
    std::vector<std::pair<ModuleKind, std::optional<std::string>>> rows;
};

TEST(PreferencesWindowModel, SidebarRowsFollowTheModulesTheirOrderAndTheBattery) {
    using K = ModuleKind;
    // An empty optional, so a table entry can spell a row that has no state word.
    const std::optional<std::string> none;
    // A disabled cpu or disks module reads "Hidden", while a disabled sensors or weather module
    // reads "Off". The battery row appears only once the battery is present, and then it sits
    // between disks and sensors.
    const RowCase cases[] = {
        {"fresh, battery not read yet",
         [](DashboardModel&) {},
         {{K::cpu, none},
          {K::memory, none},
          {K::network, none},
          {K::disks, "Hidden"},
          {K::sensors, "Off"},
          {K::weather, "Off"}}},
        {"battery present",
         [](DashboardModel& m) { m.battery.setIsPresent(true); },
         {{K::cpu, none},
          {K::memory, none},
          {K::network, none},
          {K::disks, "Hidden"},
          {K::battery, none},
          {K::sensors, "Off"},
          {K::weather, "Off"}}},
        {"CPU hidden, sensors on",
         [](DashboardModel& m) {
             // Enabling or disabling goes through update on a single kind's settings, so only that
             // row's word changes: cpu gains "Hidden" and sensors loses "Off".
             m.preferences.update(K::cpu, [](ModuleSettings& s) { s.isEnabled = false; });
             m.preferences.update(K::sensors, [](ModuleSettings& s) { s.isEnabled = true; });
         },
         {{K::cpu, "Hidden"},
          {K::memory, none},
          {K::network, none},
          {K::disks, "Hidden"},
          {K::sensors, none},
          {K::weather, "Off"}}},
        {"reordered",
         [](DashboardModel& m) {
             // Swapping the first and third stored modules moves network to the top and cpu to
             // third, so the rows follow the stored order rather than a fixed one.
             std::vector<ModuleSettings> modules = m.preferences.modules();
             std::swap(modules[0], modules[2]);
             m.preferences.setModules(modules);
         },
         {{K::network, none},
          {K::memory, none},
          {K::cpu, none},
          {K::disks, "Hidden"},
          {K::sensors, "Off"},
          {K::weather, "Off"}}},
    };
    for (const RowCase& c : cases) {
        DashboardModel model;
        PreferencesWindowModel window(model, PreferencesPane::general());
        // setUp runs after the window is built, so the sidebar has to read the model when asked; a
        // sidebar snapshotted at construction would fail every case but the first.
        c.setUp(model);
        const Sidebar sidebar = window.sidebar();
        std::vector<std::pair<ModuleKind, std::optional<std::string>>> rows;
        for (const SidebarRow& row : sidebar.moduleRows) {
            // Module rows always carry a kind, which is why it is dereferenced here without a
            // check.
            rows.push_back({*row.pane.kind, row.stateWord});
            // Each row's tint and title must match the per-kind textTint and title functions.
            EXPECT_EQ(row.tint, textTint(*row.pane.kind)) << c.name;
            EXPECT_EQ(row.title, title(*row.pane.kind)) << c.name;
        }
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(sidebar.modulesHeader, "Modules");
        // ASSERT ends the case before the fixed rows are indexed if fewer than four exist.
        ASSERT_EQ(sidebar.fixedRows.size(), 4u);
        EXPECT_EQ(sidebar.fixedRows[0].title, "About Varnel");
        EXPECT_EQ(sidebar.fixedRows[2].symbolName, "menubar.rectangle");
        // The second fixed row carries no tint, unlike every module row.
        EXPECT_FALSE(sidebar.fixedRows[1].tint);
    }
}

TEST(PreferencesWindowModel, TheSidebarIsReadObservablySoARowChangesAtOnce) {
    DashboardModel model;
    PreferencesWindowModel window(model, PreferencesPane::general());
    // The counter reruns the read and counts each change to anything read inside it, so each count
    // below is one change the sidebar saw.
    testing::ChangeCounter sidebar([&] { (void)window.sidebar(); });
    model.battery.setIsPresent(true);
    EXPECT_EQ(sidebar.count(), 1);
    // Disabling memory is a second change to the same read, so the count reaches exactly two and
    // not more.
    model.preferences.update(ModuleKind::memory, [](ModuleSettings& s) { s.isEnabled = false; });
    EXPECT_EQ(sidebar.count(), 2);
}

TEST(PreferencesWindowModel, ABatteryPageOpensWithoutABatteryRow) {
    DashboardModel model;
    model.battery.setIsPresent(false);
    // Opening on the battery page while no battery is present keeps that selection, even though
    // the sidebar has no battery row to highlight.
    PreferencesWindowModel window(model, PreferencesPane::module(ModuleKind::battery));
    for (const SidebarRow& row : window.sidebar().moduleRows)
        EXPECT_NE(row.pane.kind, ModuleKind::battery);
    EXPECT_EQ(window.shownPane(), PreferencesPane::module(ModuleKind::battery));
    EXPECT_EQ(detailPage(window.selection()), SettingsPage::module);
}

TEST(PreferencesWindowModel, ThePreviewCopyFollowsSensorsAndWeatherEditsButNotLiveFigures) {
    DashboardModel model;
    model.cpu.setUser(0.25);
    PreferencesWindowModel window(model, PreferencesPane::module(ModuleKind::cpu));
    // The preview is a separate model copied when the window is made, which is why the cpu figure
    // set before construction (0.25) is already in it.
    DashboardModel& preview = window.previewData();
    ASSERT_NE(&preview, &model);
    EXPECT_EQ(preview.cpu.user(), 0.25);

    // Edits made before the window comes on screen arrive when it does.
    model.preferences.modifySensors([](SensorsPreferences& s) { s.bar.colored = !s.bar.colored; });
    // Before startShowing, sensors edits are not passed on, so the preview still holds the old
    // value.
    EXPECT_NE(preview.preferences.sensors(), model.preferences.sensors());
    // startShowing brings the preview's sensors up to the model's current value.
    window.startShowing();
    EXPECT_EQ(preview.preferences.sensors(), model.preferences.sensors());

    testing::ChangeCounter previewWeather([&] { (void)preview.preferences.weather(); });
    testing::ChangeCounter previewSensors([&] { (void)preview.preferences.sensors(); });
    // Once the window is showing, a weather edit reaches the preview at once and changes only its
    // weather, leaving the sensors read with zero changes.
    model.preferences.modifyWeather([](WeatherSettings& w) {
        w.locations.push_back(WeatherLocation(UUID::random(), "Place", "", std::nullopt, 0, 0, std::nullopt,
                                              "UTC", WeatherLocation::Origin::city));
    });
    EXPECT_EQ(preview.preferences.weather().locations, model.preferences.weather().locations);
    EXPECT_EQ(previewWeather.count(), 1);
    EXPECT_EQ(previewSensors.count(), 0);
    model.preferences.modifySensors(
        [](SensorsPreferences& s) { s.bar.style = SensorsBarStyle::thermometer; });
    EXPECT_EQ(preview.preferences.sensors().bar.style, SensorsBarStyle::thermometer);
    EXPECT_EQ(previewSensors.count(), 1);

    // Figures and the other preferences stay as they were when the window opened.
    model.cpu.setUser(0.75);
    // Neither live figures nor other preferences are forwarded: the preview keeps cpu 0.25 and the
    // bytes unit.
    model.preferences.setNetworkUnit(NetworkUnit::bits);
    EXPECT_EQ(preview.cpu.user(), 0.25);
    EXPECT_EQ(preview.preferences.networkUnit(), NetworkUnit::bytes);
}

}  // namespace preferences_window_model_tests
}  // namespace varnel
