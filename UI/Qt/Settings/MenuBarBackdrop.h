#pragma once

#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// A small piece of imitation menu bar behind the settings window's item previews: a rounded
/// rectangle of radius 6, #F4F4F6 in the light appearance and #262628 in the dark one, with a
/// 0.5-point `VNColor.cardStroke` border inside its edge; always 24 points high, as wide as it is
/// laid out. As a container it holds the preview padded 8 points left and right, centred
/// vertically. Main thread.
class MenuBarBackdrop final : public CanvasWidget {
public:
    /// The backdrop takes `preview` (none: an empty backdrop).
    explicit MenuBarBackdrop(QWidget* preview = nullptr, QWidget* parent = nullptr);

    static constexpr double barHeight = 24;
    static constexpr double radius = 6;
    static constexpr double borderWidth = 0.5;
    static constexpr double horizontalPadding = 8;
    static constexpr ColorPair fill{0xF4F4F6, 0x262628, std::nullopt};

    QWidget* preview() const noexcept { return preview_; }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    QWidget* preview_;
};

}  // namespace varnel
