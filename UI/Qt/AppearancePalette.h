#pragma once

#include "UI/Values/AppearancePreference.h"

class QWidget;
class QPalette;

namespace varnel {

/// The palette of the dark appearance (the light one is the style's standard palette).
QPalette darkPalette();

/// Makes the application's palette, which the "System" appearance follows, the desktop's: the dark
/// palette when the desktop prefers dark, else the style's standard one.
void followDesktop(bool prefersDark);

/// Whether `appearance` shows dark: dark always, light never, system when the application's palette
/// (the desktop's, see `followDesktop`) is dark.
bool showsDark(AppearancePreference appearance);

/// Gives `window` the appearance: the dark palette or the style's standard one as `showsDark` says,
/// and the same variant for the drawing of the dropdown's widgets inside (`setAppearance`). Applied
/// once; a later change of the preference does not reach a window already shown.
void applyAppearance(QWidget& window, AppearancePreference appearance);

}  // namespace varnel
