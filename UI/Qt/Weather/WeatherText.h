#pragma once

#include <functional>
#include <string>
#include "UI/Drawing/FontSpec.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// A text of the weather views in a font and colour: one line, or wrapped at spaces to `width`
/// points (leading or centred lines). With an action it is a link: the pointing hand over it, a click
/// calls the action. Main thread.
class WeatherText final : public CanvasWidget, public StackChild {
public:
    WeatherText(std::string text, FontSpec font, AdaptiveColor color, QWidget* parent = nullptr);

    /// Wraps to `width` points, the lines centred when `centred`.
    WeatherText& wrapping(double width, bool centred = false);
    /// Makes the text a link calling `action`.
    WeatherText& link(std::function<void()> action);
    /// Extra points under the text.
    WeatherText& bottomPadding(double points);

    const std::string& text() const noexcept { return text_; }
    void setText(std::string text);
    bool isLink() const noexcept { return static_cast<bool>(action_); }
    /// What a click does.
    void click();

    StackItem stackItem() const override;
    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::string text_;
    FontSpec font_;
    AdaptiveColor color_;
    double wrapWidth_ = 0;
    bool centred_ = false;
    double bottomPadding_ = 0;
    std::function<void()> action_;
};

}  // namespace varnel
