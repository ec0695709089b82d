#pragma once

#include <optional>
#include <string>
#include "UI/Drawing/FontSpec.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// A text of the settings forms, drawn verbatim (never markup) in a font and a colour token (the
/// primary text colour when none). A wrapping text breaks at spaces into as many lines as the width
/// needs and reports the height of all of them for every width, so a layout never cuts it off; a
/// one-line text keeps its ideal width. Main thread.
class FormText final : public CanvasWidget {
public:
    FormText(std::string text, FontSpec font, std::optional<AdaptiveColor> color = std::nullopt,
             bool wraps = false, QWidget* parent = nullptr);

    void setText(std::string text);
    const std::string& text() const noexcept { return text_; }
    const FontSpec& font() const noexcept { return font_; }
    bool wraps() const noexcept { return wraps_; }
    void setColor(std::optional<AdaptiveColor> color);
    /// The colour's opacity multiplier (0 to 1): a disabled row's label draws at 0.4.
    void setOpacity(double opacity);

    /// At most `count` lines (none: as many as the text needs); the last one shown ends in "…" when
    /// the text needs more.
    void setMaximumLines(std::optional<std::size_t> count);

    /// The lines drawn at `width` points (one line for a text that does not wrap).
    std::vector<std::string> lines(double width) const;
    /// The height of the lines at `width`, in points.
    double textHeight(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wraps_; }
    int heightForWidth(int width) const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    std::string text_;
    FontSpec font_;
    std::optional<AdaptiveColor> color_;
    bool wraps_;
    double opacity_ = 1;
    std::optional<std::size_t> maximumLines_;
};

}  // namespace varnel
