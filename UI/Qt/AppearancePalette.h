#pragma once

#include "UI/Values/AppearancePreference.h"

class QWidget;
class QPalette;

namespace varnel {

/// The palette of the dark appearance (the light one is the style's standard palette).
QPalette darkPalette();

/// Gives `window` the appearance: system follows the application's palette, light the style's
/// standard palette, dark `darkPalette()`. Applied once; a later change of the preference does
/// not reach a window already shown.
void applyAppearance(QWidget& window, AppearancePreference appearance);

}  // namespace varnel
