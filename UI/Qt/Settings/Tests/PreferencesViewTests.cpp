// The settings window's content: the page each selection shows, the sidebar that follows the
// modules, its focus and the two backgrounds.
#include "UI/Qt/Settings/GeneralPane.h"
#include "UI/Qt/Settings/PreferencesView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>

#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/ModulePane.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/SettingsSidebar.h"
#include "UI/Qt/Settings/WeatherSettingsPane.h"
#include "UI/Qt/Weather/WeatherSettingsView.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace preferences_view_tests {

// Tries each page type the view can show in turn, reading the navigation title from wherever that
// type keeps its form; a page of none of the four types gives an empty string, so a wrong page
// fails the comparison instead of crashing.
std::string pageTitle(const PreferencesView& view) {
    if (const auto* form = dynamic_cast<const SettingsForm*>(view.page()))
        return form->navigationTitle()->text();
    if (const auto* module = dynamic_cast<const ModulePane*>(view.page()))
        return module->form()->navigationTitle()->text();
    if (const auto* weather = dynamic_cast<const WeatherSettingsPane*>(view.page()))
        return weather->page()->navigationTitle()->text();
    if (const auto* general = dynamic_cast<const GeneralPane*>(view.page()))
        return general->form()->navigationTitle()->text();
    return {};
}

std::string selectedTitle(const PreferencesView& view) {
    // With no current row (-1), rowAt gives no row and the title is empty.
    const std::optional<SidebarRow> row = view.sidebar()->rowAt(view.sidebar()->currentRow());
    return row ? row->title : std::string();
}

std::vector<std::string> moduleRowWords(const PreferencesView& view) {
    std::vector<std::string> words;
    for (const SidebarRow& row : view.sidebar()->shown().moduleRows)
        words.push_back(row.title + (row.stateWord ? " " + *row.stateWord : std::string()));
    return words;
}

TEST(PreferencesView, OpensOnItsPaneSelectedAndShowsThatPage) {
    PreviewRenderer renderer;
    DashboardModel model;
    struct Case {
        PreferencesPane pane;
        std::string selected;
        std::string title;
    };
    const Case cases[] = {
        {PreferencesPane::general(), "General", "General"},
        {PreferencesPane::module(ModuleKind::weather), "Weather", "Weather"},
        {PreferencesPane::module(ModuleKind::cpu), "CPU & GPU", "CPU & GPU"},
        {PreferencesPane::about(), "About Varnel", "About Varnel"},
    };
    // Each case builds a fresh view on the shared model; both the sidebar's current row and the
    // shown page must match the pane it opened on.
    for (const Case& c : cases) {
        PreferencesView view(model, c.pane, renderer.renderer(), {});
        EXPECT_EQ(selectedTitle(view), c.selected);
        EXPECT_EQ(pageTitle(view), c.title);
    }
    // The weather page is also checked for the weather form among its descendants, not only for
    // its title.
    PreferencesView weather(model, PreferencesPane::module(ModuleKind::weather), renderer.renderer(), {});
    const auto* pane = dynamic_cast<WeatherSettingsPane*>(weather.page());
    ASSERT_NE(pane, nullptr);
    // The widgets have no meta-object of their own: the form is found by its C++ type.
    const QList<QWidget*> widgets = pane->findChildren<QWidget*>();
    EXPECT_TRUE(std::ranges::any_of(widgets, [](QWidget* w) {
        return dynamic_cast<WeatherSettingsView*>(w);
    })) << "the weather form under the module's title";
}

