/*
 * Tests how weather conditions map to symbol names, palettes and drawing. RecordingSymbols logs
 * each image request and RecordingCanvas captures canvas calls, so each test can check which
 * symbol was asked for, in which colours, at which point size and scale, and where the single
 * resulting image was drawn. The tables list, for every condition and symbol, the day and night
 * names, the palette roles and the resolved light and dark layer colours. Their sizes are checked
 * against allWeatherConditions and against the set of names in use, so a new condition or symbol
 * without a row makes a test fail. The last test pins the VNWeather colour tokens and the hero
 * temperature metrics.
 */
#include "UI/Weather/WeatherSymbol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include "UI/Drawing/RecordingCanvas.h"
#include "UI/Weather/VNWeather.h"
#include "Weather/Astronomy/MoonPhase.h"

namespace varnel {
namespace weather_symbol_tests {

using namespace VNWeather;

// Blank images of the table's size; remembers what each request asked for.
class RecordingSymbols final : public SymbolImages {
public:
    // One entry per image request, with the colours in the order the caller passed them.
    struct Request {
        std::string name;
        std::vector<Color> colors;
        double pointSize = 0;
        double scale = 0;
    };

    // A single-colour request is logged as a one-element colour list, so both kinds of request
    // compare the same way.
    const Bitmap& image(std::string_view name, Color color, double scale, double pointSize) override {
        return record(name, {color}, scale, pointSize);
    }
    const Bitmap& layeredImage(std::string_view name, std::span<const Color> colors, double scale,
                               double pointSize) override {
        return record(name, {colors.begin(), colors.end()}, scale, pointSize);
    }

