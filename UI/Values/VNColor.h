#pragma once

#include <algorithm>
#include "UI/Values/ColorPair.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/PressureLevel.h"

namespace varnel {

/// The colour tokens of the interface. Every token is a constant adaptive colour; tokens that equal
/// another token are that token.
namespace VNColor {

inline constexpr ColorPair popoverBackgroundPair{0xF4F4F6, 0x1F1F21, std::nullopt};
inline constexpr ColorPair sidebarBackgroundPair{0xE8E8EC, 0x29292B, std::nullopt};
inline constexpr ColorPair textSecondaryPair{0x5C5C61, 0xA3A3A8, ColorPair::Increased{0x3A3A3F, 0xC9C9CE}};
inline constexpr ColorPair textTertiaryPair{0x66666B, 0x98989D, ColorPair::Increased{0x424247, 0xC2C2C7}};
inline constexpr ColorPair textOnTrackPair{0x5C5C61, 0xB8B8BD, ColorPair::Increased{0x343439, 0xE4E4E9}};

inline constexpr AdaptiveColor popoverBackground = popoverBackgroundPair.color();
inline constexpr AdaptiveColor sidebarBackground = sidebarBackgroundPair.color();
inline constexpr AdaptiveColor textSecondary = textSecondaryPair.color();
inline constexpr AdaptiveColor textTertiary = textTertiaryPair.color();
inline constexpr AdaptiveColor textOnTrack = textOnTrackPair.color();

// Black or white at an opacity; increased-contrast values fall back to light and dark where none given.
inline constexpr AdaptiveColor cardFill = AdaptiveColor::of(Color::black(0.045), Color::white(0.07));
inline constexpr AdaptiveColor cardStroke{Color::black(0.06), Color::white(0.08), Color::black(0.45),
                                          Color::white(0.5)};
inline constexpr AdaptiveColor track = AdaptiveColor::of(Color::black(0.08), Color::white(0.12));
inline constexpr AdaptiveColor grid{Color::black(0.07), Color::white(0.09), Color::black(0.2),
                                    Color::white(0.25)};
inline constexpr AdaptiveColor chipSelected = AdaptiveColor::of(Color::white(1), Color::white(0.16));

// Taken from the palette.
inline constexpr AdaptiveColor cpu = color(PaletteColor::iris);
inline constexpr AdaptiveColor cpuUser = cpu;
inline constexpr AdaptiveColor memory = color(PaletteColor::cobalt);
inline constexpr AdaptiveColor memApp = memory;
inline constexpr AdaptiveColor network = color(PaletteColor::lagoon);
inline constexpr AdaptiveColor flowIn = network;
inline constexpr AdaptiveColor disks = color(PaletteColor::amber);
inline constexpr AdaptiveColor flowOut = disks;
inline constexpr AdaptiveColor memWired = disks;
inline constexpr AdaptiveColor gpu = disks;
inline constexpr AdaptiveColor battery = color(PaletteColor::sprout);
inline constexpr AdaptiveColor ok = battery;
inline constexpr AdaptiveColor cpuSystem = color(PaletteColor::coral);
inline constexpr AdaptiveColor memCompressed = cpuSystem;
inline constexpr AdaptiveColor memCached = color(PaletteColor::slate);
inline constexpr AdaptiveColor warning = color(PaletteColor::warning);
inline constexpr AdaptiveColor critical = color(PaletteColor::critical);
inline constexpr AdaptiveColor flowInText = textColor(PaletteColor::lagoon);
inline constexpr AdaptiveColor flowOutText = textColor(PaletteColor::amber);
inline constexpr AdaptiveColor gpuText = flowOutText;
inline constexpr AdaptiveColor warningText = textColor(PaletteColor::warning);

/// The palette colour of a processor core level: the level clamped to 0…3 picks iris, lagoon, coral
/// or slate.
constexpr PaletteColor coreLevelPalette(int level) noexcept {
    constexpr std::array<PaletteColor, 4> colors{PaletteColor::iris, PaletteColor::lagoon,
                                                 PaletteColor::coral, PaletteColor::slate};
    return colors[static_cast<std::size_t>(std::clamp(level, 0, 3))];
}

/// The fill colour of a processor core level (see coreLevelPalette).
constexpr AdaptiveColor coreLevel(int level) noexcept { return color(coreLevelPalette(level)); }

}  // namespace VNColor

/// The palette colour of a module kind; its fill is the kind's tint, its text colour the text tint.
constexpr PaletteColor tintPalette(ModuleKind kind) noexcept {
    constexpr std::array<PaletteColor, moduleKindCount> colors{
        PaletteColor::iris,   PaletteColor::cobalt, PaletteColor::lagoon, PaletteColor::amber,
        PaletteColor::sprout, PaletteColor::coral,  PaletteColor::sky};
    return colors[index(kind)];
}

constexpr AdaptiveColor tint(ModuleKind kind) noexcept { return color(tintPalette(kind)); }
constexpr AdaptiveColor textTint(ModuleKind kind) noexcept { return textColor(tintPalette(kind)); }

/// The palette colour of a pressure level: sprout, warning or critical.
constexpr PaletteColor palette(PressureLevel level) noexcept {
    constexpr std::array<PaletteColor, 3> colors{PaletteColor::sprout, PaletteColor::warning,
                                                 PaletteColor::critical};
    return colors[static_cast<std::size_t>(level)];
}

constexpr AdaptiveColor color(PressureLevel level) noexcept { return color(palette(level)); }
constexpr AdaptiveColor textColor(PressureLevel level) noexcept { return textColor(palette(level)); }

}  // namespace varnel
