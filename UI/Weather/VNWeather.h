#pragma once

#include "UI/Drawing/FontSpec.h"
#include "UI/Values/ColorPair.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/VNColor.h"

/// The design tokens of the weather views: colours, fonts, sizes in points and the metrics that
/// align the large temperature with the condition symbol. Constants; safe from any thread.
namespace varnel::VNWeather {

inline constexpr AdaptiveColor sky = color(PaletteColor::sky);
inline constexpr AdaptiveColor skyText = textColor(PaletteColor::sky);
inline constexpr AdaptiveColor precipitationText = textColor(PaletteColor::cobalt);
inline constexpr AdaptiveColor lowText = VNColor::textSecondary;
inline constexpr AdaptiveColor goldText = textColor(PaletteColor::amber);
inline constexpr AdaptiveColor noteText = textColor(PaletteColor::warning);

/// The large temperature: 64 pt regular with tabular digits. The design asks for rounded; the pinned
/// family has none and draws its standard design.
inline constexpr FontSpec heroTemperature{64, FontWeight::regular, true, FontDesign::rounded};
inline constexpr FontSpec ornament{9, FontWeight::bold, false, FontDesign::standard};
inline constexpr FontSpec rowSymbol{11, FontWeight::semibold, false, FontDesign::standard};
inline constexpr FontSpec moonPhaseSymbol{14, FontWeight::regular, false, FontDesign::standard};
inline constexpr FontSpec stateSymbol{28, FontWeight::regular, false, FontDesign::standard};

inline constexpr double eventSymbolSize = 14;
inline constexpr double heroSymbolSize = 50;
inline constexpr double hourColumnWidth = 44;
inline constexpr double daySymbolSize = 18;

/// The colours of the weather symbols.
inline constexpr AdaptiveColor symbolSlate = color(PaletteColor::slate);
inline constexpr AdaptiveColor symbolSlateText = textColor(PaletteColor::slate);
inline constexpr AdaptiveColor symbolSky = sky;
inline constexpr AdaptiveColor symbolSun = ColorPair{0xBA6E00, 0xFFB547, std::nullopt}.color();

/// The cap height and ascender of the hero temperature's font, each divided by its 64 pt size.
struct HeroFontRatios {
    double capHeight = 0;
    double ascender = 0;
    friend constexpr bool operator==(const HeroFontRatios&, const HeroFontRatios&) = default;
};

/// What the dropdown's header aligns the large temperature by, from the font's ratios.
struct HeroMetrics {
    double capToAscender = 0;  // cap height ratio / ascender ratio
    double capHeight = 0;      // cap height ratio × 64
    double capBlock = 0;       // capHeight + 26
    double blockOffset = 0;    // capBlock × 0.5 + 2
    double capOffset = 0;      // capHeight × 0.5 + 2

    static constexpr HeroMetrics of(HeroFontRatios ratios) noexcept {
        HeroMetrics metrics;
        metrics.capToAscender = ratios.ascender > 0 ? ratios.capHeight / ratios.ascender : 0;
        metrics.capHeight = ratios.capHeight * heroTemperature.size;
        metrics.capBlock = metrics.capHeight + 26;
        metrics.blockOffset = metrics.capBlock * 0.5 + 2;
        metrics.capOffset = metrics.capHeight * 0.5 + 2;
        return metrics;
    }
};

}  // namespace varnel::VNWeather
