#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Values/AppearanceVariant.h"
#include "UI/Values/ColorPair.h"
#include "Weather/WeatherCondition.h"

namespace varnel {

/// The symbol name of `condition` by day or by night ("sun.max.fill", "moon.stars.fill" …).
std::string_view symbolName(WeatherCondition condition, bool isDaylight) noexcept;

/// The colours of a weather symbol in the light appearances, in palette order (primary, secondary,
/// tertiary): one to three.
struct SymbolPalette {
    std::array<AdaptiveColor, 3> colors{};
    std::size_t count = 0;

    std::span<const AdaptiveColor> view() const noexcept { return std::span(colors).first(count); }
};

/// The palette of the symbol `name`, by exact name; every name outside the weather table (such as
/// "cloud.fill" or "sunrise.fill") gets symbolSlate alone.
SymbolPalette palette(std::string_view name) noexcept;

/// The colour of a layer of `role` in the dark appearances, where a symbol shows its own colours:
/// cloud E9EEF4; sun, stars and bolt FFC53D; moon F3EED9; precipitation 4AA8FF; thermometer body
/// D3D8DE; mercury FF5A4E.
Color darkColor(SymbolLayerRole role) noexcept;

/// A weather symbol at a point size: its layers coloured by the palette in the light appearances
/// and by their roles in the dark ones; a symbol without layers in symbolSlate in both.
class WeatherSymbol {
public:
    WeatherSymbol(std::string_view name, double size) : name_(name), size_(size) {}

    const std::string& name() const noexcept { return name_; }
    double size() const noexcept { return size_; }
    /// The image's size in points (SymbolTable::size at the point size); 0 × 0 for an unknown name.
    Size imageSize() const noexcept;
    /// The colour of each layer, back to front (one for a symbol without layers), in `appearance`.
    std::vector<Color> layerColors(AppearanceVariant appearance) const;
    /// Draws the symbol with its top left corner at `topLeft`, its images made at `scale`.
    void draw(Canvas& canvas, SymbolImages& images, Point topLeft, double scale,
              AppearanceVariant appearance) const;

private:
    std::string name_;
    double size_;
};

/// Draws the symbol `name` in one colour at `pointSize`, its top left corner at `topLeft` (the
/// moon phases in sky text).
void drawMonochromeSymbol(Canvas& canvas, SymbolImages& images, std::string_view name, double pointSize,
                          Point topLeft, Color color, double scale);

/// Draws the wind arrow ("location.north.fill") centred on `centre`, turned clockwise by the
/// direction the wind comes from plus 180°, so that it points where the wind goes.
void drawWindArrow(Canvas& canvas, SymbolImages& images, double direction, Point centre, double pointSize,
                   Color color, double scale);

}  // namespace varnel
