/*
 * Converts the interface's font specs and colours to Qt, resolving adaptive colours in the
 * appearance a widget draws in.
 */
#include "UI/Qt/Settings/SettingsColors.h"

#include <algorithm>
#include <cmath>
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/QtFonts.h"

namespace varnel {

QFont widgetFont(const FontSpec& spec) {
    QFont font = qtFont(spec);
    // Sizes round to whole pixels and never go below 1: 12.6 gives 13, and 0.3 gives 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(spec.size))));
    return font;
}

QColor qtColorOf(Color color) {
    // Components outside 0 to 1 are clamped.
    const auto unit = [](double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha));
}

QColor qtColorIn(const QWidget* widget, const AdaptiveColor& color) {
    return qtColorOf(color.resolve(appearanceOf(widget)));
}

}  // namespace varnel
