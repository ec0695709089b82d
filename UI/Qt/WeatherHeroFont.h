#pragma once

#include "UI/Weather/VNWeather.h"

namespace varnel {

/// The ratios of the hero temperature's font (the pinned family at 64 pt regular: the family has no
/// rounded design, so the plain font serves): its cap height and ascender over 64. Measured once, on
/// first use. Needs a QGuiApplication; main thread only.
VNWeather::HeroFontRatios heroFontRatios();

/// The dropdown header's alignment metrics from heroFontRatios(), computed once.
const VNWeather::HeroMetrics& heroMetrics();

}  // namespace varnel
