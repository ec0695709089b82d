#pragma once

#include <optional>
#include <string>
#include "UI/Drawing/FontSpec.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

class TextMeasurer;

/// One line of text at its ideal size, drawn verbatim (never markup) in a font token: never wrapped;
/// when given less width than it needs it ends in "…" (a `StackBox` shortens it by its priority).
/// The colour is a token, or the dropdown's primary text colour when none. Main thread.
class DropdownText final : public CanvasWidget, public StackChild {
public:
    enum class Alignment { leading, trailing };
    /// Where a shortened text loses its characters: at its end (the default) or in its middle.
    enum class Truncation { tail, middle };

    DropdownText(std::string text, FontSpec font, std::optional<AdaptiveColor> color = std::nullopt,
                 QWidget* parent = nullptr);

    void setText(std::string text);
    const std::string& text() const noexcept { return text_; }
    /// The text as drawn in the current width (shortened when narrower than ideal).
    std::string shownText() const;
    const FontSpec& font() const noexcept { return font_; }
    void setColor(std::optional<AdaptiveColor> color);
    void setAlignment(Alignment alignment);
    void setTruncation(Truncation truncation);
    /// The layout priority; 0 by default.
    void setPriority(int priority);
    /// A hidden text takes its place but draws nothing.
    void setInvisible(bool invisible);
    /// The colour's opacity multiplier (0 to 1).
    void setOpacity(double opacity);

    /// The ideal width in points, unrounded.
    double idealWidth() const;
    StackItem stackItem() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    /// What the layout asks of the text again and again, measured once per text and measurer.
    struct Measures {
        const TextMeasurer* measurer;
        double idealWidth;
        double ellipsisWidth;
        double lineHeight;
        double ascender;
    };
    const Measures& measures() const;

    std::string text_;
    FontSpec font_;
    std::optional<AdaptiveColor> color_;
    Alignment alignment_ = Alignment::leading;
    Truncation truncation_ = Truncation::tail;
    int priority_ = 0;
    bool invisible_ = false;
    double opacity_ = 1;
    mutable std::optional<Measures> measures_;
};

}  // namespace varnel
