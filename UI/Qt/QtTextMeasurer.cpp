#include "UI/Qt/QtTextMeasurer.h"

#include <QFontMetricsF>
#include <QString>
#include <atomic>
#include <optional>
#include "UI/Qt/QtCanvas.h"
#include "UI/Qt/QtFonts.h"

namespace varnel {

namespace {
// The font and its metrics are made once per spec: making them is most of a measurement's cost.
const QFontMetricsF& metrics(const FontSpec& font) { return cachedQtFont(font).metrics; }

std::atomic<std::size_t> measured{0};
}  // namespace

double QtTextMeasurer::advance(std::string_view text, const FontSpec& font) const {
    if (text.empty()) return 0;
    measured.fetch_add(1, std::memory_order_relaxed);
    // Laid out as the canvases draw it: a text measured for a widget is shaped once for both.
    if (const std::optional<double> advance = QtCanvas::laidOutAdvance(text, font)) return *advance;
    return metrics(font).horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::size_t QtTextMeasurer::measuredTexts() noexcept { return measured.load(std::memory_order_relaxed); }

double QtTextMeasurer::ascender(const FontSpec& font) const { return metrics(font).ascent(); }

double QtTextMeasurer::descender(const FontSpec& font) const { return -metrics(font).descent(); }

}  // namespace varnel
