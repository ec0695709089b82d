/*
 * Checks what QtSymbolImages draws for weather symbols. Every layer of every condition symbol must
 * leave ink at each size, and the whole image must be cropped to its ink. Layers cut from one SVG
 * must add up to a direct QSvgRenderer drawing. The sun or moon must keep a gap from the cloud.
 * Layers must take exact colours per appearance. Cached images must not be drawn twice. Golden
 * sheets cover every symbol, the rise/set symbols, moon phases and wind arrows. conditionSymbols
 * supplies the deduplicated names that the first test and the sheet iterate.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "UI/Qt/QtCanvas.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Qt/WeatherHeroFont.h"
#include "UI/Values/VNColor.h"
#include "UI/Weather/VNWeather.h"
#include "UI/Weather/WeatherSymbol.h"
#include "Weather/Astronomy/MoonPhase.h"

namespace varnel {
namespace weather_symbol_images_tests {

// The condition symbols in the order of the conditions, each once.
std::vector<std::string_view> conditionSymbols() {
    // For each condition, the day name is asked before the night name, and a name is kept only the
    // first time it appears. A condition whose day and night names match adds one entry; otherwise
    // it adds two.
    std::vector<std::string_view> names;
    for (WeatherCondition condition : allWeatherConditions) {
        for (bool day : {true, false}) {
            const std::string_view name = symbolName(condition, day);
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

// Drops the top byte of a 32-bit pixel, the alpha, and keeps the 24 colour bits. The colour test
// uses it to count opaque pixels by colour.
std::uint32_t rgb(std::uint32_t pixel) { return pixel & 0x00FFFFFF; }

TEST(WeatherSymbolImages, EveryLayerOfEverySymbolDrawsAtEverySize) {
    QtSymbolImages images;
    const auto names = conditionSymbols();
    // Eighteen distinct names is the count this test expects from conditionSymbols.
    ASSERT_EQ(names.size(), 18u);
    for (std::string_view name : names) {
        const auto layers = SymbolTable::layers(name);
        ASSERT_FALSE(layers.empty()) << name;
        for (double size : {50.0, 18.0, 16.0, 14.0, 13.0}) {
            // One layer visible at a time: each has ink of its own.
            for (std::size_t shown = 0; shown < layers.size(); ++shown) {
                // Every layer gets black at alpha 0 except the one shown. Any ink found in the
                // image must therefore come from that layer alone.
                std::vector<Color> colors(layers.size(), Color::black(0));
                colors[shown] = Color::black();
                const Bitmap& image = images.layeredImage(name, colors, 2, size);
                ASSERT_FALSE(image.isEmpty()) << name << " " << size;
                EXPECT_TRUE(image.inkBounds()) << name << " layer " << shown << " at " << size;
            }
            // All of them: the ink reaches the image's edges, which are the symbol's ink box.
            const Bitmap& whole = images.image(name, Color::black(), 2, size);
            const auto ink = whole.inkBounds();
            ASSERT_TRUE(ink) << name;
            // These four checks allow at most 2 pixels of empty margin on each side. With a width
            // W, the ink must start at x ≤ 2 and reach maxX ≥ W − 2; the same holds vertically.
            EXPECT_LE(ink->x, 2) << name << " " << size;
            EXPECT_GE(ink->maxX(), whole.width() - 2) << name << " " << size;
            EXPECT_LE(ink->y, 2) << name << " " << size;
            EXPECT_GE(ink->maxY(), whole.height() - 2) << name << " " << size;
        }
    }
}

// The layers of a symbol drawn from one drawing add up to that drawing: each subpath went to one
// layer, in its place.
TEST(WeatherSymbolImages, LayersOfOneDrawingAddUpToIt) {
    QtSymbolImages images;
    int compared = 0;
    // Only layered symbols whose resource is a single .svg file are compared. The final count must
    // be exactly 15, so dropping or adding such a symbol changes the expectation.
    for (const LayeredSymbol& symbol : SymbolTable::layeredSymbols()) {
        const SymbolEntry* entry = SymbolTable::entry(symbol.name);
        ASSERT_NE(entry, nullptr) << symbol.name;
        if (!entry->resource.ends_with(".svg")) continue;  // composed of several drawings
        SCOPED_TRACE(std::string(symbol.name));
        const Bitmap& layered = images.image(symbol.name, Color::black(), 2, 50);
        ASSERT_FALSE(layered.isEmpty());
        // The reference image has the same pixel size as the layered one. The view box is set to
        // the entry's ink box, so the drawing fills the same area the layered image was cropped
        // to.
        QImage whole(layered.width(), layered.height(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        QSvgRenderer renderer(
            QStringLiteral(":/symbols/") +
            QString::fromUtf8(entry->resource.data(), static_cast<qsizetype>(entry->resource.size())));
        ASSERT_TRUE(renderer.isValid());
        renderer.setViewBox(
            QRectF(entry->inkBox.x, entry->inkBox.y, entry->inkBox.width, entry->inkBox.height));
        {
            // The painter lives in its own block so it ends, and finishes painting, before the
            // pixel loop reads `whole`.
            QPainter painter(&whole);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, whole.width(), whole.height()));
        }
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                // A pixel counts as different when the two alphas differ by more than 8 of 255,
                // which leaves room for antialiasing. Colour is ignored: only coverage is
                // compared.
                if (std::abs(qAlpha(whole.pixel(x, y)) - layered.alpha(x, y)) > 8) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
        ++compared;
    }
    EXPECT_EQ(compared, 15);
}

// The composed symbols: the sun or moon behind keeps a clear gap around the cloud in front, in
// colour and in one tone.
TEST(WeatherSymbolImages, ComposedSymbolsKeepAGapAroundTheirCloud) {
    QtSymbolImages images;
    // One pure colour per layer, so a pixel's channel tells which layer drew it. The test treats
    // red (shift 16) as the sun or moon and green (shift 8) as the cloud.
    const std::array<Color, 3> colors{Color::hex(0xFF0000), Color::hex(0x00FF00), Color::hex(0x0000FF)};
    for (std::string_view name : {"cloud.sun.rain.fill", "cloud.moon.rain.fill", "cloud.sun.bolt.fill"}) {
        SCOPED_TRACE(std::string(name));
        const Bitmap& image = images.layeredImage(name, colors, 2, 50);
        ASSERT_FALSE(image.isEmpty());
        // "Strong" means alpha above 200 and the chosen channel above 200: nearly opaque and
        // nearly that pure colour. Blended edge pixels fail it.
        const auto strong = [&](int x, int y, int shift) {
            const std::uint32_t pixel = image.pixel(x, y);
            return (pixel >> 24) > 200 && ((pixel >> shift) & 0xFF) > 200;
        };
        int sun = 0;
        int cloud = 0;
        int touching = 0;
        // Every strong cloud pixel scans the 7×7 square around itself; any strong red pixel inside
        // counts as touching. Neighbours outside the image are skipped by the bounds check.
        constexpr int gap = 3;  // pixels: the gap is 0.6 units, about 4.8 pixels here
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (strong(x, y, 16)) ++sun;
                if (!strong(x, y, 8)) continue;
                ++cloud;
                for (int dy = -gap; dy <= gap; ++dy) {
                    for (int dx = -gap; dx <= gap; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height() &&
                            strong(nx, ny, 16)) {
                            ++touching;
                        }
                    }
                }
            }
        }
        // These floors ensure both shapes were actually drawn, so a touching count of zero means a
        // real gap and not an empty image.
        EXPECT_GT(sun, 100);
        EXPECT_GT(cloud, 1000);
        EXPECT_EQ(touching, 0);
        // The one-tone image has the same shape, gaps included.
        const Bitmap& oneTone = images.image(name, Color::black(), 2, 50);
        ASSERT_EQ(oneTone.width(), image.width());
        int differing = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (std::abs(image.alpha(x, y) - oneTone.alpha(x, y)) > 1) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// Each case lists the exact RGB values its layers should get in one appearance. Only fully opaque
// pixels are counted, so antialiased edges are ignored. Every listed colour needs more than 20
// such pixels, and no unlisted colour may have any.
TEST(WeatherSymbolImages, LayersTakeTheirColoursLightAndDark) {
    QtSymbolImages images;
    const struct {
        std::string_view name;
        AppearanceVariant appearance;
        std::vector<std::uint32_t> colors;
    } cases[] = {
        {"cloud.rain.fill", AppearanceVariant::light, {0x7D8794, 0x1D7BD8}},
        {"cloud.rain.fill", AppearanceVariant::dark, {0xE9EEF4, 0x4AA8FF}},
        {"cloud.bolt.rain.fill", AppearanceVariant::light, {0x7D8794, 0x1D7BD8, 0xBA6E00}},
        {"thermometer.medium", AppearanceVariant::dark, {0xD3D8DE, 0xFF5A4E}},
        {"cloud.sun.fill", AppearanceVariant::light, {0x7D8794, 0xBA6E00}},
        {"moon.stars.fill", AppearanceVariant::dark, {0xF3EED9, 0xFFC53D}},
        {"sunrise.fill", AppearanceVariant::light, {0x7D8794}},
        {"sunrise.fill", AppearanceVariant::dark, {0x9BA6B3}},
    };
    for (const auto& c : cases) {
        const WeatherSymbol symbol(c.name, 50);
        const Bitmap& image = images.layeredImage(c.name, symbol.layerColors(c.appearance), 2, 50);
        // `operator[]` inserts 0 for a listed colour that never appears, so the GT check fails
        // instead of throwing. Such entries are listed colours and so never add to `others`.
        std::map<std::uint32_t, int> opaque;
        for (std::uint32_t pixel : image.pixels()) {
            if (pixel >> 24 == 255) ++opaque[rgb(pixel)];
        }
        for (std::uint32_t color : c.colors) {
            EXPECT_GT(opaque[color], 20) << c.name << " lacks " << std::hex << color;
        }
        int others = 0;
        for (const auto& [color, count] : opaque) {
            if (std::find(c.colors.begin(), c.colors.end(), color) == c.colors.end()) others += count;
        }
        EXPECT_EQ(others, 0) << c.name;
    }
}

// The first layered image draws 3 drawings. The same name, colours, 2 and size must return the
// very same object, by address, without raising the counter. Dark colours must give a different
// image.
TEST(WeatherSymbolImages, CachedImagesRenderNoDrawingAgain) {
    QtSymbolImages images;
    const WeatherSymbol symbol("cloud.sun.rain.fill", 50);
    const std::vector<Color> colors = symbol.layerColors(AppearanceVariant::light);
    const Bitmap& first = images.layeredImage(symbol.name(), colors, 2, 50);
    const std::uint64_t rendered = images.drawingsRendered();
    EXPECT_EQ(rendered, 3u);
    EXPECT_EQ(&images.layeredImage(symbol.name(), colors, 2, 50), &first);
    EXPECT_EQ(images.drawingsRendered(), rendered);
    EXPECT_NE(&images.layeredImage(symbol.name(), symbol.layerColors(AppearanceVariant::dark), 2, 50),
              &first);
}

// Prints the measured ratios so they can be read in the test log. It checks loose bounds: cap
// height between 0.6 and 0.8, ascender above cap height and below 1.1. It also checks that the
// metric cap height is exactly the ratio times 64.
TEST(WeatherSymbolImages, HeroFontRatiosOfThePinnedFont) {
    const VNWeather::HeroFontRatios ratios = heroFontRatios();
    const VNWeather::HeroMetrics& metrics = heroMetrics();
    std::printf(
        "hero font ratios: cap height %.4f, ascender %.4f; cap/ascender %.4f, cap height %.2f pt, "
        "cap block %.2f, block offset %.2f, cap offset %.2f\n",
        ratios.capHeight, ratios.ascender, metrics.capToAscender, metrics.capHeight, metrics.capBlock,
        metrics.blockOffset, metrics.capOffset);
    EXPECT_GT(ratios.capHeight, 0.6);
    EXPECT_LT(ratios.capHeight, 0.8);
    EXPECT_GT(ratios.ascender, ratios.capHeight);
    EXPECT_LT(ratios.ascender, 1.1);
    EXPECT_DOUBLE_EQ(metrics.capHeight, ratios.capHeight * 64);
}

// Every weather symbol in its colours at the hero, day, hour and event sizes, then in one tone at
// the menu bar's 13 pt; below them the rise and set symbols, the moon phases in sky text and wind
// arrows. Compared with the goldens in light and dark.
QImage weatherSheet(AppearanceVariant appearance) {
    // The sheet is one 64-point column per name, 18 × 64 = 1152 points wide. It is as tall as the
    // six row heights added up, 68+28+26+24+24+34 = 204 points, and is drawn at 2.
    QtSymbolImages images;
    const auto names = conditionSymbols();
    constexpr double cell = 64;
    const std::array<double, 4> sizes{50, 18, 16, 14};
    const std::array<double, 6> rowHeights{68, 28, 26, 24, 24, 34};
    double height = 0;
    for (double h : rowHeights)
        height += h;
    const Size sheet{cell * static_cast<double>(names.size()), height};
    Bitmap bitmap = *Bitmap::make(sheet, 2);
    {
        QtCanvas canvas(bitmap);
        canvas.setFillColor(VNColor::popoverBackground.resolve(appearance));
        canvas.fillPath(CanvasPath().addRect({0, 0, sheet.width, sheet.height}));
        const Color ink = isDark(appearance) ? Color::white(0.85) : Color::black(0.85);
        double top = 0;
        // Rows 0–3 draw the coloured symbols at the four sizes. Row 4 draws them in one tone at
        // the menu-bar size. The loop leaves `top` at 170, where the sixth row of 34 points
        // begins.
        for (std::size_t row = 0; row < 5; ++row) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                const double x = static_cast<double>(i) * cell;
                if (row < sizes.size()) {
                    const WeatherSymbol symbol(names[i], sizes[row]);
                    const Size size = symbol.imageSize();
                    // Each symbol is centred in its cell and row. For example, a 50-point-wide
                    // image in a 64-point cell starts 7 points in, and a 50-point-high one in the
                    // 68-point row starts 9 points down.
                    symbol.draw(canvas, images,
                                {x + (cell - size.width) / 2, top + (rowHeights[row] - size.height) / 2}, 2,
                                appearance);
                } else {
                    const Size size = SymbolTable::size(names[i]);
                    drawMonochromeSymbol(
                        canvas, images, names[i], SymbolTable::menuBarPointSize,
                        {x + (cell - size.width) / 2, top + (rowHeights[row] - size.height) / 2}, ink, 2);
                }
            }
            top += rowHeights[row];
        }
        // The last row runs left to right from x = 8: each event symbol advances by its width plus
        // 12, each moon phase by 26, each wind arrow by 24. Everything is placed at top + 6,
        // except the arrows at top + 16 and x + 8.
        double x = 8;
        for (std::string_view name : {"sunrise.fill", "sunset.fill", "moonrise.fill", "moonset.fill"}) {
            const WeatherSymbol symbol(name, VNWeather::eventSymbolSize);
            symbol.draw(canvas, images, {x, top + 6}, 2, appearance);
            x += symbol.imageSize().width + 12;
        }
        for (MoonPhase phase : allMoonPhases) {
            drawMonochromeSymbol(canvas, images, symbolName(phase), VNWeather::moonPhaseSymbol.size,
                                 {x, top + 6}, VNWeather::skyText.resolve(appearance), 2);
            x += 26;
        }
        for (double direction : {0.0, 45.0, 90.0, 180.0, 270.0}) {
            drawWindArrow(canvas, images, direction, {x + 8, top + 16}, VNWeather::ornament.size,
                          VNWeather::skyText.resolve(appearance), 2);
            x += 24;
        }
    }
    // golden::imageOf turns the Bitmap into the QImage the golden comparison takes.
    return golden::imageOf(bitmap);
}

// Each appearance is compared against its own golden file, named with a "-light" or "-dark"
// suffix.
TEST(WeatherSymbolImages, GoldenSheets) {
    golden::expectGolden(weatherSheet(AppearanceVariant::light), "weather-symbols", "weather-symbols-light");
    golden::expectGolden(weatherSheet(AppearanceVariant::dark), "weather-symbols", "weather-symbols-dark");
}

}  // namespace weather_symbol_images_tests
}  // namespace varnel
