#pragma once

#include <functional>
#include <optional>
#include <string>
#include "UI/Dropdown/LabelText.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/DropdownContent.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

class DropdownText;
class FitOrScroll;

/// The round close button of a side panel: the symbol "xmark", 10-point bold in
/// `VNColor.textSecondary`, centred on a 22-point `VNColor.cardFill` circle that takes the clicks.
/// Escape anywhere in its window runs the action too. Tooltip and accessible name "Close". Main thread.
class PanelCloseButton final : public CanvasWidget {
public:
    static constexpr double diameter = 22;

    explicit PanelCloseButton(std::function<void()> action, QWidget* parent = nullptr);

    /// What a click or Escape does.
    void click();

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> action_;
};

/// The frame of a side panel's content: a header of the title (`VNFont.title`) over the optional
/// subtitle (`VNFont.detail`, `VNColor.textSecondary`), a flexible space of at least 8 points and the
/// close button when there is a close action, inset 4 points left and right; under it, 8 points apart,
/// the content; all 12 points from every edge, in the tint given. With a height limit the whole scrolls
/// beyond it (fit-or-scroll). Exactly 340 points wide, contents at the top, on a
/// `VNColor.popoverBackground` rectangle with 12-point rounded corners. Main thread.
class SidePanelContainer final : public DropdownContent {
public:
    static constexpr double panelWidth = 340;
    static constexpr double cornerRadius = 12;

    /// `title` and `subtitle` as keys of the texts or verbatim (`LabelText`); the container takes
    /// `content`.
    SidePanelContainer(LabelText title, std::optional<LabelText> subtitle, AdaptiveColor tint,
                       std::optional<double> maxHeight, std::optional<std::function<void()>> close,
                       QWidget* content, QWidget* parent = nullptr);

    DropdownText* titleText() const noexcept { return title_; }
    /// The subtitle, or null.
    DropdownText* subtitleText() const noexcept { return subtitle_; }
    /// The close button, or null.
    PanelCloseButton* closeButton() const noexcept { return close_; }
    /// The fit-or-scroll container of a height limit, or null.
    FitOrScroll* fitOrScroll() const noexcept { return fit_; }
    QWidget* content() const noexcept { return content_; }
    const AdaptiveColor& tint() const noexcept { return tint_; }

    double fittingHeight(double width) const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    DropdownText* title_ = nullptr;
    DropdownText* subtitle_ = nullptr;
    PanelCloseButton* close_ = nullptr;
    FitOrScroll* fit_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* content_ = nullptr;
    AdaptiveColor tint_;
};

/// The tint in effect for `widget`: the one of the nearest side-panel container around it, if any.
std::optional<AdaptiveColor> tintOf(const QWidget* widget);

}  // namespace varnel
