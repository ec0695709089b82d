#pragma once

#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// A module's symbol on a tinted square: `size` points square, corner radius 0.3 × size, filled with the
/// module's tint at 16 % opacity; the module's symbol at 0.5 × size points in the tint, centred.
class ModuleBadge final : public CanvasWidget {
public:
    ModuleBadge(ModuleKind kind, double size, QWidget* parent = nullptr);

    static constexpr double cornerRadius(double size) noexcept { return size * 0.3; }
    static constexpr double symbolPointSize(double size) noexcept { return size * 0.5; }
    static constexpr double fillOpacity = 0.16;

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    ModuleKind kind_;
    double size_;
};

}  // namespace varnel
