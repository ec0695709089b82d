#pragma once

#include <functional>
#include <memory>
#include <vector>
#include "UI/Dropdown/ViewEnvironment.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

class ReorderableCards;

/// The frame of every module dropdown: a column 8 points apart, 12 points from every edge, of the update
/// consent card and the card of an update that failed (when the environment has `updates`: first, where
/// the eye lands as the dropdown opens), the module's reorderable cards, the update notice card (when it
/// has `updates`) and the footer with 2 extra points above it; ideally and at most 340
/// points wide, all the height it is offered with the contents at the top, on `VNColor.popoverBackground`.
/// The drop indicator inside takes the module's tint. Main thread.
class PopoverContainer final : public CanvasWidget {
public:
    /// The update cards of subsystem 21, built for the environment's updates model.
    struct UpdateCards {
        std::function<QWidget*(const std::shared_ptr<UpdatesViewModel>&)> consent;
        std::function<QWidget*(const std::shared_ptr<UpdatesViewModel>&)> notice;
        /// Above the module's cards, below the consent card.
        std::function<QWidget*(const std::shared_ptr<UpdatesViewModel>&)> failure;
    };

    /// The update cards of every container made without its own (a module's dropdown that builds its
    /// container itself); none at first. The application sets them once, in a build with updates.
    static void setStandardUpdateCards(UpdateCards cards);

    /// With the standard footer of `kind`.
    PopoverContainer(ModuleKind kind, std::vector<QWidget*> cards, ViewEnvironment environment,
                     UpdateCards updateCards = {}, QWidget* parent = nullptr);
    /// With the caller's footer (the container takes it).
    PopoverContainer(ModuleKind kind, std::vector<QWidget*> cards, QWidget* footer,
                     ViewEnvironment environment, UpdateCards updateCards = {}, QWidget* parent = nullptr);

    ModuleKind kind() const noexcept { return kind_; }
    ReorderableCards* cards() const noexcept { return cards_; }
    QWidget* footer() const noexcept { return footer_; }
    /// The column's children, top to bottom.
    std::vector<QWidget*> columnChildren() const;

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    /// Fills the repainted rectangles with the background straight on the window's picture: the
    /// container is opaque, so nothing under it is painted first.
    void paintEvent(QPaintEvent* event) override;

private:
    ModuleKind kind_;
    ReorderableCards* cards_ = nullptr;
    QWidget* footer_ = nullptr;
    std::vector<QWidget*> children_;
};

}  // namespace varnel
