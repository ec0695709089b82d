#pragma once

#include <cstddef>
#include "UI/Drawing/TextMeasurer.h"

namespace varnel {

/// Measures with Qt's font engine on the pinned family at 72 dpi, unhinted: the widths QtCanvas
/// draws. Needs a QGuiApplication. Main thread only.
class QtTextMeasurer final : public TextMeasurer {
public:
    double advance(std::string_view text, const FontSpec& font) const override;
    double ascender(const FontSpec& font) const override;
    double descender(const FontSpec& font) const override;

    /// How many texts every Qt measurer of the process has measured since it began (empty texts,
    /// which need no measuring, not counted).
    static std::size_t measuredTexts() noexcept;
};

}  // namespace varnel
