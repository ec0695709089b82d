#pragma once

#include "UI/Drawing/TextMeasurer.h"

namespace varnel {

/// Measures with Qt's font engine on the pinned family at 72 dpi, unhinted: the widths QtCanvas
/// draws. Needs a QGuiApplication. Main thread only.
class QtTextMeasurer final : public TextMeasurer {
public:
    double advance(std::string_view text, const FontSpec& font) const override;
    double ascender(const FontSpec& font) const override;
    double descender(const FontSpec& font) const override;
};

}  // namespace varnel
