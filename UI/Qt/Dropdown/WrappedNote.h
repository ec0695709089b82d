#pragma once

#include <cstddef>
#include <string>
#include <vector>
#include "UI/Drawing/FontSpec.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Values/ColorPair.h"

class QResizeEvent;

namespace varnel {

/// A note in the detail font and the tertiary text colour (or the ones given) that wraps at spaces to the
/// width it is given (the full width of its column, or what a row leaves it) and is as tall as its
/// lines; in a row it lines up its first baseline. Main thread.
class WrappedNote final : public CanvasWidget, public StackChild {
public:
    WrappedNote(std::string text, QWidget* parent = nullptr);
    WrappedNote(std::string text, AdaptiveColor color, QWidget* parent = nullptr);
    WrappedNote(std::string text, AdaptiveColor color, FontSpec font, QWidget* parent = nullptr);

    const std::string& text() const noexcept { return text_; }
    void setText(std::string text);
    /// At most `lines` lines, the last ending in "…" when the text goes on (a title); 0: no limit.
    void setMaximumLines(std::size_t lines);
    /// The lines as drawn at the current width.
    std::vector<std::string> shownLines() const;
    StackItem stackItem() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    int heightFor(int width) const;
    std::vector<std::string> linesAt(double width) const;

    std::string text_;
    AdaptiveColor color_;
    FontSpec font_;
    std::size_t maximumLines_ = 0;
};

}  // namespace varnel
