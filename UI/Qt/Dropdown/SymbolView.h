#pragma once

#include <optional>
#include <string>
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// A system symbol at a point size in a colour, centred in a frame of `frameWidth` points (its own
/// width when none) and the symbol's height. An unknown name draws nothing. Main thread.
class SymbolView final : public CanvasWidget {
public:
    SymbolView(std::string name, double pointSize, AdaptiveColor color,
               std::optional<double> frameWidth = std::nullopt, QWidget* parent = nullptr);

    const std::string& name() const noexcept { return name_; }
    const AdaptiveColor& color() const noexcept { return color_; }
    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    std::string name_;
    double pointSize_;
    AdaptiveColor color_;
    std::optional<double> frameWidth_;
};

}  // namespace varnel
