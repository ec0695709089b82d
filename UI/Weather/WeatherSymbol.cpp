/*
 * Maps weather conditions to symbol names and colours the symbols for drawing. symbolName picks a
 * day or night name from a table indexed by the condition's enumeration value. palette looks up
 * light-appearance colours by exact name, and darkColor gives one colour per layer role.
 * WeatherSymbol joins these with SymbolTable's layers into one colour per layer and asks
 * SymbolImages for the image to draw. The free functions draw single-colour symbols and the wind
 * arrow turned about its centre.
 */
#include "UI/Weather/WeatherSymbol.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include "UI/Weather/VNWeather.h"

namespace varnel {

namespace {

// A condition's two names; an empty night name means the day name is used after dark too.
struct DayAndNight {
    std::string_view day;
    std::string_view night;
};

// By the order of the condition enumeration; an empty night name is the day's.
constexpr std::array<DayAndNight, allWeatherConditions.size()> conditionSymbols{{
    {"sun.max.fill", "moon.stars.fill"},
    {"cloud.sun.fill", "cloud.moon.fill"},
    {"cloud.sun.fill", "cloud.moon.fill"},
    {"cloud.fill", {}},
    {"cloud.fill", {}},
    {"cloud.fog.fill", {}},
    {"cloud.drizzle.fill", {}},
    {"cloud.rain.fill", {}},
    {"cloud.rain.fill", {}},
    {"cloud.heavyrain.fill", {}},
    {"cloud.sun.rain.fill", "cloud.moon.rain.fill"},
    {"cloud.sleet.fill", {}},
    {"cloud.sleet.fill", {}},
    {"cloud.snow.fill", {}},
    {"cloud.snow.fill", {}},
    {"snowflake", {}},
    {"cloud.snow.fill", {}},
    {"cloud.sun.bolt.fill", "cloud.bolt.rain.fill"},
    {"cloud.hail.fill", {}},
    {"thermometer.medium", {}},
}};

// Palettes are found by string equality, so a name here must match the names used in
// conditionSymbols exactly, or the symbol falls back to symbolSlate.
struct PaletteRow {
    std::string_view name;
    SymbolPalette palette;
};

using namespace VNWeather;

// Unused slots repeat the last colour given, so all three entries are valid while `count` says how
// many are meant: two(a, b) is {a, b, b} with count 2.
constexpr SymbolPalette one(AdaptiveColor a) { return {{a, a, a}, 1}; }
constexpr SymbolPalette two(AdaptiveColor a, AdaptiveColor b) { return {{a, b, b}, 2}; }
constexpr SymbolPalette three(AdaptiveColor a, AdaptiveColor b, AdaptiveColor c) { return {{a, b, c}, 3}; }

// Searched in order by palette(). It covers every name of conditionSymbols except "cloud.fill",
// which gets the symbolSlate fallback.
constexpr std::array<PaletteRow, 17> paletteRows{{
    {"sun.max.fill", one(symbolSun)},
    {"moon.stars.fill", two(symbolSlateText, symbolSun)},
    {"cloud.sun.fill", two(symbolSlate, symbolSun)},
    {"cloud.moon.fill", two(symbolSlate, symbolSlateText)},
    {"cloud.fog.fill", two(symbolSlate, symbolSlate)},
    {"cloud.drizzle.fill", two(symbolSlate, symbolSky)},
    {"cloud.rain.fill", two(symbolSlate, symbolSky)},
    {"cloud.heavyrain.fill", two(symbolSlate, symbolSky)},
    {"cloud.sun.rain.fill", three(symbolSlate, symbolSun, symbolSky)},
    {"cloud.moon.rain.fill", three(symbolSlate, symbolSlateText, symbolSky)},
    {"cloud.bolt.rain.fill", three(symbolSlate, symbolSky, symbolSun)},
    {"cloud.sun.bolt.fill", three(symbolSlate, symbolSun, symbolSun)},
    {"cloud.sleet.fill", two(symbolSlate, symbolSky)},
    {"cloud.snow.fill", two(symbolSlate, symbolSky)},
    {"cloud.hail.fill", two(symbolSlate, symbolSky)},
    {"snowflake", one(symbolSky)},
    {"thermometer.medium", two(symbolSlateText, symbolSky)},
}};

// A rect of `size` with its top left corner at `topLeft`.
Rect placed(Point topLeft, Size size) { return {topLeft.x, topLeft.y, size.width, size.height}; }

}  // namespace

// Indexes by the enumerator's value, so conditionSymbols must keep the enumeration's order. A
// condition whose night name is empty returns its day name at any hour.
std::string_view symbolName(WeatherCondition condition, bool isDaylight) noexcept {
    const DayAndNight& names = conditionSymbols[static_cast<std::size_t>(condition)];
    return isDaylight || names.night.empty() ? names.day : names.night;
}

// The first exact match wins; any name without a row gets symbolSlate alone.
SymbolPalette palette(std::string_view name) noexcept {
    for (const PaletteRow& row : paletteRows) {
        if (row.name == name) return row.palette;
    }
    return one(symbolSlate);
}

// Dark colours depend only on the layer's role, not on the symbol's name. The return after the
// switch is reached only by a role outside the enumerators.
Color darkColor(SymbolLayerRole role) noexcept {
    switch (role) {
        case SymbolLayerRole::cloud:
            return Color::hex(0xE9EEF4);
        case SymbolLayerRole::sun:
        case SymbolLayerRole::stars:
        case SymbolLayerRole::bolt:
            return Color::hex(0xFFC53D);
        case SymbolLayerRole::moon:
            return Color::hex(0xF3EED9);
        case SymbolLayerRole::precipitation:
            return Color::hex(0x4AA8FF);
        case SymbolLayerRole::body:
            return Color::hex(0xD3D8DE);
        case SymbolLayerRole::mercury:
            return Color::hex(0xFF5A4E);
    }
    return Color::hex(0xE9EEF4);
}

Size WeatherSymbol::imageSize() const noexcept { return SymbolTable::size(name_, size_); }

// In dark appearances the palette is ignored and each layer is coloured by its role. In light
// ones, the layer's palette index is clamped to the palette's last entry; for example, index 2 on
// two(slate, sun) gives index 1, sun.
std::vector<Color> WeatherSymbol::layerColors(AppearanceVariant appearance) const {
    const std::span<const SymbolLayer> layers = SymbolTable::layers(name_);
    // A name without layers still gets one colour, so the image request always has something to
    // use.
    if (layers.empty()) return {symbolSlate.resolve(appearance)};
    const SymbolPalette colors = palette(name_);
    std::vector<Color> out;
    out.reserve(layers.size());
    for (const SymbolLayer& layer : layers) {
        if (isDark(appearance)) {
            out.push_back(darkColor(layer.role));
        } else {
            // Every layer of the table has its place in the palette; a shorter palette gives its last.
            const std::size_t index = std::min<std::size_t>(layer.paletteIndex, colors.count - 1);
            out.push_back(colors.colors[index].resolve(appearance));
        }
    }
    return out;
}

void WeatherSymbol::draw(Canvas& canvas, SymbolImages& images, Point topLeft, double scale,
                         AppearanceVariant appearance) const {
    const std::vector<Color> colors = layerColors(appearance);
    // Colours are resolved before the image request, so the image is made for this appearance. The
    // target rect takes imageSize in points, not the image's scaled pixel size.
    canvas.drawImage(images.layeredImage(name_, colors, scale, size_), placed(topLeft, imageSize()));
}

void drawMonochromeSymbol(Canvas& canvas, SymbolImages& images, std::string_view name, double pointSize,
                          Point topLeft, Color color, double scale) {
    // Places the image like WeatherSymbol::draw does: the top left at `topLeft`, the size from
    // SymbolTable at the point size.
    canvas.drawImage(images.image(name, color, scale, pointSize),
                     placed(topLeft, SymbolTable::size(name, pointSize)));
}

void drawWindArrow(Canvas& canvas, SymbolImages& images, double direction, Point centre, double pointSize,
                   Color color, double scale) {
    constexpr std::string_view arrow = "location.north.fill";
    const Size size = SymbolTable::size(arrow, pointSize);
    // save and restore bracket the translate and rotate, so later drawing is not shifted or
    // turned.
    canvas.save();
    canvas.translate(centre.x, centre.y);
    // A non-finite direction skips the rotation, so the arrow stays pointing up. Wind from 90°
    // turns by 270°, which is 3π/2 radians.
    if (std::isfinite(direction)) canvas.rotate((direction + 180) * std::numbers::pi / 180);
    // Drawn centred on the translated origin, so the rotation spins it about `centre`.
    canvas.drawImage(images.image(arrow, color, scale, pointSize),
                     {-size.width / 2, -size.height / 2, size.width, size.height});
    canvas.restore();
}

}  // namespace varnel
