#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include "UI/Drawing/FontSpec.h"

namespace varnel {

/// The one pinned family of every text the interface draws.
inline constexpr const char* pinnedFontFamily = "DejaVu Sans";

/// The Qt font of a spec: the pinned family at `size` points, unhinted. The family has a book and a
/// bold face only: regular and medium draw book, semibold and bold draw bold. Its default digits are
/// tabular, so no feature needs asking for.
QFont qtFont(const FontSpec& spec);

/// A font made once per spec, with its ascent in points: what drawing asks for on every text. The
/// fonts the interface uses are few; the cache keeps at most a few dozen and starts over past that.
/// Main thread only.
struct CachedFont {
    FontSpec spec;
    QFont font;
    QFontMetricsF metrics;
    double ascent = 0;
};
const CachedFont& cachedQtFont(const FontSpec& spec);

/// A 1 × 1 image at exactly 72 dpi: fonts sized in points on it measure in points.
const QImage& pointDevice();

/// Sets an image to 72 dpi, so one point is one logical pixel.
void setPointResolution(QImage& image);

}  // namespace varnel