TEST(PreferencesView, AnEmptySelectionShowsGeneralAndAClickShowsThePageOfTheRow) {
    PreviewRenderer renderer;
    DashboardModel model;
    PreferencesView view(model, PreferencesPane::performance(), renderer.renderer(), {});
    // Clearing the selection through the window model must, after an event-loop turn, show General
    // while leaving no sidebar row current.
    view.windowModel().select(std::nullopt);
    QApplication::processEvents();
    EXPECT_EQ(pageTitle(view), "General");
    EXPECT_EQ(view.sidebar()->currentRow(), -1);

    // A row chosen in the sidebar must flow back into the window model's selection and on to the
    // page.
    view.sidebar()->setCurrentRow(view.sidebar()->indexOf(PreferencesPane::module(ModuleKind::network)));
    QApplication::processEvents();
    EXPECT_EQ(view.windowModel().selection(), PreferencesPane::module(ModuleKind::network));
    EXPECT_EQ(pageTitle(view), "Network");
}

TEST(PreferencesView, ABatteryPageWithoutABatteryRowAndRowsThatFollowTheModules) {
    PreviewRenderer renderer;
    DashboardModel model;
    // With no battery present, the Battery page still opens, but the sidebar has no battery row to
    // select, so the current row is -1 and the module rows leave battery out.
    model.battery.setIsPresent(false);
    PreferencesView view(model, PreferencesPane::module(ModuleKind::battery), renderer.renderer(), {});
    EXPECT_EQ(pageTitle(view), "Battery");
    EXPECT_EQ(view.sidebar()->currentRow(), -1);
    EXPECT_EQ(moduleRowWords(view), (std::vector<std::string>{"CPU & GPU", "Memory", "Network",
                                                              "Disks Hidden", "Sensors Off", "Weather Off"}));

    // CPU turned off, Sensors on, and the modules at positions 1 and 2 swapped, which the expected
    // rows show as Memory and Network trading places; the rows must follow after one event-loop
    // turn while the page stays Battery.
    model.preferences.update(ModuleKind::cpu, [](ModuleSettings& s) { s.isEnabled = false; });
    model.preferences.update(ModuleKind::sensors, [](ModuleSettings& s) { s.isEnabled = true; });
    std::vector<ModuleSettings> modules = model.preferences.modules();
    std::swap(modules[1], modules[2]);
    model.preferences.setModules(modules);
    QApplication::processEvents();
    EXPECT_EQ(moduleRowWords(view), (std::vector<std::string>{"CPU & GPU Hidden", "Network", "Memory",
                                                              "Disks Hidden", "Sensors", "Weather Off"}));
    EXPECT_EQ(pageTitle(view), "Battery");
}

TEST(PreferencesView, SizesFocusAndBackgrounds) {
    PreviewRenderer renderer;
    DashboardModel model;
    for (const AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        PreferencesView view(model, PreferencesPane::general(), renderer.renderer(), {});
        view.setAppearancePreference(isDark(appearance) ? AppearancePreference::dark
                                                        : AppearancePreference::light);
        view.resize(720, 520);
        view.show();
        // The window is made active so the sidebar can take focus.
        QApplication::setActiveWindow(&view);
        QApplication::processEvents();
        // The minimum size equals the size asked for, and the sidebar keeps a width of 200.
        EXPECT_EQ(view.minimumSize(), QSize(720, 520));
        EXPECT_EQ(view.sidebar()->width(), 200);
        EXPECT_TRUE(view.sidebar()->hasFocus());
        const QImage image = view.grab().toImage();
        // The grab is in device pixels, so point coordinates are scaled: at a ratio of 2 the
        // sidebar probe reads pixel (200, 1000).
        const double scale = image.devicePixelRatio();
        // (100, 500) lies inside the 200-wide sidebar and must show the sidebar background; (700,
        // 500) lies in the page area and must show the popover background, each resolved for the
        // appearance under test.
        EXPECT_EQ(image.pixelColor(static_cast<int>(100 * scale), static_cast<int>(500 * scale)),
                  QColor::fromRgb(VNColor::sidebarBackgroundPair.hex(appearance)));
        EXPECT_EQ(image.pixelColor(static_cast<int>(700 * scale), static_cast<int>(500 * scale)),
                  QColor::fromRgb(VNColor::popoverBackgroundPair.hex(appearance)));
    }
}

}  // namespace preferences_view_tests
}  // namespace varnel
