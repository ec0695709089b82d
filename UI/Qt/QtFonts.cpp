/*
 * Turns font specs into Qt fonts and caches one per spec with metrics taken on a 1 × 1 image at 72
 * dpi, so sizes and ascents come out in points.
 */
#include "UI/Qt/QtFonts.h"

#include <QFontMetricsF>
#include <deque>

namespace varnel {

namespace {
// 72 dpi in dots per metre; Qt rounds it back to exactly 72 logical dpi.
constexpr int pointDotsPerMeter = 2835;
}  // namespace

QFont qtFont(const FontSpec& spec) {
    QFont font(QString::fromLatin1(pinnedFontFamily));
    font.setPointSizeF(spec.size);
    // Medium folds into normal and semibold into bold, the two weights this mapping draws with.
    const bool bold = spec.weight == FontWeight::semibold || spec.weight == FontWeight::bold;
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoSubpixelAntialias));
    return font;
}

const CachedFont& cachedQtFont(const FontSpec& spec) {
    // A deque keeps references stable while it grows.
    static std::deque<CachedFont> fonts;
    // The cache is searched linearly; once it holds 64 specs it is cleared whole and refills
    // starting from this spec.
    constexpr std::size_t limit = 64;
    for (const CachedFont& cached : fonts) {
        if (cached.spec == spec) return cached;
    }
    if (fonts.size() >= limit) fonts.clear();
    QFont font = qtFont(spec);
    // Measured against the 72 dpi device rather than a screen, so the ascent does not depend on
    // the display's resolution.
    QFontMetricsF metrics(font, &pointDevice());
    const double ascent = metrics.ascent();
    return fonts.emplace_back(CachedFont{spec, std::move(font), std::move(metrics), ascent});
}

void setPointResolution(QImage& image) {
    image.setDotsPerMeterX(pointDotsPerMeter);
    image.setDotsPerMeterY(pointDotsPerMeter);
}

const QImage& pointDevice() {
    // Made once on the first call; resolution is set before the image is returned.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        setPointResolution(image);
        return image;
    }();
    return device;
}

}  // namespace varnel
