/*
 * Paints a module badge: a rounded square of the module's tint at reduced alpha, with the module's
 * symbol drawn in the full tint and centred on it. The widget is fixed at the square's side,
 * rounded up to whole points.
 */
#include "UI/Qt/Dropdown/ModuleBadge.h"

#include <cmath>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Values/VNColor.h"

namespace varnel {

ModuleBadge::ModuleBadge(ModuleKind kind, double size, QWidget* parent)
    : CanvasWidget(parent), kind_(kind), size_(size) {
    // The size is fixed once, at construction: a size of 20.5 gives a 21 × 21 widget.
    setFixedSize(sizeHint());
    setAccessibleName({});
}

QSize ModuleBadge::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_ - 1e-6));
    return {side, side};
}

void ModuleBadge::draw(Canvas& canvas, Size, AppearanceVariant appearance) const {
    const Color color = tint(kind_).resolve(appearance);
    CanvasPath square;
    square.addRoundedRect({0, 0, size_, size_}, cornerRadius(size_), cornerRadius(size_));
    // The tint's own alpha is scaled rather than replaced, so a tint at alpha 1 fills at 0.16 and
    // one at 0.5 fills at 0.08.
    canvas.setFillColor(color.withAlpha(color.alpha * fillOpacity));
    canvas.fillPath(square);
    const Bitmap& image =
        widgetSymbols().image(symbolName(kind_), color, paintScale(), symbolPointSize(size_));
    // When no image exists for the symbol, only the tinted square is drawn.
    if (image.isEmpty()) return;
    const Size symbol = image.pointSize();
    canvas.drawImage(image,
                     {(size_ - symbol.width) / 2, (size_ - symbol.height) / 2, symbol.width, symbol.height});
}

}  // namespace varnel
