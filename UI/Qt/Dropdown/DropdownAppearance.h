#pragma once

#include "UI/Values/AppearanceVariant.h"

class QWidget;

namespace varnel {

/// The appearance the dropdown's widgets draw in: the dynamic property "varnelAppearance" of the widget
/// or its nearest ancestor that has it (set on the dropdown's root), light when none has it.
AppearanceVariant appearanceOf(const QWidget* widget);
/// Sets the property on `widget`, gives it the light or dark palette (for the standard widgets
/// inside it) and repaints it and its children.
void setAppearance(QWidget* widget, AppearanceVariant appearance);
/// Gives `window`, a window of its own opened from `opener` (an alert, a sheet), the opener's light or
/// dark: a window takes no palette from the widget that opens it.
void takeOpenersAppearance(QWidget* window, const QWidget* opener);

}  // namespace varnel
