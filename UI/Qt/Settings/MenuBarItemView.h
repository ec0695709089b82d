#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include "Foundation/Observation.h"
#include "UI/MenuBar/MenuBarItem.h"

namespace varnel {

class BarRoundModel;
class MenuBarRenderer;

/// The picture of one module's status item in the settings window: `MenuBarItem` for the kind, drawn
/// from `model`'s figures (the window's preview copy) in the configuration `configuration` reads
/// (the page's current settings), without the update dot, at the display scale and in the window's
/// appearance. A template picture is tinted with the primary text colour. Its size is the picture's
/// size in points; it draws again whenever the configuration or a figure it shows changes, and is
/// one accessibility element with the picture's spoken label. Main thread; `model` and `renderer`
/// outlive it.
class MenuBarItemView final : public QWidget {
public:
    MenuBarItemView(ModuleKind kind, const BarRoundModel& model, MenuBarRenderer& renderer,
                    std::function<MenuBarConfiguration()> configuration, QWidget* parent = nullptr);
    ~MenuBarItemView() override;

    /// The picture as drawn last (made at once when there is none yet).
    const MenuBarItem::Picture& picture() const;
    /// The drawing's opacity (0 to 1).
    void setOpacity(double opacity);
    double opacity() const noexcept { return opacity_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MenuBarItem::Picture make(bool dark, double scale) const;
    void rebuild();

    ModuleKind kind_;
    const BarRoundModel& model_;
    MenuBarRenderer& renderer_;
    std::function<MenuBarConfiguration()> configuration_;
    mutable std::optional<MenuBarItem::Picture> picture_;
    mutable bool pictureDark_ = false;
    double opacity_ = 1;
    Observation observation_;
};

/// Paints a status item picture into `widget` at its left edge, centred vertically, at `opacity`: a
/// template image tinted with the primary text colour of the widget's appearance, any other in its
/// own colours. Nothing for an empty bitmap. Call from the widget's paint event.
void paintBarImage(QWidget& widget, const BarImage& image, double opacity = 1);

}  // namespace varnel
