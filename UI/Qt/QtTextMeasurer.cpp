#include "UI/Qt/QtTextMeasurer.h"

#include <QFontMetricsF>
#include <QString>
#include "UI/Qt/QtFonts.h"

namespace varnel {

namespace {
QFontMetricsF metrics(const FontSpec& font) { return QFontMetricsF(qtFont(font), &pointDevice()); }
}  // namespace

double QtTextMeasurer::advance(std::string_view text, const FontSpec& font) const {
    if (text.empty()) return 0;
    return metrics(font).horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

double QtTextMeasurer::ascender(const FontSpec& font) const { return metrics(font).ascent(); }

double QtTextMeasurer::descender(const FontSpec& font) const { return -metrics(font).descent(); }

}  // namespace varnel
