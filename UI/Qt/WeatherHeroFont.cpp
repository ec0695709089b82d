/*
 * Measures the hero temperature font's cap height and ascent as fractions of its point size on the
 * first call, then derives the dropdown header metrics from those ratios, also once.
 */
#include "UI/Qt/WeatherHeroFont.h"

#include "UI/Qt/QtFonts.h"

namespace varnel {

VNWeather::HeroFontRatios heroFontRatios() {
    static const VNWeather::HeroFontRatios ratios = [] {
        const CachedFont& font = cachedQtFont(VNWeather::heroTemperature);
        const double size = VNWeather::heroTemperature.size;
        return VNWeather::HeroFontRatios{font.metrics.capHeight() / size, font.metrics.ascent() / size};
    }();
    return ratios;
}

const VNWeather::HeroMetrics& heroMetrics() {
    static const VNWeather::HeroMetrics metrics = VNWeather::HeroMetrics::of(heroFontRatios());
    return metrics;
}

}  // namespace varnel
