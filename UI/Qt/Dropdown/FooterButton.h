#pragma once

#include <functional>
#include <string>
#include "UI/Dropdown/LabelText.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"

namespace varnel {

/// A plain footer button: the symbol, then the title, 12-point medium in `VNColor.textSecondary`, with
/// 8 points left and right and 4 above and below; a `VNColor.cardFill` capsule behind it only while the
/// pointer is over it (not animated). The whole capsule takes clicks; a click calls `action`. Disabled,
/// it is drawn in `VNColor.textTertiary` without the capsule and a click does nothing. Main thread.
class FooterButton final : public CanvasWidget {
public:
    static constexpr double horizontalPadding = 8;
    static constexpr double verticalPadding = 4;
    static constexpr double symbolGap = 4;

    FooterButton(LabelText title, std::string symbol, std::function<void()> action,
                 QWidget* parent = nullptr);

    const std::string& title() const noexcept { return title_; }
    bool isHovering() const noexcept { return hovering_; }
    /// What the pointer's entering (true) and leaving (false) do.
    void setHovering(bool hovering);
    /// What a click does.
    void click();

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::string title_;
    std::string symbol_;
    std::function<void()> action_;
    bool hovering_ = false;
};

}  // namespace varnel
