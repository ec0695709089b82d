// The weather settings form offscreen: its controls write through the binding once each, the
// interval is normalised when the form is shown, and the preview follows the style and units.

#include "UI/Qt/Weather/WeatherSettingsView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Qt/Weather/WeatherBarPreview.h"
#include "UI/ViewModels/PreferencesViewModel.h"
#include "UI/Weather/WeatherPreviewData.h"
#include "Weather/Service/VarnelServer.h"

namespace varnel {
namespace weather_settings_view_tests {

// Fixture that owns the renderer the view draws with and the view model holding the settings, and
// counts writes. The view reads through getSettings and writes through setSettings, so `writes`
// counts every write the form makes, including any it makes while being built.
struct FormFixture {
    PreviewRenderer qt;
    PreferencesViewModel preferences;
    // Raised only inside the setSettings lambda; the tests compare it after each step to show how
    // many writes a control caused.
    int writes = 0;

    explicit FormFixture(WeatherSettings settings) { preferences.setWeather(std::move(settings)); }

    // The lambdas capture `this`, so the fixture must outlive any view built from these inputs.
    // With the default `false`, the service picker holds a single choice, which the first test
    // checks.
    WeatherSettingsPaneInputs inputs(bool offersOpenMeteo = false) {
        WeatherSettingsPaneInputs inputs;
        inputs.title = "Weather";
        inputs.getSettings = [this] { return preferences.weather(); };
        inputs.setSettings = [this](WeatherSettings settings) {
            ++writes;
            preferences.setWeather(std::move(settings));
        };
        inputs.offersOpenMeteo = offersOpenMeteo;
        return inputs;
    }
};

// One pass of the event loop. The tests run it after a write and before they read the preview
// parts, the footer or the enabled state.
void settle() { QCoreApplication::processEvents(); }

// Joins every footer note's text with no separator, so a later `find` can match a phrase inside
// one note or across the join of two notes.
std::string footerText(const FormSection& section) {
    std::string text;
    for (const FormText* note : section.footerNotes())
        text += note->text();
    return text;
}

// Each step expects `writes` to rise by the number of controls touched: style 1, temperature unit
// 2, the other three units 5, interval 6, switch 7.
TEST(WeatherSettingsView, EachControlWritesOnceAndThePreviewFollowsStyleAndUnits) {
    FormFixture f(WeatherPreviewData::settings());
    WeatherSettingsView view(f.inputs(), f.qt.renderer());
    EXPECT_EQ(f.writes, 0) << "60 minutes is a MET Norway choice: nothing to normalise";
    ASSERT_FALSE(view.previewRow()->isHidden());
    EXPECT_EQ(view.preview()->content().parts.size(), 2u);
    EXPECT_EQ(view.servicePicker()->count(), 1) << "Open-Meteo is not offered";

    // Style index 3 is iconTemperatureHighLow. The preview grows from 2 parts to 3, and its middle
    // part becomes a text part holding two strings.
    view.stylePicker()->onSelect(3);
    EXPECT_EQ(f.writes, 1);
    EXPECT_EQ(f.preferences.weather().barFormat, WeatherBarFormat::iconTemperatureHighLow);
    settle();
    const std::vector<BarPart>& parts = view.preview()->content().parts;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1], (BarPart{BarPart::Text{"18°", "88°"}}));

    // Temperature index 1 is fahrenheit. Only the first string of the middle part changes, from
    // "18°" to "65°", while "88°" stays.
    view.unitPickers()[0]->onSelect(1);
    EXPECT_EQ(f.writes, 2);
    EXPECT_EQ(f.preferences.weather().units.temperature, WeatherUnits::Temperature::fahrenheit);
    settle();
    EXPECT_EQ(view.preview()->content().parts[1], (BarPart{BarPart::Text{"65°", "88°"}}));

    view.unitPickers()[1]->onSelect(3);
    view.unitPickers()[2]->onSelect(1);
    view.unitPickers()[3]->onSelect(1);
    EXPECT_EQ(f.writes, 5);
    EXPECT_EQ(f.preferences.weather().units.speed, WeatherUnits::Speed::knots);
    EXPECT_EQ(f.preferences.weather().units.pressure, WeatherUnits::Pressure::millimetresOfMercury);
    EXPECT_EQ(f.preferences.weather().units.distance, WeatherUnits::Distance::miles);

    // Index 2 of 30, 60, 120 gives 120 minutes. The footer writes this as "2 h" with a narrow
    // no-break space, so the match needs that exact character.
    view.intervalPicker()->onSelect(2);  // 30, 60, 120, …
    EXPECT_EQ(f.writes, 6);
    EXPECT_EQ(f.preferences.weather().intervalMinutes.value(), 120);
    settle();
    EXPECT_NE(footerText(*view.showSection()).find("at most once every 2\u202Fh"), std::string::npos);

