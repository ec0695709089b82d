#pragma once

#include <functional>
#include <vector>
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// One button of the switcher row: the module's symbol, 12-point semibold; the selected one adds the
/// title 5 points after it on a `VNColor.chipSelected` capsule with a light shadow, in the module's
/// text tint; the others show the symbol alone in `VNColor.textOnTrack`. Its tooltip and accessible
/// name are the module's title; the selected one is announced as selected. Main thread.
class ModuleSwitcherButton final : public CanvasWidget {
public:
    static constexpr double buttonHeight = 22;
    static constexpr double selectedPadding = 10;
    static constexpr double titleGap = 5;

    ModuleSwitcherButton(ModuleKind kind, bool selected, std::function<void(ModuleKind)> onSelect,
                         QWidget* parent = nullptr);

    ModuleKind kind() const noexcept { return kind_; }
    bool isSelected() const noexcept { return selected_; }
    /// What a click does: calls `onSelect` with the kind, unless the button is the selected one.
    void click();
    /// The natural width: the selected one's padded symbol and title, else the symbol's.
    double naturalWidth() const;

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ModuleKind kind_;
    bool selected_;
    std::function<void(ModuleKind)> onSelect_;
};

/// The row of module buttons above a combined item's dropdown: the buttons side by side in the
/// order of `kinds`, 2 points apart inside a 2-point margin, on a `VNColor.track` capsule at 70%
/// opacity. The selected button keeps its natural width and the others share the rest equally. The
/// row is one accessibility group named "Modules". Main thread.
class ModuleSwitcher final : public CanvasWidget {
public:
    static constexpr double margin = 2;
    static constexpr double spacing = 2;

    ModuleSwitcher(std::vector<ModuleKind> kinds, ModuleKind selected,
                   std::function<void(ModuleKind)> onSelect, QWidget* parent = nullptr);

    /// The buttons, in row order.
    const std::vector<ModuleSwitcherButton*>& buttons() const noexcept { return buttons_; }

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<ModuleSwitcherButton*> buttons_;
};

}  // namespace varnel