    std::vector<Request> requests;

private:
    // Each call appends a request and returns a new blank bitmap sized from the symbol table. The
    // bitmaps are held by unique_ptr, so references returned earlier stay valid when images_
    // grows. If Bitmap::make fails, the shared empty bitmap is returned.
    const Bitmap& record(std::string_view name, std::vector<Color> colors, double scale, double pointSize) {
        // The initialiser follows the order of the fields in Request, which is pointSize then
        // scale, not the order of the parameters.
        requests.push_back({std::string(name), std::move(colors), pointSize, scale});
        auto made = Bitmap::make(SymbolTable::size(name, pointSize), scale);
        if (!made) return empty_;
        images_.push_back(std::make_unique<Bitmap>(std::move(*made)));
        return *images_.back();
    }
    Bitmap empty_;
    std::vector<std::unique_ptr<Bitmap>> images_;
};

TEST(WeatherSymbol, ConditionsHaveTheirDayAndNightSymbols) {
    const struct {
        WeatherCondition condition;
        std::string_view day;
        std::string_view night;
    } table[] = {
        {WeatherCondition::clear, "sun.max.fill", "moon.stars.fill"},
        {WeatherCondition::mostlyClear, "cloud.sun.fill", "cloud.moon.fill"},
        {WeatherCondition::partlyCloudy, "cloud.sun.fill", "cloud.moon.fill"},
        {WeatherCondition::mostlyCloudy, "cloud.fill", "cloud.fill"},
        {WeatherCondition::cloudy, "cloud.fill", "cloud.fill"},
        {WeatherCondition::fog, "cloud.fog.fill", "cloud.fog.fill"},
        {WeatherCondition::drizzle, "cloud.drizzle.fill", "cloud.drizzle.fill"},
        {WeatherCondition::lightRain, "cloud.rain.fill", "cloud.rain.fill"},
        {WeatherCondition::rain, "cloud.rain.fill", "cloud.rain.fill"},
        {WeatherCondition::heavyRain, "cloud.heavyrain.fill", "cloud.heavyrain.fill"},
        {WeatherCondition::showers, "cloud.sun.rain.fill", "cloud.moon.rain.fill"},
        {WeatherCondition::freezingRain, "cloud.sleet.fill", "cloud.sleet.fill"},
        {WeatherCondition::sleet, "cloud.sleet.fill", "cloud.sleet.fill"},
        {WeatherCondition::lightSnow, "cloud.snow.fill", "cloud.snow.fill"},
        {WeatherCondition::snow, "cloud.snow.fill", "cloud.snow.fill"},
        {WeatherCondition::heavySnow, "snowflake", "snowflake"},
        {WeatherCondition::snowShowers, "cloud.snow.fill", "cloud.snow.fill"},
        {WeatherCondition::thunderstorm, "cloud.sun.bolt.fill", "cloud.bolt.rain.fill"},
        {WeatherCondition::hail, "cloud.hail.fill", "cloud.hail.fill"},
        {WeatherCondition::unknown, "thermometer.medium", "thermometer.medium"},
    };
    // Each condition needs exactly one row; conditions with no sun or moon in their symbol use the
    // same name by day and by night.
    ASSERT_EQ(std::size(table), allWeatherConditions.size());
    for (const auto& row : table) {
        EXPECT_EQ(symbolName(row.condition, true), row.day) << toString(row.condition);
        EXPECT_EQ(symbolName(row.condition, false), row.night) << toString(row.condition);
        // Every condition's symbol has a size: none gives the status item a 0 × 0 picture.
        EXPECT_GT(SymbolTable::size(row.day).width, 0) << row.day;
        EXPECT_GT(SymbolTable::size(row.night).width, 0) << row.night;
    }
}

TEST(WeatherSymbol, PalettesFollowTheTable) {
    const struct {
        std::string_view name;
        std::vector<AdaptiveColor> colors;
    } table[] = {
        {"sun.max.fill", {symbolSun}},
        {"moon.stars.fill", {symbolSlateText, symbolSun}},
        {"cloud.sun.fill", {symbolSlate, symbolSun}},
        {"cloud.moon.fill", {symbolSlate, symbolSlateText}},
        {"cloud.fog.fill", {symbolSlate, symbolSlate}},
        {"cloud.drizzle.fill", {symbolSlate, symbolSky}},
        {"cloud.rain.fill", {symbolSlate, symbolSky}},
        {"cloud.heavyrain.fill", {symbolSlate, symbolSky}},
        {"cloud.sun.rain.fill", {symbolSlate, symbolSun, symbolSky}},
        {"cloud.moon.rain.fill", {symbolSlate, symbolSlateText, symbolSky}},
        {"cloud.bolt.rain.fill", {symbolSlate, symbolSky, symbolSun}},
        {"cloud.sun.bolt.fill", {symbolSlate, symbolSun, symbolSun}},
        {"cloud.sleet.fill", {symbolSlate, symbolSky}},
        {"cloud.snow.fill", {symbolSlate, symbolSky}},
        {"cloud.hail.fill", {symbolSlate, symbolSky}},
        {"snowflake", {symbolSky}},
        {"thermometer.medium", {symbolSlateText, symbolSky}},
        {"cloud.fill", {symbolSlate}},
        {"sunrise.fill", {symbolSlate}},
        {"no.such.symbol", {symbolSlate}},
    };
    for (const auto& row : table) {
        // Names the table does not list, such as sunrise.fill or an unknown name, fall back to
        // slate alone.
        const SymbolPalette found = palette(row.name);
        const std::span<const AdaptiveColor> colors = found.view();
        EXPECT_EQ(std::vector<AdaptiveColor>(colors.begin(), colors.end()), row.colors) << row.name;
    }
    // The sun's own pair, with no increased-contrast values of its own.
    EXPECT_EQ(symbolSun.resolve(AppearanceVariant::light), Color::hex(0xBA6E00));
    EXPECT_EQ(symbolSun.resolve(AppearanceVariant::dark), Color::hex(0xFFB547));
    // The increased-contrast variants resolve to the same colours as plain light and plain dark.
    EXPECT_EQ(symbolSun.resolve(AppearanceVariant::increasedLight), Color::hex(0xBA6E00));
    EXPECT_EQ(symbolSun.resolve(AppearanceVariant::increasedDark), Color::hex(0xFFB547));
}

// Each condition symbol draws its layers back to front in the palette's colours (light) and the
// roles' colours (dark), as one image at the symbol's size.
TEST(WeatherSymbol, ConditionSymbolsDrawTheirLayersInTheirColours) {
    const AppearanceVariant light = AppearanceVariant::light;
    const Color slate = symbolSlate.resolve(light);
    const Color slateText = symbolSlateText.resolve(light);
    const Color sky = symbolSky.resolve(light);
    const Color sun = symbolSun.resolve(light);
    // The dark expectations are fixed colours per role (cloud, sun, moon, rain), and the
    // thermometer has a pair of its own.
    const Color cloudD = Color::hex(0xE9EEF4);
    const Color sunD = Color::hex(0xFFC53D);
    const Color moonD = Color::hex(0xF3EED9);
    const Color rainD = Color::hex(0x4AA8FF);
    // Colours are listed in drawing order, back to front, which can differ from the palette's
    // order: cloud.sun.fill's palette lists slate and then sun, but its sun layer is requested
    // first.
    const struct {
        std::string_view name;
        std::vector<Color> light;
        std::vector<Color> dark;
    } table[] = {
        {"sun.max.fill", {sun}, {sunD}},
        {"moon.stars.fill", {slateText, sun}, {moonD, sunD}},
        {"cloud.sun.fill", {sun, slate}, {sunD, cloudD}},
        {"cloud.moon.fill", {slateText, slate}, {moonD, cloudD}},
        {"cloud.fill", {slate}, {cloudD}},
        {"cloud.fog.fill", {slate}, {cloudD}},
        {"cloud.drizzle.fill", {slate, sky}, {cloudD, rainD}},
        {"cloud.rain.fill", {slate, sky}, {cloudD, rainD}},
        {"cloud.heavyrain.fill", {slate, sky}, {cloudD, rainD}},
        {"cloud.sun.rain.fill", {sun, slate, sky}, {sunD, cloudD, rainD}},
        {"cloud.moon.rain.fill", {slateText, slate, sky}, {moonD, cloudD, rainD}},
        {"cloud.sleet.fill", {slate, sky}, {cloudD, rainD}},
        {"cloud.snow.fill", {slate, sky}, {cloudD, rainD}},
        {"snowflake", {sky}, {rainD}},
        {"cloud.sun.bolt.fill", {sun, slate, sun}, {sunD, cloudD, sunD}},
        {"cloud.bolt.rain.fill", {slate, sun, sky}, {cloudD, sunD, rainD}},
        {"cloud.hail.fill", {slate, sky}, {cloudD, rainD}},
        {"thermometer.medium", {slateText, sky}, {Color::hex(0xD3D8DE), Color::hex(0xFF5A4E)}},
    };
    // Collects every name any condition uses, by day or by night; the table must match this set in
    // size, and each row must be in it.
    std::set<std::string_view> names;
    for (WeatherCondition condition : allWeatherConditions) {
        names.insert(symbolName(condition, true));
        names.insert(symbolName(condition, false));
    }
    ASSERT_EQ(names.size(), std::size(table));
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(names.contains(row.name));
        // The table's colour count must equal the symbol's layer count.
        EXPECT_EQ(SymbolTable::layers(row.name).size(), row.light.size());
        for (const AppearanceVariant appearance : allAppearanceVariants) {
            RecordingSymbols images;
            RecordingCanvas canvas;
            // heroSymbolSize makes the requests at 50 points; the symbol is drawn at (10, 20) with
            // scale 2.
            const WeatherSymbol symbol(row.name, heroSymbolSize);
            symbol.draw(canvas, images, {10, 20}, 2, appearance);
            // However many layers a symbol has, it yields one image request and one drawImage
            // call.
            ASSERT_EQ(images.requests.size(), 1u);
            EXPECT_EQ(images.requests[0].name, row.name);
            EXPECT_EQ(images.requests[0].pointSize, 50);
            EXPECT_EQ(images.requests[0].scale, 2);
            // Dark variants are compared with the dark column; the increased-light variant gets no
            // colour check here.
            if (isDark(appearance)) {
                EXPECT_EQ(images.requests[0].colors, row.dark);
            } else if (appearance == light) {
                EXPECT_EQ(images.requests[0].colors, row.light);
            }
            const Size size = SymbolTable::size(row.name, 50);
            ASSERT_EQ(canvas.calls().size(), 1u);
            EXPECT_EQ(canvas.calls()[0].kind, CanvasCall::Kind::drawImage);
            // The rectangle is in points at the 50-point size and is not multiplied by the scale
            // of 2.
            EXPECT_EQ(canvas.calls()[0].numbers, (std::vector<double>{10, 20, size.width, size.height}));
        }
    }
}

TEST(WeatherSymbol, OtherSymbolsDrawInOneColour) {
    // The rise and set symbols have no layers: slate alone, light and dark.
    for (std::string_view name : {"sunrise.fill", "sunset.fill", "moonrise.fill", "moonset.fill"}) {
        for (const AppearanceVariant appearance : allAppearanceVariants) {
            RecordingSymbols images;
            RecordingCanvas canvas;
            // eventSymbolSize makes the requests at 14 points.
            WeatherSymbol(name, eventSymbolSize).draw(canvas, images, {0, 0}, 2, appearance);
            ASSERT_EQ(images.requests.size(), 1u);
            // The single slate colour is resolved for each appearance in turn.
            EXPECT_EQ(images.requests[0].colors, std::vector<Color>{symbolSlate.resolve(appearance)}) << name;
            EXPECT_EQ(images.requests[0].pointSize, 14);
        }
    }
    // The moon phases in sky text.
    for (MoonPhase phase : allMoonPhases) {
        RecordingSymbols images;
        RecordingCanvas canvas;
        const Color color = skyText.resolve(AppearanceVariant::dark);
        // The phase symbol is requested in the one colour given and drawn at (3, 4), at its
        // 14-point size.
        drawMonochromeSymbol(canvas, images, symbolName(phase), moonPhaseSymbol.size, {3, 4}, color, 2);
        ASSERT_EQ(images.requests.size(), 1u);
        EXPECT_EQ(images.requests[0].name, symbolName(phase));
        EXPECT_EQ(images.requests[0].colors, std::vector<Color>{color});
        const Size size = SymbolTable::size(symbolName(phase), 14);
        EXPECT_GT(size.width, 0);
        EXPECT_EQ(canvas.calls()[0].numbers, (std::vector<double>{3, 4, size.width, size.height}));
    }
}

TEST(WeatherSymbol, TheWindArrowTurnsAboutItsCentre) {
    // The arrow's size is taken at 9 points, and the drawn rectangle must match it.
    const Size size = SymbolTable::size("location.north.fill", 9);
    for (double direction : {0.0, 90.0, 225.0, 359.0}) {
        RecordingSymbols images;
        RecordingCanvas canvas;
        drawWindArrow(canvas, images, direction, {30, 40}, ornament.size, Color::black(), 2);
        const auto& calls = canvas.calls();
        // The sequence is save, a call with the centre (30, 40), rotate, drawing the image, then
        // restore.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[0].kind, CanvasCall::Kind::save);
        EXPECT_EQ(calls[1].numbers, (std::vector<double>{30, 40}));
        EXPECT_EQ(calls[2].kind, CanvasCall::Kind::rotate);
        // The rotation is the direction plus 180 degrees, in radians: for a direction of 90 that
        // gives 270 degrees, or 3π/2.
        EXPECT_DOUBLE_EQ(calls[2].numbers[0], (direction + 180) * std::numbers::pi / 180);
        // The image is placed so that its centre sits on the new origin, which makes it turn about
        // its own middle.
        EXPECT_EQ(calls[3].numbers,
                  (std::vector<double>{-size.width / 2, -size.height / 2, size.width, size.height}));
        // Restore undoes the translation and the rotation, so later drawing on the canvas is not
        // turned.
        EXPECT_EQ(calls[4].kind, CanvasCall::Kind::restore);
        EXPECT_EQ(images.requests[0].name, "location.north.fill");
    }
}

TEST(VNWeather, TokensAndHeroMetrics) {
    EXPECT_EQ(sky, color(PaletteColor::sky));
    EXPECT_EQ(skyText, textColor(PaletteColor::sky));
    EXPECT_EQ(VNWeather::precipitationText, textColor(PaletteColor::cobalt));
    EXPECT_EQ(goldText, textColor(PaletteColor::amber));
    EXPECT_EQ(noteText, textColor(PaletteColor::warning));
    EXPECT_EQ(lowText, VNColor::textSecondary);
    EXPECT_EQ(heroTemperature.size, 64);
    // The first ratio is the cap height and the second the ascender: at 64 points the cap height
    // is 46.72 and the block is 72.72, which give offsets of 38.36 and 25.36 after halving and
    // adding 2.
    const HeroMetrics metrics = HeroMetrics::of({0.73, 0.93});
    EXPECT_DOUBLE_EQ(metrics.capToAscender, 0.73 / 0.93);
    EXPECT_DOUBLE_EQ(metrics.capHeight, 0.73 * 64);
    EXPECT_DOUBLE_EQ(metrics.capBlock, 0.73 * 64 + 26);
    EXPECT_DOUBLE_EQ(metrics.blockOffset, (0.73 * 64 + 26) * 0.5 + 2);
    EXPECT_DOUBLE_EQ(metrics.capOffset, 0.73 * 64 * 0.5 + 2);
}

}  // namespace weather_symbol_tests
}  // namespace varnel
