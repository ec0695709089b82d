#pragma once

#include <string>
#include "UI/Drawing/FontSpec.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Values/ColorPair.h"

class QResizeEvent;

namespace varnel {

/// A note in the detail font and the tertiary text colour (or the ones given) that wraps at spaces to the
/// width it is given (the full width of its column) and is as tall as its lines. Main thread.
class WrappedNote final : public CanvasWidget, public StackChild {
public:
    WrappedNote(std::string text, QWidget* parent = nullptr);
    WrappedNote(std::string text, AdaptiveColor color, QWidget* parent = nullptr);
    WrappedNote(std::string text, AdaptiveColor color, FontSpec font, QWidget* parent = nullptr);

    const std::string& text() const noexcept { return text_; }
    StackItem stackItem() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    int heightFor(int width) const;

    std::string text_;
    AdaptiveColor color_;
    FontSpec font_;
};

}  // namespace varnel