    // Off: every control stays usable.
    view.showSwitch()->click();
    // The switch turns `isEnabled` off with one write. The loop then checks that the service,
    // interval and style pickers are still enabled.
    EXPECT_EQ(f.writes, 7);
    EXPECT_FALSE(f.preferences.weather().isEnabled);
    settle();
    for (const QWidget* control : {static_cast<const QWidget*>(view.servicePicker()),
                                   static_cast<const QWidget*>(view.intervalPicker()),
                                   static_cast<const QWidget*>(view.stylePicker())})
        EXPECT_TRUE(control->isEnabled());
}

// Fifteen minutes is not among the default service's choices. The view is expected to replace it
// with its first choice, 30, while it is being built.
TEST(WeatherSettingsView, AnIntervalTheServiceDoesNotOfferFallsToItsFirstChoice) {
    WeatherSettings settings = WeatherPreviewData::settings();
    settings.intervalMinutes = 15;
    FormFixture f(settings);
    WeatherSettingsView view(f.inputs(), f.qt.renderer());
    // One write before any control is touched: the normalisation happens in the constructor.
    EXPECT_EQ(f.writes, 1);
    EXPECT_EQ(f.preferences.weather().intervalMinutes.value(), 30);

    // Open-Meteo offered directly: choosing it keeps 30 (one of its choices); MET Norway again keeps
    // it too.
    FormFixture g(settings);
    // With Open-Meteo offered there are two services. Picking index 1 writes once, so `writes`
    // goes from 1 to 2. The 30 minutes stays because Open-Meteo lists it, and the interval picker
    // grows to 5 choices.
    WeatherSettingsView offered(g.inputs(true), g.qt.renderer());
    EXPECT_EQ(g.writes, 1);
    ASSERT_EQ(offered.servicePicker()->count(), 2);
    offered.servicePicker()->onSelect(1);
    settle();
    EXPECT_EQ(g.preferences.weather().provider, WeatherProviderID::openMeteo);
    EXPECT_EQ(g.preferences.weather().intervalMinutes.value(), 30);
    EXPECT_EQ(offered.intervalPicker()->count(), 5) << "Open-Meteo directly offers 15 minutes";
    EXPECT_EQ(g.writes, 2);
}

// With no locations and no primary location, the preview row is hidden and the style picker offers
// 6 styles.
TEST(WeatherSettingsView, WithoutAPlaceTheMenuBarSectionHasTheStyleAlone) {
    WeatherSettings settings = WeatherPreviewData::settings();
    settings.locations.clear();
    settings.primaryLocationID.reset();
    FormFixture f(settings);
    WeatherSettingsView view(f.inputs(), f.qt.renderer());
    EXPECT_TRUE(view.previewRow()->isHidden());
    EXPECT_EQ(view.stylePicker()->count(), 6);
}

// The form as the settings window shows it, 480 points wide, at two pixels per point.
QImage picture(WeatherSettingsView& view, AppearanceVariant appearance) {
    // The appearance is set and refresh runs before the size is read, so the height comes from
    // sizeHint after both.
    setAppearance(&view, appearance);
    view.refresh();
    view.resize(480, view.sizeHint().height());
    // The buffer is twice the widget's size in pixels: 480 points wide gives 960 pixels. Ratio 2
    // makes render paint at two pixels per point. Setting the ratio back to 1 hands the golden
    // comparison plain pixel dimensions.
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    view.render(&image);
    image.setDevicePixelRatio(1);
    return golden::onBackground(image, appearance);
}

// Three cases, each drawn light and dark, with "-light"/"-dark" added to the golden name. The
// cases are default settings, the preview settings with the high/low style, and the preview
// settings on Open-Meteo with server access attached.
TEST(WeatherSettingsView, MatchesItsGoldenPicturesInLightAndDark) {
    WeatherSettings off;
    WeatherSettings madrid = WeatherPreviewData::settings();
    madrid.barFormat = WeatherBarFormat::iconTemperatureHighLow;
    WeatherSettings server = WeatherPreviewData::settings();
    server.provider = WeatherProviderID::openMeteo;
    struct Case {
        const char* name;
        WeatherSettings settings;
        std::shared_ptr<WeatherServerAccess> server;
    };
    // A single access object that offers Open-Meteo. Only the third case passes it; the other two
    // pass nullptr.
    auto access = std::make_shared<WeatherServerAccess>();
    access->baseURL = "https://weather.varnel.test";
    access->offersOpenMeteo = true;
    for (const Case& c :
         {Case{"off-without-places", off, nullptr}, Case{"madrid-high-and-low", madrid, nullptr},
          Case{"through-the-server", server, access}}) {
        SCOPED_TRACE(c.name);
        FormFixture f(c.settings);
        WeatherSettingsPaneInputs inputs = f.inputs();
        inputs.server = c.server;
        WeatherSettingsView view(inputs, f.qt.renderer());
        settle();
        for (const AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark})
            golden::expectGolden(picture(view, appearance), "weather-settings",
                                 std::string(c.name) + (isDark(appearance) ? "-dark" : "-light"));
    }
}

}  // namespace weather_settings_view_tests
}  // namespace varnel
