#pragma once

#include <cstdint>
#include <optional>
#include "UI/Drawing/Color.h"
#include "UI/Values/AppearanceVariant.h"

namespace varnel {

/// A colour that adapts to the appearance: one fixed colour for each of the four variants.
struct AdaptiveColor {
    Color light;
    Color dark;
    Color increasedLight;
    Color increasedDark;

    /// An adaptive colour with no increased-contrast values of its own: those fall back to light and dark.
    static constexpr AdaptiveColor of(Color light, Color dark) noexcept { return {light, dark, light, dark}; }

    /// The colour shown in `variant`.
    constexpr Color resolve(AppearanceVariant variant) const noexcept {
        switch (variant) {
            case AppearanceVariant::light:
                return light;
            case AppearanceVariant::dark:
                return dark;
            case AppearanceVariant::increasedLight:
                return increasedLight;
            case AppearanceVariant::increasedDark:
                return increasedDark;
        }
        return light;
    }

    friend constexpr bool operator==(const AdaptiveColor&, const AdaptiveColor&) = default;
};

/// One adaptive colour given as opaque 24-bit sRGB values 0xRRGGBB, with optional values for the
/// increased-contrast appearances.
struct ColorPair {
    struct Increased {
        std::uint32_t light = 0;
        std::uint32_t dark = 0;
        friend constexpr bool operator==(const Increased&, const Increased&) = default;
    };

    std::uint32_t light = 0;
    std::uint32_t dark = 0;
    std::optional<Increased> increased;

    /// The increased dark or light value when increased contrast is asked for and the pair has one;
    /// otherwise the dark or light value.
    constexpr std::uint32_t hex(bool isDark, bool increasedContrast) const noexcept {
        if (increasedContrast && increased) return isDark ? increased->dark : increased->light;
        return isDark ? dark : light;
    }

    /// The 24-bit value shown in `variant`.
    constexpr std::uint32_t hex(AppearanceVariant variant) const noexcept {
        return hex(isDark(variant), isIncreasedContrast(variant));
    }

    /// The opaque colour shown in `variant`.
    constexpr Color resolve(AppearanceVariant variant) const noexcept { return Color::hex(hex(variant)); }

    /// The pair as an adaptive colour.
    constexpr AdaptiveColor color() const noexcept {
        return {resolve(AppearanceVariant::light), resolve(AppearanceVariant::dark),
                resolve(AppearanceVariant::increasedLight), resolve(AppearanceVariant::increasedDark)};
    }

    friend constexpr bool operator==(const ColorPair&, const ColorPair&) = default;
};

}  // namespace varnel
