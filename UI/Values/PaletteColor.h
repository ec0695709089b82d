#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include "Foundation/RawText.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// The palette of named colours from which module tints, chart colours and menu bar colours are
/// drawn. Each has a fill and a text colour (darker in the light appearance, for text on cards); both
/// share one dark value, and neither has increased-contrast values. Stored by raw value.
enum class PaletteColor : std::uint8_t {
    iris,
    cobalt,
    lagoon,
    amber,
    sprout,
    coral,
    slate,
    warning,
    critical,
    sky
};

inline constexpr std::array<PaletteColor, 10> allPaletteColors{
    PaletteColor::iris,     PaletteColor::cobalt, PaletteColor::lagoon, PaletteColor::amber,
    PaletteColor::sprout,   PaletteColor::coral,  PaletteColor::slate,  PaletteColor::warning,
    PaletteColor::critical, PaletteColor::sky};

/// The raw value: the case name.
constexpr std::string_view toString(PaletteColor color) noexcept {
    constexpr std::array<std::string_view, allPaletteColors.size()> names{
        "iris", "cobalt", "lagoon", "amber", "sprout", "coral", "slate", "warning", "critical", "sky"};
    return names[static_cast<std::size_t>(color)];
}

/// The colour whose raw value equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<PaletteColor> paletteColorFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allPaletteColors);
}

/// A palette colour's (light, dark) 24-bit values.
struct PaletteHex {
    std::uint32_t light = 0;
    std::uint32_t dark = 0;
    friend constexpr bool operator==(const PaletteHex&, const PaletteHex&) = default;
};

/// The fill colour's values.
constexpr PaletteHex hex(PaletteColor color) noexcept {
    constexpr std::array<PaletteHex, allPaletteColors.size()> values{{
        {0x6A4BF5, 0x9D8CFF},
        {0x2463EB, 0x6D9CFF},
        {0x0B968C, 0x3CD6C6},
        {0xC97A00, 0xFFB547},
        {0x2E9C55, 0x5CD68B},
        {0xDE4670, 0xFF7D9C},
        {0x7D8794, 0x9BA6B3},
        {0xD48A00, 0xFFC247},
        {0xD93A3A, 0xFF6E6E},
        {0x1D7BD8, 0x62B6FF},
    }};
    return values[static_cast<std::size_t>(color)];
}

/// The text colour's values: a darker light value, the fill's dark value.
constexpr PaletteHex textHex(PaletteColor color) noexcept {
    constexpr std::array<std::uint32_t, allPaletteColors.size()> lightText{
        0x5A3BE6, 0x1C4FC2, 0x00706A, 0x8F5600, 0x1E7040, 0xB02349, 0x5A626C, 0x8F5C00, 0xB22222, 0x135EA8};
    return {lightText[static_cast<std::size_t>(color)], hex(color).dark};
}

/// The fill colour, adapting to the appearance (no increased-contrast values).
constexpr AdaptiveColor color(PaletteColor palette) noexcept {
    return ColorPair{hex(palette).light, hex(palette).dark, std::nullopt}.color();
}

/// The text colour, adapting to the appearance.
constexpr AdaptiveColor textColor(PaletteColor palette) noexcept {
    return ColorPair{textHex(palette).light, textHex(palette).dark, std::nullopt}.color();
}

/// The fill colour fixed for one appearance, opaque sRGB: what the menu bar pictures draw with, since
/// each bitmap is drawn for one known appearance.
constexpr Color nsColor(PaletteColor palette, bool dark) noexcept {
    return Color::hex(dark ? hex(palette).dark : hex(palette).light);
}

}  // namespace varnel
