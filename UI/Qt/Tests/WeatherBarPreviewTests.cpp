// The weather status item's preview: the picture the strip's item draws, pixel for pixel, and golden
// pictures of the six menu bar styles in the light and dark appearances and as the template itself.

#include "UI/Qt/Weather/WeatherBarPreview.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstring>
#include <string>
#include "UI/MenuBar/MenuBarSnapshot.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Values/ModuleSettings.h"
#include "UI/ViewModels/DashboardModel.h"
#include "UI/Weather/WeatherPreviewData.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {
namespace weather_bar_preview_tests {

using namespace std::chrono_literals;

bool sameBytes(const Bitmap& a, const Bitmap& b) {
    return a.width() == b.width() && a.height() == b.height() && a.scale() == b.scale() &&
           a.bytesPerRow() == b.bytesPerRow() &&
           std::memcmp(a.bytes(), b.bytes(), static_cast<std::size_t>(a.bytesPerRow()) * a.height()) == 0;
}

TEST(WeatherBarPreview, DrawsTheStatusItemsPictureOfTheSameContent) {
    PreviewRenderer qt;
    // The status item takes its content at the time of the redraw: the sample is made for the
    // present, so both show the same 18°, 19° and 9°.
    const Date now = std::chrono::system_clock::now();
    WeatherSettings settings = WeatherPreviewData::settings();
    settings.barFormat = WeatherBarFormat::iconTemperatureHighLow;
    DashboardModel model;
    model.preferences.setWeather(settings);
    model.weather.setSource(
        WeatherStore::fixed(WeatherPreviewData::report(WeatherPreviewData::madrid(), now), settings));
    const WeatherBarContent content = model.weather.barContent(settings, now);
    ASSERT_EQ(content.parts.size(), 3u);

    WeatherBarPreview preview(content, qt.renderer());
    EXPECT_EQ(preview.accessibleName().toStdString(), content.accessibilityLabel);
    for (const AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        SCOPED_TRACE(isDark(appearance) ? "dark" : "light");
        setAppearance(&preview, appearance);
        const MenuBarSnapshot item = MenuBarSnapshot::make(
            ModuleKind::weather, model, ModuleSettings::defaults(ModuleKind::weather).menuBar, 2);
        ASSERT_EQ(item.parts, content.parts);
        const BarImage strip = qt.renderer().image(item, isDark(appearance));
        const long before = qt.renderer().renderCount();
        const BarImage& shown = preview.image();
        EXPECT_EQ(qt.renderer().renderCount(), before + 1);
        EXPECT_EQ(shown.size, strip.size);
        EXPECT_TRUE(shown.isTemplate);
        // The offscreen screen has one pixel per point: the preview still draws two.
        EXPECT_EQ(shown.bitmap.scale(), 2);
        EXPECT_TRUE(sameBytes(shown.bitmap, strip.bitmap));
        EXPECT_EQ(preview.sizeHint(), QSize(static_cast<int>(strip.size.width), 22));
    }

    WeatherBarContent other = content;
    other.accessibilityLabel = "Weather in Madrid, 20°";
    preview.setContent(other);
    EXPECT_EQ(preview.accessibleName().toStdString(), "Weather in Madrid, 20°");
}

// The preview as the settings window shows it: rendered into a picture of two pixels per point.
QImage shown(WeatherBarPreview& preview, AppearanceVariant appearance) {
    setAppearance(&preview, appearance);
    preview.resize(preview.sizeHint());
    QImage picture(preview.size() * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    preview.render(&picture);
    picture.setDevicePixelRatio(1);
    return golden::onBackground(picture, appearance);
}

TEST(WeatherBarPreview, EveryStyleMatchesItsGoldenPictureInEachAppearance) {
    PreviewRenderer qt;
    const Date now = Date(std::chrono::sys_days{std::chrono::June / 10 / 2026}) + 13h + 20min;
    const WeatherReport report = WeatherPreviewData::report(WeatherPreviewData::madrid(), now);
    for (const WeatherBarFormat format : allWeatherBarFormats) {
        const std::string name(toString(format));
        SCOPED_TRACE(name);
        const WeatherBarContent content = WeatherBarContent::make(&report, WeatherPreviewData::madrid(),
                                                                  format, WeatherUnits::metric(), now);
        WeatherBarPreview preview(content, qt.renderer());
        golden::expectGolden(shown(preview, AppearanceVariant::light), "weather-bar", name + "-light");
        golden::expectGolden(shown(preview, AppearanceVariant::dark), "weather-bar", name + "-dark");
        golden::expectGolden(golden::imageOf(content.image(qt.renderer(), false, 2).bitmap), "weather-bar",
                             name + "-template");
    }
}

}  // namespace weather_bar_preview_tests
}  // namespace varnel
